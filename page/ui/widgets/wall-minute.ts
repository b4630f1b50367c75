// A view that shows the time of day redraws when the wall clock crosses a minute,
// even while no store publishes (a stopped timer). It wakes once a minute at most,
// not at all while the page is hidden, and looks again when the page is shown (after
// a sleep, a timer set before it may still be waiting).
import { useEffect, useReducer } from "preact/hooks";

import type { TimerHandle } from "../../platform/ports";
import { useApp } from "../hooks";

const MINUTE_MS = 60_000;

/** Re-renders the calling view at every minute of the wall clock; returns nothing. */
export function useWallMinute(): void {
  const { clock, document } = useApp().ports;
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  useEffect(() => {
    let timer: TimerHandle | undefined;
    const stop = () => {
      if (timer !== undefined) clock.clearTimeout(timer);
      timer = undefined;
    };
    const arm = () => {
      stop();
      if (!document.visible()) return;
      // A wake that came a little early (the timers run on the monotonic clock) is
      // followed by a short one at the minute itself.
      timer = clock.setTimeout(onMinute, MINUTE_MS - (clock.wallTime() % MINUTE_MS));
    };
    const onMinute = () => {
      redraw(undefined);
      arm();
    };
    arm();
    const unsubscribe = document.onVisibilityChange(() => {
      if (document.visible()) onMinute();
      else stop();
    });
    return () => {
      unsubscribe();
      stop();
    };
  }, [clock, document]);
}
