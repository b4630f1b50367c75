// The countdown: one tick a second while the timer runs, and the end of a period on
// the publish that shows 00:00.
//
// Ticks are due on the run's own grid (start of the run + k seconds), not a second
// after the last publish: the time spent applying a tick, a late timer or a publish
// from elsewhere (editing a task mid-second) would otherwise add up and stretch every
// period.
//
// While the page is hidden nobody sees the seconds, and waking for each one was most
// of what a minimised window cost. The countdown then wakes once a minute and at the
// period's end, applying the seconds of the grid that are due in one step; when the
// page is shown again it applies those due so far at once and ticks on the same grid.
import type { ClockPort, DocumentPort } from "../platform/ports";
import type { Runtime } from "../runtime/runtime-types";
import type { CounterOperations, CounterView } from "./counter-types";

export const TICK_MS = 1000;
/**
 * Two ticks are never closer than this. A late tick is made up by the next ones, but
 * at most two a second, so the display never skips visibly through seconds.
 */
export const MIN_TICK_GAP_MS = 500;
/**
 * Lateness beyond this is not made up: a stall that long (a suspended machine, a frozen
 * page) would otherwise be replayed as a burst of fast seconds. The countdown then
 * counts on from where it stood, as a paused one would.
 */
export const MAX_CATCH_UP_MS = 1000;
/** The most seconds a hidden page lets pass between two wakes. */
export const HIDDEN_WAKE_SECONDS = 60;

type Visibility = Pick<DocumentPort, "visible" | "onVisibilityChange">;

export function installCountdownDriver(
  runtime: Runtime<{ counter: CounterView }>,
  counter: CounterOperations,
  clock: ClockPort,
  page: Visibility,
  /** Runs in the same response as the period's end, after `onFinish`. */
  onPeriodEnd: () => void = () => {},
): void {
  const step = (fn: () => void) => runtime.step(fn);
  // The run's schedule: when the next second of the grid is due and when the last
  // tick fired. A run begins on the first publish that shows the timer running after
  // one that did not.
  let running = false;
  let deadline = 0;
  let lastTick = -Infinity;
  // The pending wake and the record it was armed with.
  let pending: { handle: number; record: CounterView } | undefined;

  /** Counts `count` seconds down from the record's time, as one publish. */
  function countDown({ minutes, seconds }: CounterView, count: number): void {
    step(() => {
      for (let i = 0; i < count; i++) {
        if (seconds === 0) {
          if (minutes !== 0) {
            counter.decreaseCounter();
            counter.setSeconds(59);
            minutes -= 1;
            seconds = 59;
          }
        } else {
          counter.decreaseSeconds();
          seconds -= 1;
        }
        counter.addElapsedSecond();
      }
    });
  }

  /**
   * Moves the grid on past `lastCounted`, the last second counted at `now`: lateness
   * beyond the catch-up limit is not made up, and a clock seen earlier than that
   * second restarts the grid here.
   */
  function counted(lastCounted: number, now: number): void {
    deadline = Math.min(Math.max(lastCounted, now - MAX_CATCH_UP_MS), now) + TICK_MS;
    lastTick = now;
  }

  /** A visible tick counts one second, even when its timer fired early. */
  function tick(record: CounterView): void {
    counted(deadline, clock.monotonic());
    countDown(record, 1);
  }

  /** Applies the seconds of the grid due by now, at most `limit`; re-arms if none is. */
  function catchUp(record: CounterView, limit: number): void {
    const now = clock.monotonic();
    const due = now < deadline ? 0 : Math.min(limit, Math.floor((now - deadline) / TICK_MS) + 1);
    if (due === 0) {
      arm(record);
      return;
    }
    counted(deadline + (due - 1) * TICK_MS, now);
    countDown(record, due);
  }

  function disarm(): void {
    if (pending) clock.clearTimeout(pending.handle);
    pending = undefined;
  }

  function arm(record: CounterView): void {
    disarm();
    const now = clock.monotonic();
    let delay: number;
    let wake: () => void;
    if (page.visible()) {
      const due = Math.max(deadline, lastTick + MIN_TICK_GAP_MS);
      // Never more than a second away, whatever the clock did since the deadline was set.
      delay = Math.min(TICK_MS, Math.max(0, due - now));
      wake = () => tick(record);
    } else {
      const left = Math.max(1, Math.min(HIDDEN_WAKE_SECONDS, record.minutes * 60 + record.seconds));
      delay = Math.min(left * TICK_MS, Math.max(0, deadline + (left - 1) * TICK_MS - now));
      wake = () => catchUp(record, left);
    }
    const handle = clock.setTimeout(() => {
      pending = undefined;
      wake();
    }, delay);
    pending = { handle, record };
  }

  page.onVisibilityChange(() => {
    if (!pending) return;
    const { record } = pending;
    disarm();
    // Shown: the seconds that passed while hidden, in one publish; hidden: from now on
    // in whole minutes.
    if (page.visible()) catchUp(record, record.minutes * 60 + record.seconds);
    else arm(record);
  });

  // No watch: the pending wake is cleared and armed again after every publish, so a
  // tick never applies to a record it has not seen; the deadline itself stays put.
  runtime.observe("driver", {
    respond: ({ counter: record }) => {
      if (!record.isRunning) {
        running = false;
        return;
      }
      if (!running) {
        running = true;
        deadline = clock.monotonic() + TICK_MS;
        lastTick = -Infinity;
      }
      if (record.isFinished) {
        counter.onFinish();
        onPeriodEnd();
      }
      // The record armed with is the current one: every change re-arms the wake.
      arm(record);
      return disarm;
    },
  });
}
