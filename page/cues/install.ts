import type { App } from "../app-types";
import { installNotificationCue } from "./notification-cue";
import { installSoundCue } from "./sound-cue";

/** Installs the notification cue and then the sound cue (they respond first in a pass). */
export function installCues(app: App): void {
  installNotificationCue(app);
  installSoundCue(app);
}
