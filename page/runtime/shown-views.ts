// Views draw only what a person can see. While the page is hidden (the window is
// minimised) a view's subscription is held instead of called, so a running timer does
// no DOM, style or layout work; when the page is shown again each held view is called
// once with the records as they are then. Stores and observers run on meanwhile: the
// countdown, its cues and the stored values do not depend on being seen.
import type { DocumentPort, LogPort } from "../platform/ports";
import type { Runtime } from "./runtime-types";

type Visibility = Pick<DocumentPort, "visible" | "onVisibilityChange">;

/** `subscribe` for views: like the runtime's, but held while the page is hidden. */
export function shownViewsSubscribe<S>(
  runtime: Pick<Runtime<S>, "subscribe" | "snapshot">,
  visibility: Visibility,
  log: LogPort,
): Runtime<S>["subscribe"] {
  const held = new Set<(snapshot: S) => void>();
  visibility.onVisibilityChange(() => {
    if (!visibility.visible() || held.size === 0) return;
    const due = [...held];
    held.clear();
    const snapshot = runtime.snapshot();
    for (const listener of due) {
      try {
        listener(snapshot);
      } catch (error) {
        log.error("subscriber failed:", error);
      }
    }
  });
  return (listener) => {
    // A wrapper per call, so the same function subscribed twice is held once each.
    const own = (snapshot: S) => listener(snapshot);
    const unsubscribe = runtime.subscribe((snapshot) => {
      if (visibility.visible()) own(snapshot);
      else held.add(own);
    });
    return () => {
      unsubscribe();
      held.delete(own);
    };
  };
}
