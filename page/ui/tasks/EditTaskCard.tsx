import { useEffect, useRef, useState } from "preact/hooks";

import type { Task } from "../../tasks/task-types";
import { useApp } from "../hooks";
import { blurWithin } from "./focus";
import { estimateToSave } from "./estimate";
import { TaskCard, refuseLongName } from "./TaskCard";
import { t } from "../../runtime/messages";

export interface EditTaskCardProps {
  /** The task as the store holds it now (credits may arrive while editing). */
  task: Task;
  closeEditTask(): void;
}

/** Edits one task in its row's place; only "Save" changes the store. */
export function EditTaskCard({ task, closeEditTask }: EditTaskCardProps) {
  const app = useApp();
  const [name, setName] = useState(task.name);
  const estimate = useRef<number | null>(task.estimatedPomodoros);
  const cardRef = useRef<HTMLDivElement>(null);
  const nameRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    nameRef.current?.focus({ preventScroll: true });
  }, []);

  const save = () => {
    blurWithin(cardRef.current);
    // Saved as typed: an empty name is the user's choice here.
    const typed = nameRef.current?.value ?? name;
    if (refuseLongName(typed, nameRef.current)) return;
    app.tasks.updateTask({
      id: task.id,
      name: typed,
      // An emptied field keeps the estimate the task had.
      estimatedPomodoros: estimateToSave(estimate.current, task.estimatedPomodoros),
      isCompleted: task.isCompleted,
      pomodoroCount: task.pomodoroCount,
    });
    closeEditTask();
  };

  return (
    <TaskCard
      kind="edit"
      cardRef={cardRef}
      nameRef={nameRef}
      name={name}
      onName={setName}
      estimate={task.estimatedPomodoros}
      onEstimate={(value) => {
        estimate.current = value;
      }}
      onCancel={closeEditTask}
      onSave={save}
      start={
        <button
          type="button"
          class="task-card__button task-card__button--plain"
          onClick={() => app.tasks.onDeleteTask(task.id)}
        >
          {t("Delete")}
        </button>
      }
    />
  );
}
