import type { Mode } from "../../engine/counter-types";
import type { TaskState } from "../../tasks/task-types";
import { useSnapshot } from "../hooks";
import "./timer-card.css";

/** The second line: the current task when there are tasks, else a prompt for the period. */
export function statusMessage(tasks: TaskState, mode: Mode): string {
  if (tasks.tasks.length > 0) return tasks.selectedTask.name === "" ? "No task selected" : tasks.selectedTask.name;
  return mode === "Pomodoro" ? "Time to focus!" : "Time for a break";
}

/** Under the card: the number of the focus period, then the task or a prompt. */
export function StatusLine() {
  const { counter, tasks } = useSnapshot();
  return (
    <article class="status-line" aria-label="Status">
      <p class="status-count">#{counter.pomodoroCount}</p>
      <p class="status-message">{statusMessage(tasks, counter.mode)}</p>
    </article>
  );
}
