import { useApp, useSelected } from "../hooks";
import { replacedText } from "../widgets/replaced-text";
import { SpokenAs } from "../widgets/SpokenAs";
import { useWallMinute } from "../widgets/wall-minute";
import { finishTime } from "./finish-time";
import "./TasksSummary.css";
import { t } from "../../runtime/messages";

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
      {/* The spans would run together when read ("2Finish At:"): one sentence takes their place. */}
      <SpokenAs sentence={summaryText(count, total, finish)}>
        <span class="tasks-summary__label">{t("Pomos:")}</span>
        <span class="tasks-summary__value tasks-summary__count">{replacedText(` ${count} `)}</span>
        <span class="tasks-summary__slash">/</span>
        <span class="tasks-summary__value tasks-summary__total">{replacedText(` ${total}`)}</span>
        {/* A copy keeps the words apart; the gap itself is the label's margin. */}
        <span class="tasks-summary__gap"> </span>
        <span class="tasks-summary__label tasks-summary__label--finish">{t("Finish At:")}</span>
        <span class="tasks-summary__value tasks-summary__finish">{replacedText(` ${finish}`)}</span>
      </SpokenAs>
    </div>
  );
}

/** The summary as a screen reader says it. */
export function summaryText(count: number, total: number, finish: string): string {
  return t("Pomodoro {count} of {total} planned, finish at {finish}", { count, total, finish });
}
