// Keeps the task list and the current task across restarts, and the planned total
// up to date. All three observers belong to the Task store's slot.
import type { Runtime } from "../runtime/runtime-types";
import type { StoredValues } from "../runtime/stored-values";
import { isPlainObject, parseJson } from "../runtime/stored-values";
import type { TaskAction } from "./task-store";
import { totalPomodoros } from "./task-store";
import type { Task, TaskState } from "./task-types";
import { EMPTY_TASK } from "./task-types";

/** The stored form of one task: the five members in this order. */
function storedTask(task: Task): Task {
  return {
    id: task.id,
    name: task.name,
    estimatedPomodoros: task.estimatedPomodoros,
    isCompleted: task.isCompleted,
    pomodoroCount: task.pomodoroCount,
  };
}

export function tasksText(tasks: readonly Task[]): string {
  return JSON.stringify(tasks.map(storedTask));
}

export function selectedTaskText(task: Task): string {
  return JSON.stringify(storedTask(task));
}

const isNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

/** A stored task with every member of the right type, or undefined. */
export function readTask(value: unknown): Task | undefined {
  if (!isPlainObject(value)) return undefined;
  const { id, name, estimatedPomodoros, isCompleted, pomodoroCount } = value;
  if (typeof id !== "string" || typeof name !== "string") return undefined;
  if (!isNumber(estimatedPomodoros) || !isNumber(pomodoroCount)) return undefined;
  if (typeof isCompleted !== "boolean") return undefined;
  return storedTask({ id, name, estimatedPomodoros, isCompleted, pomodoroCount });
}

export interface LoadedTasks {
  tasks: Task[];
  /** False when some of the text could not be read (and was left out). */
  whole: boolean;
}

/** The stored "tasks" text read leniently: the well-formed tasks of an array. */
export function readTasks(text: string): LoadedTasks {
  const parsed = parseJson(text);
  if (!Array.isArray(parsed)) return { tasks: [], whole: false };
  const tasks = parsed.map(readTask).filter((task): task is Task => task !== undefined);
  return { tasks, whole: tasks.length === parsed.length };
}

/** The stored "selectedTask" text as far as it can be read. */
function readSelection(text: string): { id: string | undefined; copy: Task | undefined } {
  const parsed = parseJson(text);
  const id = isPlainObject(parsed) && typeof parsed.id === "string" ? parsed.id : undefined;
  return { id, copy: readTask(parsed) };
}

export const TASK_KEYS = ["tasks", "selectedTask"] as const;

export interface TaskReload {
  /**
   * Takes in what another window stored under the task keys, by the rules of the
   * start-up load; call it inside a step. What cannot be read leaves this window's
   * value in place and is backed up at once.
   */
  reload(): void;
}

export function installTaskPersistence(
  runtime: Runtime<{ tasks: TaskState }>,
  dispatch: (action: TaskAction) => void,
  stored: StoredValues,
): TaskReload {
  // Set when the start-up load found tasks: storage keeps them until they are applied
  // and written back, instead of holding an empty list in between.
  let holdFirstWrite = false;

  // Loader: once, at start (an empty watch list never changes).
  runtime.observe("taskStore", {
    watch: () => [],
    respond: () => {
      const tasksRaw = stored.read("tasks");
      let tasks: Task[] = [];
      if (tasksRaw) {
        const loaded = readTasks(tasksRaw);
        if (!loaded.whole) stored.markUnreadable("tasks", tasksRaw);
        tasks = loaded.tasks;
      }
      if (tasks.length > 0) {
        dispatch({ type: "[Task] - Load tasks from Localstorage", payload: tasks });
        holdFirstWrite = true;
      }

      const selectedRaw = stored.read("selectedTask");
      if (!selectedRaw) return;
      const { id, copy: storedCopy } = readSelection(selectedRaw);
      if (!storedCopy) stored.markUnreadable("selectedTask", selectedRaw);
      const listed = id ? tasks.find((task) => task.id === id) : undefined;
      // The stored copy when it is whole; the list's task when only its id was readable.
      if (listed) {
        dispatch({
          type: "[Task] - Load selectedTask from Localstorage",
          payload: storedCopy ?? listed,
        });
      }
    },
  });

  function reload(): void {
    const { tasks: current, selectedTask: currentSelection } = runtime.snapshot().tasks;

    // A list read in whole or in part is taken as it is, an empty one too: the other
    // window cleared or deleted. Nothing readable keeps this window's list, so a
    // damaged text never empties it.
    const tasksRaw = stored.read("tasks");
    const loaded = tasksRaw ? readTasks(tasksRaw) : undefined;
    if (tasksRaw && !loaded!.whole) stored.markUnreadable("tasks", tasksRaw);
    const tasks = loaded && (loaded.whole || loaded.tasks.length > 0) ? loaded.tasks : [...current];

    const selectedRaw = stored.read("selectedTask");
    const { id, copy } = selectedRaw ? readSelection(selectedRaw) : { id: undefined, copy: undefined };
    if (selectedRaw && !copy) stored.markUnreadable("selectedTask", selectedRaw);
    // Without a readable id this window's selection stands, while its task is listed.
    const selectedId = id ?? currentSelection.id;
    const listed = selectedId ? tasks.find((task) => task.id === selectedId) : undefined;
    const selection = listed ? (id === undefined ? currentSelection : (copy ?? listed)) : EMPTY_TASK;

    // Always a new list, so the saver writes back at once: a text that could not be
    // read is backed up now, and a same text written back raises no event elsewhere.
    dispatch({ type: "[Task] - Load tasks from Localstorage", payload: tasks });
    dispatch({ type: "[Task] - Load selectedTask from Localstorage", payload: selection });
  }

  // Saver: at start and whenever the list or the selection changed.
  runtime.observe("taskStore", {
    watch: ({ tasks }) => [tasks.tasks, tasks.selectedTask],
    respond: ({ tasks }) => {
      if (holdFirstWrite) {
        holdFirstWrite = false;
        return;
      }
      stored.write("tasks", tasksText(tasks.tasks));
      stored.write("selectedTask", selectedTaskText(tasks.selectedTask));
    },
  });

  // Total: at start and after every new list.
  runtime.observe("taskStore", {
    watch: ({ tasks }) => [tasks.tasks],
    respond: ({ tasks }) => {
      dispatch({ type: "[Task] - Update total pomodoros", payload: totalPomodoros(tasks.tasks) });
    },
  });

  return { reload };
}
