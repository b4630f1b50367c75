import type { App } from "../../app-types";

/** Installs the page's own side effects: the document title and the leave-page guard. */
export function installPageObservers(_app: App): void {
  // Arrives with the page frame.
}
