import { useApp, useSelected } from "../hooks";
import { replacedText } from "../widgets/replaced-text";
import { ShownText } from "../widgets/ShownText";
import { useWallMinute } from "../widgets/wall-minute";
import { finishTime } from "./finish-time";
import "./TasksSummary.css";

const MINUTE_MS = 60_000;

/**
 * Planned total and when it would be reached; redrawn when a count, the length of a
 * focus period or the current period's extension changes and at every minute of the wall clock. A tick only compares the
 * minute: formatting the time once a second would be wasted work.
 */
export function TasksSummary() {
  const app = useApp();
  useWallMinute();
  const { count, total, pomodoroMinutes, extendedMinutes } = useSelected(({ counter, tasks }) => ({
    count: counter.pomodoroCount,
    total: tasks.totalPomodoros,
    pomodoroMinutes: counter.timers.Pomodoro,
    extendedMinutes: counter.extendedMinutes,
    // Also seen by a publish, so the first tick after a sleep redraws a stale time.
    minute: Math.floor(app.ports.clock.wallTime() / MINUTE_MS),
  }));
  const finish = finishTime(app.ports.clock.wallTime(), pomodoroMinutes, total, extendedMinutes);
  return (
    <div class="tasks-summary">
      {/* The spans run together when read ("2Finish At:"): one sentence takes their place. */}
      <span class="visually-hidden">{replacedText(summaryText(count, total, finish))}</span>
      <ShownText class="tasks-summary__label" text="Pomos:" />
      <ShownText class="tasks-summary__value tasks-summary__count" text={` ${count} `} />
      <ShownText class="tasks-summary__slash" text="/" />
      <ShownText class="tasks-summary__value tasks-summary__total" text={` ${total}`} />
      <ShownText class="tasks-summary__label tasks-summary__label--finish" text="Finish At:" />
      <ShownText class="tasks-summary__value tasks-summary__finish" text={` ${finish}`} />
    </div>
  );
}

/** The summary as a screen reader says it. */
export function summaryText(count: number, total: number, finish: string): string {
  return `Pomodoro ${count} of ${total} planned, finish at ${finish}`;
}
