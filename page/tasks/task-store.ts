// The Task store: the task list, the current task, the add-card flag and the
// planned total, changed only through the actions below.
import type { AnyAction } from "../runtime/runtime-types";
import type { RandomPort } from "../platform/ports";
import type { Task, TaskOperations, TaskState } from "./task-types";
import { EMPTY_TASK } from "./task-types";

export const INITIAL_TASKS: Readonly<TaskState> = Object.freeze({
  isCardOpen: false,
  tasks: Object.freeze([]) as readonly Task[],
  selectedTask: EMPTY_TASK,
  totalPomodoros: 0,
});

export type TaskAction =
  | { type: "[Task] - Toggle card" }
  | { type: "[Task] - Close card" }
  | { type: "[Task] - Add task"; payload: Task }
  | { type: "[Task] - Update task"; payload: Task }
  | { type: "[Task] - Select task"; payload: string }
  | { type: "[Task] - Delete task"; payload: string }
  | { type: "[Task] - Add task pomodoro count"; payload: string }
  | { type: "[Task] - Clear finished tasks" }
  | { type: "[Task] - Clear all tasks" }
  | { type: "[Task] - Load tasks from Localstorage"; payload: readonly Task[] }
  | { type: "[Task] - Load selectedTask from Localstorage"; payload: Task }
  | { type: "[Task] - Update total pomodoros"; payload: number };

export function taskReducer(state: TaskState, action: AnyAction): TaskState {
  const a = action as TaskAction;
  switch (a.type) {
    case "[Task] - Toggle card":
      return { ...state, isCardOpen: !state.isCardOpen };
    case "[Task] - Close card":
      return { ...state, isCardOpen: false };
    case "[Task] - Add task":
      return {
        ...state,
        tasks: [...state.tasks, a.payload],
        selectedTask: state.tasks.length === 0 ? a.payload : state.selectedTask,
      };
    case "[Task] - Update task":
      return {
        ...state,
        tasks: state.tasks.map((task) => (task.id === a.payload.id ? a.payload : task)),
        selectedTask: state.selectedTask.id === a.payload.id ? a.payload : state.selectedTask,
      };
    case "[Task] - Select task":
      return { ...state, selectedTask: state.tasks.find((t) => t.id === a.payload) ?? EMPTY_TASK };
    case "[Task] - Delete task":
      return {
        ...state,
        tasks: state.tasks.filter((task) => task.id !== a.payload),
        selectedTask: state.selectedTask.id === a.payload ? EMPTY_TASK : state.selectedTask,
      };
    case "[Task] - Add task pomodoro count":
      return {
        ...state,
        tasks: state.tasks.map((task) =>
          task.id === a.payload ? { ...task, pomodoroCount: task.pomodoroCount + 1 } : task,
        ),
      };
    case "[Task] - Clear finished tasks":
      return { ...state, tasks: state.tasks.filter((task) => !task.isCompleted) };
    case "[Task] - Clear all tasks":
      return { ...state, tasks: [], selectedTask: EMPTY_TASK };
    case "[Task] - Load tasks from Localstorage":
      return { ...state, tasks: [...a.payload] };
    case "[Task] - Load selectedTask from Localstorage":
      return { ...state, selectedTask: a.payload };
    case "[Task] - Update total pomodoros":
      return { ...state, totalPomodoros: a.payload };
    default:
      return state;
  }
}

/**
 * Sum of the estimates, completed tasks included. An estimate that is no number
 * (an emptied field) counts as 0 rather than turning the whole total into NaN.
 */
export function totalPomodoros(tasks: readonly Task[]): number {
  return tasks.reduce(
    (sum, task) =>
      sum +
      (typeof task.estimatedPomodoros === "number" && Number.isFinite(task.estimatedPomodoros)
        ? task.estimatedPomodoros
        : 0),
    0,
  );
}

export interface TaskDeps {
  dispatch(action: TaskAction): void;
  /** The record as last published. */
  get(): TaskState;
  step(fn: () => void): void;
  random: RandomPort;
}

export function createTaskOperations(deps: TaskDeps): TaskOperations {
  const { dispatch, get } = deps;
  return {
    addTask: (task) => dispatch({ type: "[Task] - Add task", payload: task }),
    updateTask: (task) => dispatch({ type: "[Task] - Update task", payload: task }),
    onSelectTask: (id) => dispatch({ type: "[Task] - Select task", payload: id }),
    onDeleteTask: (id) => dispatch({ type: "[Task] - Delete task", payload: id }),
    addTaskPomodoroCount: (id) => dispatch({ type: "[Task] - Add task pomodoro count", payload: id }),
    toggleCard: () => dispatch({ type: "[Task] - Toggle card" }),
    closeCard: () => dispatch({ type: "[Task] - Close card" }),
    clearFinishedTasks() {
      const { tasks, selectedTask } = get();
      // Both actions in one step, so no record between them is ever published.
      deps.step(() => {
        if (tasks.some((task) => task.isCompleted && task.id === selectedTask.id)) {
          dispatch({ type: "[Task] - Select task", payload: "" });
        }
        dispatch({ type: "[Task] - Clear finished tasks" });
      });
    },
    clearAllTasks: () => dispatch({ type: "[Task] - Clear all tasks" }),
    newTaskId: () => deps.random.uuid(),
  };
}
