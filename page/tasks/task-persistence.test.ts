import { describe, expect, it } from "vitest";

import { createApp } from "../app";
import { createFakePorts } from "../platform/fakes";
import type { Task } from "./task-types";
import { EMPTY_TASK } from "./task-types";

const EMPTY_TASK_TEXT = '{"id":"","name":"","estimatedPomodoros":0,"isCompleted":false,"pomodoroCount":0}';

function start(stored: Record<string, string> = {}) {
  const ports = createFakePorts({ storage: stored });
  const app = createApp(ports);
  app.start();
  return { app, ports };
}

const taskWrites = (writes: Array<[string, string]>) =>
  writes.filter(([key]) => key.startsWith("tasks") || key.startsWith("selectedTask"));

const A: Task = {
  id: "11111111-1111-4111-8111-111111111111",
  name: " Read ",
  estimatedPomodoros: 2,
  isCompleted: false,
  pomodoroCount: 0,
};
const B: Task = {
  id: "22222222-2222-4222-8222-222222222222",
  name: "Write",
  estimatedPomodoros: 1,
  isCompleted: false,
  pomodoroCount: 0,
};
const A_TEXT =
  '{"id":"11111111-1111-4111-8111-111111111111","name":" Read ","estimatedPomodoros":2,"isCompleted":false,"pomodoroCount":0}';
const B_DONE_TEXT =
  '{"id":"22222222-2222-4222-8222-222222222222","name":"Write","estimatedPomodoros":1,"isCompleted":true,"pomodoroCount":0}';

describe("task persistence", () => {
  it("writes an empty list and the empty task on a first start", () => {
    const { ports } = start();
    expect(taskWrites(ports.storage.writes)).toEqual([
      ["tasks", "[]"],
      ["selectedTask", EMPTY_TASK_TEXT],
    ]);
  });

  it("stores the list and the selection byte for byte after each change, and restarts from them", () => {
    const { app, ports } = start();
    app.tasks.addTask(A);
    app.tasks.addTask(B);
    ports.storage.writes.length = 0;
    app.tasks.updateTask({ ...B, isCompleted: true });
    expect(taskWrites(ports.storage.writes)).toEqual([
      ["tasks", `[${A_TEXT},${B_DONE_TEXT}]`],
      ["selectedTask", A_TEXT],
    ]);
    // The card and the total are not stored.
    ports.storage.writes.length = 0;
    app.tasks.toggleCard();
    expect(ports.storage.writes).toEqual([]);

    const again = start(ports.storage.dump());
    expect(again.app.tasks.get()).toEqual({
      isCardOpen: false,
      tasks: [A, { ...B, isCompleted: true }],
      selectedTask: A,
      totalPomodoros: 3,
    });
  });

  it("writes members in the stored order whatever order the record has", () => {
    const { app, ports } = start();
    const shuffled = {
      pomodoroCount: 0,
      isCompleted: false,
      name: " Read ",
      estimatedPomodoros: 2,
      id: A.id,
    } as Task;
    app.tasks.addTask(shuffled);
    expect(ports.storage.getItem("tasks")).toBe(`[${A_TEXT}]`);
    expect(ports.storage.getItem("selectedTask")).toBe(A_TEXT);
  });

  it("never writes the initial empty list over stored tasks: the first write is the loaded data", () => {
    const stored = { tasks: `[${A_TEXT}]`, selectedTask: A_TEXT };
    const { app, ports } = start(stored);
    expect(app.tasks.get().selectedTask).toEqual(A);
    expect(taskWrites(ports.storage.writes)).toEqual([
      ["tasks", stored.tasks],
      ["selectedTask", stored.selectedTask],
    ]);
  });

  it.each([
    ["a missing list", undefined, A_TEXT, [], EMPTY_TASK],
    ["an empty list", "[]", A_TEXT, [], EMPTY_TASK],
    ["a selection not in the list", `[${A_TEXT}]`, B_DONE_TEXT, [A], EMPTY_TASK],
    ["a missing selection", `[${A_TEXT}]`, undefined, [A], EMPTY_TASK],
    ["the empty selection", `[${A_TEXT}]`, EMPTY_TASK_TEXT, [A], EMPTY_TASK],
  ])("starts from %s", (_name, tasks, selectedTask, expectedTasks, expectedSelection) => {
    const stored: Record<string, string> = {};
    if (tasks !== undefined) stored.tasks = tasks;
    if (selectedTask !== undefined) stored.selectedTask = selectedTask;
    const { app, ports } = start(stored);
    expect(app.tasks.get()).toMatchObject({
      tasks: expectedTasks,
      selectedTask: expectedSelection,
    });
    expect(ports.storage.getItem("selectedTask")).toBe(EMPTY_TASK_TEXT);
    expect(ports.log.warnings).toEqual([]);
  });

  it("loads the stored copy of the selection, whose count may lag behind the list", () => {
    const listed = { ...A, pomodoroCount: 3 };
    const { app } = start({ tasks: JSON.stringify([listed]), selectedTask: A_TEXT });
    expect(app.tasks.get().selectedTask).toEqual(A);
    expect(app.tasks.get().tasks).toEqual([listed]);
  });

  it("keeps the well-formed tasks of a damaged list and backs the text up before rewriting it", () => {
    const damaged = `[${A_TEXT},{"id":"x","name":"no estimate","isCompleted":false,"pomodoroCount":0},7,{"id":"y","name":"Bad","estimatedPomodoros":"2","isCompleted":false,"pomodoroCount":0}]`;
    const { app, ports } = start({ tasks: damaged, selectedTask: A_TEXT });
    expect(app.tasks.get()).toMatchObject({ tasks: [A], selectedTask: A, totalPomodoros: 2 });
    expect(taskWrites(ports.storage.writes)).toEqual([
      ["tasks.unreadable-backup", damaged],
      ["tasks", `[${A_TEXT}]`],
      ["selectedTask", A_TEXT],
    ]);
    expect(ports.log.warnings).toHaveLength(1);
    // Only once: later writes do not touch the backup.
    app.tasks.addTask(B);
    expect(ports.storage.getItem("tasks.unreadable-backup")).toBe(damaged);
    expect(ports.log.warnings).toHaveLength(1);
  });

  it.each([
    ["not JSON", "[{"],
    ["not an array", '{"tasks":[]}'],
  ])("starts with no tasks when the stored list is %s, and keeps the text", (_name, text) => {
    const { app, ports } = start({ tasks: text, selectedTask: A_TEXT });
    expect(app.tasks.get()).toMatchObject({
      tasks: [],
      selectedTask: EMPTY_TASK,
      totalPomodoros: 0,
    });
    expect(ports.storage.dump()).toMatchObject({ "tasks.unreadable-backup": text, tasks: "[]" });
    // The page keeps working.
    app.tasks.addTask(B);
    expect(ports.storage.getItem("tasks")).toBe(JSON.stringify([B]));
  });

  it("selects the listed task when only the stored selection's id can be read", () => {
    const selection = `{"id":"${A.id}","name":42}`;
    const { app, ports } = start({ tasks: `[${A_TEXT}]`, selectedTask: selection });
    expect(app.tasks.get().selectedTask).toEqual(A);
    expect(ports.storage.dump()).toMatchObject({
      selectedTask: A_TEXT,
      "selectedTask.unreadable-backup": selection,
    });
  });

  it("keeps the unreadable text in place when even the backup cannot be written", () => {
    const ports = createFakePorts({ storage: { tasks: "[{" } });
    ports.storage.failWrites = true;
    const app = createApp(ports);
    app.start();
    ports.storage.failWrites = false;
    expect(ports.storage.getItem("tasks")).toBe("[{");
    // The next change retries the backup first.
    app.tasks.addTask(A);
    expect(ports.storage.dump()).toMatchObject({
      "tasks.unreadable-backup": "[{",
      tasks: `[${A_TEXT}]`,
    });
    expect(ports.log.errors.length).toBeGreaterThan(0);
  });
});

describe("tasks kept in step with another window", () => {
  const C: Task = {
    id: "33333333-3333-4333-8333-333333333333",
    name: "Plan",
    estimatedPomodoros: 3,
    isCompleted: false,
    pomodoroCount: 0,
  };

  function twoWindows(stored: Record<string, string> = {}) {
    const one = start(stored);
    const twoPorts = createFakePorts({ shareStorageWith: one.ports.storage });
    const two = createApp(twoPorts);
    two.start();
    one.ports.storage.deliver();
    return { one: one.app, two, storage: one.ports.storage, log: one.ports.log };
  }

  it("shows a task added elsewhere, and its own next write keeps both", () => {
    const { one, two, storage } = twoWindows();
    one.tasks.addTask(A);
    expect(storage.deliver()).toBeGreaterThan(0);
    expect(two.tasks.get()).toMatchObject({ tasks: [A], selectedTask: A, totalPomodoros: 2 });

    two.tasks.addTask(B);
    storage.deliver();
    one.tasks.addTask(C);
    storage.deliver();
    for (const app of [one, two])
      expect(app.tasks.get()).toMatchObject({
        tasks: [A, B, C],
        selectedTask: A,
        totalPomodoros: 6,
      });
    expect(JSON.parse(storage.getItem("tasks")!)).toEqual([A, B, C]);
    // Writing back the text just taken in raises nothing: the windows fall quiet.
    expect(storage.deliver()).toBe(0);
  });

  it("follows deletions, the selection and clearing made elsewhere", () => {
    const { one, two, storage } = twoWindows({
      tasks: JSON.stringify([A, B]),
      selectedTask: A_TEXT,
    });
    two.tasks.onDeleteTask(A.id);
    storage.deliver();
    expect(one.tasks.get()).toMatchObject({
      tasks: [B],
      selectedTask: EMPTY_TASK,
      totalPomodoros: 1,
    });

    two.tasks.onSelectTask(B.id);
    storage.deliver();
    expect(one.tasks.get().selectedTask).toEqual(B);

    two.tasks.clearAllTasks();
    storage.deliver();
    expect(one.tasks.get()).toMatchObject({
      tasks: [],
      selectedTask: EMPTY_TASK,
      totalPomodoros: 0,
    });
  });

  it.each([
    ["not JSON", "[{", [A, B]],
    ["not an array", '{"tasks":[]}', [A, B]],
    ["a list without one readable task", '[{"id":7}]', [A, B]],
    ["a list with a readable task", `[${A_TEXT},{"id":7}]`, [A]],
  ])("backs up a text written elsewhere that is %s, and loses no task", (_what, text, kept) => {
    const { one, two, storage, log } = twoWindows({
      tasks: JSON.stringify([A, B]),
      selectedTask: A_TEXT,
    });
    const other = storage.openAnother();
    other.setItem("tasks", text);
    storage.deliver();
    // Both windows saw the text; the backup holds it and the list is whole again.
    expect(storage.getItem("tasks.unreadable-backup")).toBe(text);
    expect(JSON.parse(storage.getItem("tasks")!)).toEqual(kept);
    for (const app of [one, two]) expect(app.tasks.get()).toMatchObject({ tasks: kept, selectedTask: A });
    expect(log.warnings).toHaveLength(1);
  });

  it("keeps its own selection when the one written elsewhere cannot be read", () => {
    const { one, storage } = twoWindows({ tasks: JSON.stringify([A, B]), selectedTask: A_TEXT });
    storage.openAnother().setItem("selectedTask", "{");
    storage.deliver();
    expect(one.tasks.get().selectedTask).toEqual(A);
    expect(storage.dump()).toMatchObject({
      selectedTask: A_TEXT,
      "selectedTask.unreadable-backup": "{",
    });
  });

  it("leaves a running countdown on its second grid while tasks change elsewhere", () => {
    const ports = createFakePorts({ storage: { tasks: `[${A_TEXT}]`, selectedTask: A_TEXT } });
    const app = createApp(ports);
    app.start();
    const other = ports.storage.openAnother();
    app.counter.toggleRun();
    ports.clock.advance(1500);
    other.setItem("tasks", JSON.stringify([A, B]));
    ports.storage.deliver();
    ports.clock.advance(1500);
    expect(app.counter.get()).toMatchObject({ isRunning: true, formattedTime: "24:57" });
    expect(app.tasks.get().tasks).toEqual([A, B]);
  });

  it("takes nothing in before it has started", () => {
    const ports = createFakePorts();
    const app = createApp(ports);
    ports.storage.openAnother().setItem("tasks", `[${A_TEXT}]`);
    ports.storage.deliver();
    expect(app.tasks.get().tasks).toEqual([]);
    app.start();
    expect(app.tasks.get().tasks).toEqual([A]);
  });
});
