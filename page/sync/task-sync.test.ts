// The task sync against the real stores on the simulated clock, with a fake host.
import { describe, expect, it } from "vitest";

import { createApp } from "../app";
import { createFakePorts } from "../platform/fakes";
import { SYNC_ACCOUNT_KEY, SYNC_INTERVAL_MS, LOCAL_CHANGE_DELAY_MS, actionsFor } from "./task-sync";

const START = Date.UTC(2026, 2, 2, 8, 0, 0);
const settle = () => new Promise<void>((resolve) => setImmediate(resolve));
const LIST = { href: "/alice/tasks/", name: "Tasks" };
const task = (id: string, name = id) => ({
  id,
  name,
  estimatedPomodoros: 2,
  isCompleted: false,
  pomodoroCount: 0,
});

function connectedApp(tasks = [task("a")]) {
  const ports = createFakePorts({
    now: START,
    storage: {
      tasks: JSON.stringify(tasks),
      [SYNC_ACCOUNT_KEY]: JSON.stringify({ server: "https://dav.example/", user: "alice", list: LIST }),
    },
  });
  const app = createApp(ports);
  return { ports, app };
}

describe("task sync", () => {
  it("syncs when the page starts and applies what the server has through the store", async () => {
    const { ports, app } = connectedApp();
    ports.sync.server = [
      {
        id: "other-app-uid@example.com",
        name: "From the phone",
        estimate: 3,
        completed: true,
        credited: 2,
        changedAt: 0,
      },
    ];
    app.start();
    await settle();
    expect(ports.sync.calls.map((call) => call.cmd)).toEqual(["sync"]);
    expect(ports.sync.calls[0]!.tasks!.map((t) => t.id)).toEqual(["a"]);
    expect(app.tasks.get().tasks).toEqual([
      task("a"),
      {
        id: "other-app-uid@example.com",
        name: "From the phone",
        estimatedPomodoros: 3,
        isCompleted: true,
        pomodoroCount: 2,
      },
    ]);
    // Through the store: the specified key holds the merged list.
    expect(JSON.parse(ports.storage.getItem("tasks")!)).toHaveLength(2);
    expect(app.sync.status().account!.lastSyncAt).toBe(START);
  });

  it("gathers local edits for a few seconds, then every few minutes fetches again", async () => {
    const { ports, app } = connectedApp();
    app.start();
    await settle();
    app.tasks.updateTask({ ...task("a"), name: "renamed" });
    ports.clock.advance(1_000);
    app.tasks.addTask(task("b"));
    ports.clock.advance(LOCAL_CHANGE_DELAY_MS - 1);
    await settle();
    expect(ports.sync.calls).toHaveLength(1);
    ports.clock.advance(1);
    await settle();
    expect(ports.sync.calls).toHaveLength(2);
    const sent = ports.sync.calls[1]!.tasks!;
    expect(sent.map((t) => t.name)).toEqual(["renamed", "b"]);
    // Each edit carries when it was made here, not when it was sent.
    expect(sent.map((t) => t.changedAt)).toEqual([START / 1000, START / 1000 + 1]);
    ports.clock.advance(SYNC_INTERVAL_MS);
    await settle();
    expect(ports.sync.calls).toHaveLength(3);
  });

  it("does not apply a sync over an edit made while it ran, and syncs again", async () => {
    const { ports, app } = connectedApp();
    ports.sync.hold = true;
    app.start();
    app.tasks.updateTask({ ...task("a"), name: "edited meanwhile" });
    ports.sync.server = [
      { id: "x", name: "remote", estimate: 1, completed: false, credited: 0, changedAt: 0 },
    ];
    ports.sync.release();
    await settle();
    expect(app.tasks.get().tasks.map((t) => t.name)).toEqual(["edited meanwhile"]);
    ports.sync.hold = false;
    ports.clock.advance(1_000);
    await settle();
    expect(ports.sync.calls.at(-1)!.tasks!.map((t) => t.name)).toEqual(["edited meanwhile"]);
    expect(app.tasks.get().tasks.map((t) => t.name)).toEqual(["edited meanwhile", "remote"]);
  });

  it("keeps the tasks and shows the problem when the server fails; stopping keeps them too", async () => {
    const { ports, app } = connectedApp();
    ports.sync.failure = "The server refused the user name or password.";
    app.start();
    await settle();
    expect(app.tasks.get().tasks).toEqual([task("a")]);
    expect(app.sync.status().account!.problem).toBe("The server refused the user name or password.");
    ports.sync.failure = null;
    await app.sync.stop();
    expect(app.sync.status().account).toBeNull();
    expect(app.tasks.get().tasks).toEqual([task("a")]);
    ports.clock.advance(SYNC_INTERVAL_MS * 2);
    await settle();
    expect(ports.sync.calls.filter((call) => call.cmd === "sync")).toHaveLength(1);
  });

  it("does nothing without an account, and keeps no password in storage", async () => {
    const ports = createFakePorts({ now: START });
    const app = createApp(ports);
    app.start();
    ports.clock.advance(SYNC_INTERVAL_MS * 2);
    await settle();
    expect(ports.sync.calls).toEqual([]);
    const lists = await app.sync.connect("https://dav.example/", "alice", "hunter2");
    expect(lists).toEqual([LIST]);
    app.sync.choose(lists[0]!);
    await settle();
    expect(ports.sync.calls.map((call) => call.cmd)).toEqual(["connect", "sync"]);
    for (const [, value] of ports.storage.writes) expect(value).not.toContain("hunter2");
  });
});

describe("applying a merged list", () => {
  it("adds, updates and deletes only what changed, and leaves tasks it did not send", () => {
    const current = [{ ...task("a"), estimatedPomodoros: 1.5 }, task("b"), task("c"), task("bad\nid")];
    const merged = [
      { id: "a", name: "a", estimate: 2, completed: false, credited: 0 },
      { id: "c", name: "c", estimate: 4, completed: true, credited: 1 },
      { id: "d", name: "new", estimate: 1, completed: false, credited: 0 },
    ];
    expect(actionsFor(current, merged)).toEqual([
      { type: "[Task] - Delete task", payload: "b" },
      {
        type: "[Task] - Update task",
        payload: { id: "c", name: "c", estimatedPomodoros: 4, isCompleted: true, pomodoroCount: 1 },
      },
      {
        type: "[Task] - Add task",
        payload: { id: "d", name: "new", estimatedPomodoros: 1, isCompleted: false, pomodoroCount: 0 },
      },
    ]);
  });
});
