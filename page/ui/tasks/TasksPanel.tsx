import { useRef } from "preact/hooks";

import { useApp, useSelected } from "../hooks";
import { Icon } from "../icons";
import { AddTaskCard } from "./AddTaskCard";
import { TaskOptionsMenu } from "./TaskOptionsMenu";
import { TaskRow } from "./TaskRow";
import { TasksSummary } from "./TasksSummary";
import "./TasksPanel.css";

/** The task list with its header, the add card and the summary line. */
export function TasksPanel() {
  const app = useApp();
  // One subscription for the whole list: a row of its own per task would run a
  // selector per task on every tick.
  const { tasks, isCardOpen, currentId } = useSelected(({ tasks: state }) => ({
    tasks: state.tasks,
    isCardOpen: state.isCardOpen,
    currentId: state.selectedTask.id,
  }));
  const addButton = useRef<HTMLButtonElement>(null);

  return (
    <section class="tasks-panel" aria-labelledby="tasks-panel-title">
      <div class="tasks-panel__header">
        <h2 id="tasks-panel-title" class="tasks-panel__title">
          Tasks
        </h2>
        <div class="tasks-panel__tools">
          <button
            ref={addButton}
            type="button"
            class="tasks-panel__add"
            aria-label="Add Task"
            aria-expanded={isCardOpen}
            onClick={() => app.tasks.toggleCard()}
          >
            <Icon name="PlusCircle" size={24} weight="fill" class="tasks-panel__add-icon tasks-panel__add-icon--narrow" />
            <Icon name="PlusCircle" size={28} weight="fill" class="tasks-panel__add-icon tasks-panel__add-icon--wide" />
            <span class="tasks-panel__add-label">Add Task</span>
          </button>
          <TaskOptionsMenu />
        </div>
      </div>
      <hr class="tasks-panel__divider" />
      <div class={`tasks-panel__list${tasks.length > 0 ? " tasks-panel__list--filled" : ""}`} role="list">
        {tasks.map((task) => (
          <TaskRow key={task.id} task={task} isCurrent={task.id === currentId} />
        ))}
      </div>
      {tasks.length === 0 && !isCardOpen && (
        <div class="tasks-panel__empty" role="alert">
          <p>Tasks will be shown here</p>
        </div>
      )}
      {isCardOpen && <AddTaskCard returnFocusTo={addButton} />}
      {tasks.length > 0 && <TasksSummary />}
    </section>
  );
}
