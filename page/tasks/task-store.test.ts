import { describe, expect, it } from "vitest";

import { createApp } from "../app";
import { createFakePorts } from "../platform/fakes";
import type { TaskAction } from "./task-store";
import { INITIAL_TASKS, taskReducer, totalPomodoros } from "./task-store";
import type { Task, TaskState } from "./task-types";
import { EMPTY_TASK } from "./task-types";

const task = (id: string, more: Partial<Task> = {}): Task => ({
  id,
  name: `task ${id}`,
  estimatedPomodoros: 1,
  isCompleted: false,
  pomodoroCount: 0,
  ...more,
});

const a = task("a", { estimatedPomodoros: 2 });
const b = task("b", { estimatedPomodoros: 3, isCompleted: true });
const c = task("c");
const withAB: TaskState = { ...INITIAL_TASKS, tasks: [a, b], selectedTask: a, totalPomodoros: 5 };

describe("taskReducer", () => {
  it.each<[string, TaskState, TaskAction, Partial<TaskState>]>([
    ["toggle card", withAB, { type: "[Task] - Toggle card" }, { isCardOpen: true }],
    ["close card", { ...withAB, isCardOpen: true }, { type: "[Task] - Close card" }, { isCardOpen: false }],
    [
      "add to an empty list selects it",
      INITIAL_TASKS,
      { type: "[Task] - Add task", payload: a },
      { tasks: [a], selectedTask: a },
    ],
    [
      "add to a list keeps the selection",
      withAB,
      { type: "[Task] - Add task", payload: c },
      { tasks: [a, b, c] },
    ],
    [
      "add with no current task and others listed selects nothing",
      { ...withAB, selectedTask: EMPTY_TASK },
      { type: "[Task] - Add task", payload: c },
      { tasks: [a, b, c], selectedTask: EMPTY_TASK },
    ],
    [
      "update in place, and the selection when it is the current task",
      withAB,
      { type: "[Task] - Update task", payload: { ...a, name: "renamed", isCompleted: true } },
      {
        tasks: [{ ...a, name: "renamed", isCompleted: true }, b],
        selectedTask: { ...a, name: "renamed", isCompleted: true },
      },
    ],
    [
      "update of another task leaves the selection",
      withAB,
      { type: "[Task] - Update task", payload: { ...b, name: "B" } },
      { tasks: [a, { ...b, name: "B" }] },
    ],
    ["select", withAB, { type: "[Task] - Select task", payload: "b" }, { selectedTask: b }],
    [
      "select an unknown id",
      withAB,
      { type: "[Task] - Select task", payload: "zz" },
      { selectedTask: EMPTY_TASK },
    ],
    [
      "select the empty id",
      withAB,
      { type: "[Task] - Select task", payload: "" },
      { selectedTask: EMPTY_TASK },
    ],
    [
      "delete the current task",
      withAB,
      { type: "[Task] - Delete task", payload: "a" },
      { tasks: [b], selectedTask: EMPTY_TASK },
    ],
    ["delete another task", withAB, { type: "[Task] - Delete task", payload: "b" }, { tasks: [a] }],
    [
      "credit only the matching task, not the selection copy",
      withAB,
      { type: "[Task] - Add task pomodoro count", payload: "a" },
      { tasks: [{ ...a, pomodoroCount: 1 }, b] },
    ],
    [
      "credit an unknown id",
      withAB,
      { type: "[Task] - Add task pomodoro count", payload: "zz" },
      { tasks: [a, b] },
    ],
    [
      "clear finished keeps order and selection",
      withAB,
      { type: "[Task] - Clear finished tasks" },
      { tasks: [a] },
    ],
    ["clear all", withAB, { type: "[Task] - Clear all tasks" }, { tasks: [], selectedTask: EMPTY_TASK }],
    [
      "load tasks",
      INITIAL_TASKS,
      { type: "[Task] - Load tasks from Localstorage", payload: [a, b] },
      { tasks: [a, b] },
    ],
    [
      "load selection",
      withAB,
      { type: "[Task] - Load selectedTask from Localstorage", payload: b },
      { selectedTask: b },
    ],
    ["update total", withAB, { type: "[Task] - Update total pomodoros", payload: 9 }, { totalPomodoros: 9 }],
  ])("%s", (_name, state, action, changes) => {
    const before = structuredClone(state);
    const next = taskReducer(state, action);
    expect(next).toEqual({ ...state, ...changes });
    expect(next).not.toBe(state);
    // Never in place.
    expect(state).toEqual(before);
  });

  it("leaves the record itself for an unlisted action", () => {
    expect(taskReducer(withAB, { type: "[Task] - Sort" })).toBe(withAB);
  });

  it("sums estimates of all tasks; an estimate that is no number counts as nothing", () => {
    expect(totalPomodoros([a, b, c])).toBe(6);
    expect(totalPomodoros([])).toBe(0);
    expect(totalPomodoros([a, { ...c, estimatedPomodoros: Number.NaN }])).toBe(2);
  });
});

describe("task operations", () => {
  function started() {
    const ports = createFakePorts();
    const app = createApp(ports);
    app.start();
    return { app, ports };
  }

  it("follows the selection rules through add, delete and add again", () => {
    const { app } = started();
    app.tasks.addTask(a);
    app.tasks.addTask(b);
    expect(app.tasks.get().selectedTask).toBe(a);
    app.tasks.onDeleteTask("a");
    app.tasks.addTask(c);
    expect(app.tasks.get()).toMatchObject({ tasks: [b, c], selectedTask: EMPTY_TASK });
  });

  it.each([
    ["not completed: stays current", false, "a"],
    ["completed: no current task", true, ""],
  ])("clearFinishedTasks with the current task %s, in one publish", (_name, completed, selectedId) => {
    const { app } = started();
    app.tasks.addTask(a);
    app.tasks.addTask(b);
    app.tasks.updateTask({ ...a, isCompleted: completed });
    const published: TaskState[] = [];
    app.runtime.subscribe(({ tasks }) => published.push(tasks));
    app.tasks.clearFinishedTasks();
    expect(app.tasks.get().selectedTask.id).toBe(selectedId);
    expect(app.tasks.get().tasks.map((t) => t.id)).toEqual(completed ? [] : ["a"]);
    // The list change and the new total: no state between the two actions is shown.
    expect(published.map((t) => t.selectedTask.id)).toEqual([selectedId, selectedId]);
  });

  it("keeps the total equal to the sum after every change of the list", () => {
    const { app } = started();
    expect(app.tasks.get().totalPomodoros).toBe(0);
    app.tasks.addTask(a);
    app.tasks.addTask(b);
    expect(app.tasks.get().totalPomodoros).toBe(5);
    app.tasks.clearFinishedTasks();
    expect(app.tasks.get().totalPomodoros).toBe(2);
    app.tasks.updateTask({ ...a, estimatedPomodoros: 7 });
    expect(app.tasks.get().totalPomodoros).toBe(7);
    app.tasks.clearAllTasks();
    expect(app.tasks.get()).toMatchObject({
      tasks: [],
      selectedTask: EMPTY_TASK,
      totalPomodoros: 0,
    });
  });

  it("gives fresh version-4 ids from the random port", () => {
    const { app } = started();
    const first = app.tasks.newTaskId();
    expect(first).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(app.tasks.newTaskId()).not.toBe(first);
  });
});
