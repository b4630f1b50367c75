import { useEffect, useState } from "preact/hooks";

import { periodEndMessage } from "../../cues/notification-cue";
import type { CounterView } from "../../engine/counter-types";
import { useApp } from "../hooks";

/**
 * A polite live region that says what the desktop notification says when a period
 * runs out: a screen reader may not read a notification while another window has
 * the focus, and a user who turned notifications off still hears it. Invisible.
 */
export function PeriodAnnouncer() {
  const app = useApp();
  const [said, setSaid] = useState({ text: "", times: 0 });

  useEffect(() => {
    // The same watch as the notification cue's, so both speak once per period that
    // runs out, not again when only the task list publishes.
    let seen: CounterView | undefined;
    // Every publish, not a selection of the last one: the publish that shows 00:00
    // is followed at once by the next period's, and a render may see only that one.
    return app.runtime.subscribe(({ counter }) => {
      const before = seen;
      seen = counter;
      if (!counter.isFinished) return;
      if (
        before?.isFinished &&
        before.mode === counter.mode &&
        before.timers === counter.timers &&
        before.pomodoroCount === counter.pomodoroCount
      )
        return;
      const text = periodEndMessage(counter);
      if (text !== null) setSaid((previous) => ({ text, times: previous.times + 1 }));
    });
  }, [app]);

  // A new text node for each announcement, so the same words twice are read twice.
  return (
    <div class="visually-hidden" role="status" aria-live="polite" aria-atomic="true">
      {said.times > 0 && <span key={said.times}>{said.text}</span>}
    </div>
  );
}
