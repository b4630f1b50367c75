import { useApp, useSelected } from "../hooks";
import { ShownText } from "../widgets/ShownText";
import { useWallMinute } from "../widgets/wall-minute";
import { finishTime } from "./finish-time";
import "./TasksSummary.css";

/**
 * Planned total and when it would be reached; recomputed on every publish of either
 * store and at every minute of the wall clock, redrawn only when the text changes.
 */
export function TasksSummary() {
  const app = useApp();
  useWallMinute();
  const { count, total, finish } = useSelected(({ counter, tasks }) => ({
    count: counter.pomodoroCount,
    total: tasks.totalPomodoros,
    finish: finishTime(app.ports.clock.wallTime(), counter.timers.Pomodoro, tasks.totalPomodoros),
  }));
  return (
    <div class="tasks-summary">
      {/* The spans run together when read ("2Finish At:"): one sentence takes their place. */}
      <span class="visually-hidden">{summaryText(count, total, finish)}</span>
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
