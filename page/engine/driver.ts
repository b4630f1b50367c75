// The countdown: one tick a second while the timer runs, and the end of a period on
// the publish that shows 00:00.
//
// Ticks are due on the run's own grid (start of the run + k seconds), not a second
// after the last publish: the time spent applying a tick, a late timer or a publish
// from elsewhere (editing a task mid-second) would otherwise add up and stretch every
// period.
import type { ClockPort } from "../platform/ports";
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

export function installCountdownDriver(
  runtime: Runtime<{ counter: CounterView }>,
  counter: CounterOperations,
  clock: ClockPort,
  /** Runs in the same response as the period's end, after `onFinish`. */
  onPeriodEnd: () => void = () => {},
): void {
  const step = (fn: () => void) => runtime.step(fn);
  // The run's schedule: when the next tick is due and when the last one fired. A run
  // begins on the first publish that shows the timer running after one that did not.
  let running = false;
  let deadline = 0;
  let lastTick = -Infinity;

  function tick(minutes: number, seconds: number): void {
    const now = clock.monotonic();
    // A tick never counts for more than one second of the grid: clamp what it made
    // up, and a clock seen earlier than the deadline restarts the grid here.
    deadline = Math.min(Math.max(deadline, now - MAX_CATCH_UP_MS), now) + TICK_MS;
    lastTick = now;
    step(() => {
      if (seconds === 0) {
        if (minutes !== 0) {
          counter.decreaseCounter();
          counter.setSeconds(59);
        }
      } else {
        counter.decreaseSeconds();
      }
      counter.addElapsedSecond();
    });
  }

  // No watch: the pending tick is cleared and armed again after every publish, so a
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
      const due = Math.max(deadline, lastTick + MIN_TICK_GAP_MS);
      // Never more than a second away, whatever the clock did since the deadline was set.
      const delay = Math.min(TICK_MS, Math.max(0, due - clock.monotonic()));
      // The record armed with is the current one: every change re-arms the tick.
      const { minutes, seconds } = record;
      const handle = clock.setTimeout(() => tick(minutes, seconds), delay);
      return () => clock.clearTimeout(handle);
    },
  });
}
