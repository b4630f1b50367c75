import type { App } from "../app-types";

/** Installs the notification cue and then the sound cue (they respond first in a pass). */
export function installCues(_app: App): void {
  // The cues arrive with their own change.
}
