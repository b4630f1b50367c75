// The task list record and what readers of the Task store see.

export interface Task {
  id: string;
  name: string;
  estimatedPomodoros: number;
  isCompleted: boolean;
  pomodoroCount: number;
}

/** Stands for "no current task". */
export const EMPTY_TASK: Readonly<Task> = Object.freeze({
  id: "",
  name: "",
  estimatedPomodoros: 0,
  isCompleted: false,
  pomodoroCount: 0,
});

export interface TaskState {
  isCardOpen: boolean;
  tasks: readonly Task[];
  selectedTask: Task;
  totalPomodoros: number;
}

export interface TaskOperations {
  addTask(task: Task): void;
  updateTask(task: Task): void;
  onSelectTask(id: string): void;
  onDeleteTask(id: string): void;
  addTaskPomodoroCount(id: string): void;
  toggleCard(): void;
  closeCard(): void;
  clearFinishedTasks(): void;
  clearAllTasks(): void;
  /** A fresh version-4 UUID for a task being added. */
  newTaskId(): string;
}
