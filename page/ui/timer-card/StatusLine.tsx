import type { Mode } from "../../engine/counter-types";
import type { TaskState } from "../../tasks/task-types";
import { useSelected } from "../hooks";
import "./timer-card.css";
import { t } from "../../runtime/messages";

/** The second line: the current task when there are tasks, else a prompt for the period. */
export function statusMessage(tasks: TaskState, mode: Mode): string {
  if (tasks.tasks.length > 0)
    return tasks.selectedTask.name === "" ? t("No task selected") : tasks.selectedTask.name;
  return mode === "Pomodoro" ? t("Time to focus!") : t("Time for a break");
}

/** Under the card: the number of the focus period, then the task or a prompt. */
export function StatusLine() {
  const { count, message } = useSelected(({ counter, tasks }) => ({
    count: counter.pomodoroCount,
    message: statusMessage(tasks, counter.mode),
  }));
  return (
    <article class="status-line" aria-label={t("Status")}>
      <p class="status-count">#{count}</p>
      <p class="status-message">{message}</p>
    </article>
  );
}
