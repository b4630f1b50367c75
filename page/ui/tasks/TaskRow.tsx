import { memo } from "preact/compat";
import { useEffect, useRef } from "preact/hooks";

import type { Task } from "../../tasks/task-types";
import { useApp } from "../hooks";
import { Icon } from "../icons";
import { replacedText } from "../widgets/replaced-text";
import { SpokenAs } from "../widgets/SpokenAs";
import { EditTaskCard } from "./EditTaskCard";
import "./TaskRow.css";
import { t, tn } from "../../runtime/messages";

/** A task's name for assistive technology, which would skip an empty one. */
function spokenName(task: Task): string {
  return task.name === "" ? t("unnamed task") : task.name;
}

/** The pomodoros done out of those planned, as words. */
export function pomodoroCountText(task: Task): string {
  return tn(task.estimatedPomodoros, "{done} of {n} pomodoro", "{done} of {n} pomodoros", {
    done: task.pomodoroCount,
  });
}

/**
 * What a screen reader says for the row: which task, whether it is the current one
 * (the red border says it to the eye) and its count.
 */
export function taskRowLabel(task: Task, isCurrent: boolean): string {
  const values = { name: spokenName(task), count: pomodoroCountText(task) };
  if (isCurrent && task.isCompleted) return t("{name}, current task, completed, {count}", values);
  if (isCurrent) return t("{name}, current task, {count}", values);
  if (task.isCompleted) return t("{name}, completed, {count}", values);
  return t("{name}, {count}", values);
}

export interface TaskRowProps {
  task: Task;
  isCurrent: boolean;
  /** In edit mode. Kept by the list, which must keep an edited row drawn. */
  editing: boolean;
  setEditing(id: string, editing: boolean): void;
  /** Count and position (from 1), given when the list draws only some of its rows. */
  setSize?: number;
  posInSet?: number;
}

/**
 * One task of the list, or its edit card while the row is in edit mode. Re-renders
 * only when its own props change: the list re-renders for a change to any task, and
 * a list of thousands must not redraw every row for each.
 */
export const TaskRow = memo(function TaskRow({
  task,
  isCurrent,
  editing,
  setEditing,
  setSize,
  posInSet,
}: TaskRowProps) {
  const app = useApp();
  // After the edit card closes, the keyboard user lands back on the edit button.
  const returnFocus = useRef(false);
  const editButton = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (!editing && returnFocus.current) {
      returnFocus.current = false;
      editButton.current?.focus();
    }
  }, [editing]);

  if (editing) {
    return (
      <div role="listitem" aria-setsize={setSize} aria-posinset={posInSet}>
        <EditTaskCard
          task={task}
          closeEditTask={() => {
            returnFocus.current = true;
            setEditing(task.id, false);
          }}
        />
      </div>
    );
  }

  const select = () => {
    if (!isCurrent) app.tasks.onSelectTask(task.id);
  };
  const label = spokenName(task);

  return (
    <div
      role="listitem"
      class={`task-row${isCurrent ? " task-row--current" : ""}`}
      aria-label={taskRowLabel(task, isCurrent)}
      aria-current={isCurrent ? "true" : undefined}
      aria-setsize={setSize}
      aria-posinset={posInSet}
    >
      <div class="task-row__main">
        <button
          type="button"
          class="task-row__toggle"
          role="checkbox"
          aria-checked={task.isCompleted}
          aria-label={t("Completed: {task}", { task: label })}
          onClick={() => app.tasks.updateTask({ ...task, isCompleted: !task.isCompleted })}
        >
          <Icon name="CheckCircle" size={32} weight={task.isCompleted ? "fill" : "regular"} />
        </button>
        <button
          type="button"
          class={`task-row__name${task.isCompleted ? " task-row__name--completed" : ""}`}
          aria-current={isCurrent ? "true" : undefined}
          onClick={select}
        >
          {task.name}
        </button>
      </div>
      <div class="task-row__spacer" onClick={select} />
      <div class="task-row__end">
        <SpokenAs class="task-row__count" sentence={pomodoroCountText(task)}>
          <span class="task-row__done">{replacedText(String(task.pomodoroCount))}</span>
          <span class="task-row__of">/</span>
          <span class="task-row__estimate">{replacedText(String(task.estimatedPomodoros))}</span>
        </SpokenAs>
        <button
          ref={editButton}
          type="button"
          class="task-row__edit"
          aria-label={t("Edit {task}", { task: label })}
          onClick={() => setEditing(task.id, true)}
        >
          <Icon name="DotsThreeOutlineVertical" size={24} weight="fill" color="#000000" />
        </button>
      </div>
    </div>
  );
});
