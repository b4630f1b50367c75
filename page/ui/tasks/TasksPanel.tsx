import { useCallback, useEffect, useRef, useState } from "preact/hooks";

import type { Task } from "../../tasks/task-types";
import { useApp, useSelected } from "../hooks";
import { Icon } from "../icons";
import { AddTaskCard } from "./AddTaskCard";
import { TaskOptionsMenu } from "./TaskOptionsMenu";
import { TaskRow } from "./TaskRow";
import { TasksSummary } from "./TasksSummary";
import { useRowWindow } from "./use-row-window";
import "./TasksPanel.css";
import { t } from "../../runtime/messages";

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
  const list = useRef<HTMLDivElement>(null);
  // Rows in edit mode, kept here so a long list keeps drawing them while scrolled away.
  const [editing, setEditingIds] = useState<ReadonlySet<string>>(() => new Set());
  const setEditing = useCallback((id: string, on: boolean) => {
    setEditingIds((ids) => {
      if (ids.has(id) === on) return ids;
      const next = new Set(ids);
      if (on) next.add(id);
      else next.delete(id);
      return next;
    });
  }, []);
  // A task deleted from its edit card (or cleared) leaves edit mode with it.
  useEffect(() => {
    if (editing.size === 0) return;
    const ids = new Set(tasks.map((task) => task.id));
    if ([...editing].some((id) => !ids.has(id)))
      setEditingIds(new Set([...editing].filter((id) => ids.has(id))));
  }, [tasks, editing]);
  const rows = useRowWindow(list, tasks, editing);

  const row = (task: Task, index: number) => (
    <TaskRow
      key={task.id}
      task={task}
      isCurrent={task.id === currentId}
      editing={editing.has(task.id)}
      setEditing={setEditing}
      setSize={rows.windowed ? tasks.length : undefined}
      posInSet={rows.windowed ? index + 1 : undefined}
    />
  );

  return (
    <section class="tasks-panel" aria-labelledby="tasks-panel-title">
      <div class="tasks-panel__header">
        <h2 id="tasks-panel-title" class="tasks-panel__title">
          {t("Tasks")}
        </h2>
        <div class="tasks-panel__tools">
          <button
            ref={addButton}
            type="button"
            class="tasks-panel__add"
            aria-label={t("Add Task")}
            aria-expanded={isCardOpen}
            onClick={() => app.tasks.toggleCard()}
          >
            <Icon
              name="PlusCircle"
              size={24}
              weight="fill"
              class="tasks-panel__add-icon tasks-panel__add-icon--narrow"
            />
            <Icon
              name="PlusCircle"
              size={28}
              weight="fill"
              class="tasks-panel__add-icon tasks-panel__add-icon--wide"
            />
            <span class="tasks-panel__add-label">{t("Add Task")}</span>
          </button>
          <TaskOptionsMenu />
        </div>
      </div>
      <hr class="tasks-panel__divider" />
      <div
        ref={list}
        class={`tasks-panel__list${tasks.length > 0 ? " tasks-panel__list--filled" : ""}${rows.windowed ? " tasks-panel__list--windowed" : ""}`}
        role="list"
        onFocusIn={rows.windowed ? rows.onFocusIn : undefined}
        onFocusOut={rows.windowed ? rows.onFocusOut : undefined}
      >
        {rows.windowed
          ? rows.pieces.map((piece) =>
              "row" in piece ? (
                row(tasks[piece.row]!, piece.row)
              ) : (
                <div
                  key={`rows ${piece.spacer.start}`}
                  class="tasks-panel__spacer"
                  style={{ height: `${piece.height}px` }}
                  aria-hidden="true"
                />
              ),
            )
          : tasks.map(row)}
      </div>
      {tasks.length === 0 && !isCardOpen && (
        <div class="tasks-panel__empty" role="alert">
          <p>{t("Tasks will be shown here")}</p>
        </div>
      )}
      {isCardOpen && <AddTaskCard returnFocusTo={addButton} />}
      {tasks.length > 0 && <TasksSummary />}
    </section>
  );
}
