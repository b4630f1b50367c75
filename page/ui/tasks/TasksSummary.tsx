import { useApp, useSelected } from "../hooks";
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
      <span class="tasks-summary__label">Pomos:</span>
      <span class="tasks-summary__value tasks-summary__count">{` ${count} `}</span>
      <span class="tasks-summary__slash">/</span>
      <span class="tasks-summary__value tasks-summary__total">{` ${total}`}</span>
      <span class="tasks-summary__label tasks-summary__label--finish">Finish At:</span>
      <span class="tasks-summary__value tasks-summary__finish">{` ${finish}`}</span>
    </div>
  );
}
