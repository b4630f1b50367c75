import { useEffect, useRef, useState } from "preact/hooks";

import type { Task } from "../../tasks/task-types";
import { useApp } from "../hooks";
import { EstPomodorosField } from "./EstPomodorosField";
import { blurWithin } from "./focus";
import { estimateToSave } from "./estimate";
import "./TaskCards.css";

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
    app.tasks.updateTask({
      id: task.id,
      // Saved as typed: an empty name is the user's choice here.
      name: nameRef.current?.value ?? name,
      // An emptied field keeps the estimate the task had.
      estimatedPomodoros: estimateToSave(estimate.current, task.estimatedPomodoros),
      isCompleted: task.isCompleted,
      pomodoroCount: task.pomodoroCount,
    });
    closeEditTask();
  };

  return (
    <div ref={cardRef} class="task-card task-card--edit" role="group" aria-label="Edit task">
      <div class="task-card__body">
        {name === "" && (
          <span class="task-card__placeholder" aria-hidden="true">
            What are you working on?
          </span>
        )}
        <input
          ref={nameRef}
          class="task-card__name task-card__name--edit"
          type="text"
          aria-label="Task name"
          autoComplete="off"
          value={name}
          onInput={(event) => setName(event.currentTarget.value)}
        />
        <EstPomodorosField
          estimatedPomodoros={task.estimatedPomodoros}
          onEstimatedPomodorosChange={(value) => {
            estimate.current = value;
          }}
        />
      </div>
      <div class="task-card__footer">
        <div class="task-card__start">
          <button
            type="button"
            class="task-card__button task-card__button--plain"
            onClick={() => app.tasks.onDeleteTask(task.id)}
          >
            Delete
          </button>
        </div>
        <div class="task-card__actions">
          <button type="button" class="task-card__button task-card__button--plain" onClick={closeEditTask}>
            Cancel
          </button>
          <button type="button" class="task-card__button task-card__button--save" onClick={save}>
            Save
          </button>
        </div>
      </div>
    </div>
  );
}
