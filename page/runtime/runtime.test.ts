import { describe, expect, it } from "vitest";

// The runtime over the page's own two stores: their reducers make the cases read
// as the page's steps do.
import { createApp } from "../app";
import { OBSERVER_SLOTS } from "../app-types";
import type { Snapshot } from "../app-types";
import { INITIAL_COUNTER, counterReducer, counterView } from "../engine/counter-store";
import type { CounterState } from "../engine/counter-types";
import { createFakePorts } from "../platform/fakes";
import { INITIAL_TASKS, taskReducer } from "../tasks/task-store";
import type { TaskState } from "../tasks/task-types";
import { createStepRuntime } from "./runtime";

/** A runtime over the real reducers with no observers of its own. */
function bareRuntime() {
  const ports = createFakePorts();
  const runtime = createStepRuntime<Snapshot, (typeof OBSERVER_SLOTS)[number]>(
    {
      counter: {
        initial: INITIAL_COUNTER,
        reduce: (s, a) => counterReducer(s as CounterState, a),
        view: (s) => counterView(s as CounterState),
      },
      tasks: {
        initial: INITIAL_TASKS,
        reduce: (s, a) => taskReducer(s as TaskState, a),
        view: (s) => s as TaskState,
      },
    },
    OBSERVER_SLOTS,
    ports.log,
  );
  return { runtime, ports };
}

describe("step runtime", () => {
  it("applies a step's actions in dispatch order and publishes each changed store once", () => {
    const { runtime } = bareRuntime();
    runtime.start();
    const published: Snapshot[] = [];
    runtime.subscribe((s) => published.push(s));
    const before = runtime.snapshot();
    runtime.step(() => {
      runtime.dispatch("counter", { type: "[Counter] - Set Pomodoro timer", payload: 40 });
      runtime.dispatch("tasks", { type: "[Task] - Toggle card" });
      // Applied after the setter, so it sees the new length.
      runtime.dispatch("counter", { type: "[Counter] - Update minutes", payload: "Pomodoro" });
      runtime.dispatch("counter", { type: "[Counter] - Toggle run" });
      // Nothing is applied before the step ends.
      expect(runtime.snapshot()).toBe(before);
    });
    expect(published).toHaveLength(1);
    expect(published[0]!.counter).toMatchObject({ minutes: 40, isRunning: true });
    expect(published[0]!.tasks.isCardOpen).toBe(true);
  });

  it("keeps the untouched store's record and publishes nothing for unlisted actions", () => {
    const { runtime } = bareRuntime();
    const responses: string[] = [];
    runtime.observe("page", { respond: () => void responses.push("page") });
    runtime.start();
    const published: Snapshot[] = [];
    runtime.subscribe((s) => published.push(s));
    const before = runtime.snapshot();
    runtime.dispatch("counter", { type: "[Counter] - Explode" });
    expect(published).toEqual([]);
    expect(responses).toEqual(["page"]);
    runtime.dispatch("tasks", { type: "[Task] - Toggle card" });
    expect(runtime.snapshot().counter).toBe(before.counter);
    expect(responses).toEqual(["page", "page"]);
  });

  it("runs observers in slot order, cleanups of all responders before any response", () => {
    const { runtime } = bareRuntime();
    const log: string[] = [];
    const watcher = (name: string) => ({
      watch: ({ counter }: Snapshot) => [counter.isRunning],
      respond: () => {
        log.push(`${name} responds`);
        return () => void log.push(`${name} cleans up`);
      },
    });
    // Registered out of order on purpose.
    runtime.observe("counterStore", watcher("counterStore"));
    runtime.observe("driver", watcher("driver"));
    runtime.observe("notificationCue", watcher("cue"));
    runtime.observe("page", {
      watch: ({ tasks }) => [tasks.isCardOpen],
      respond: () => void log.push("page"),
    });
    runtime.start();
    expect(log).toEqual(["cue responds", "driver responds", "page", "counterStore responds"]);

    log.length = 0;
    runtime.dispatch("counter", { type: "[Counter] - Toggle run" });
    expect(log).toEqual([
      "cue cleans up",
      "driver cleans up",
      "counterStore cleans up",
      "cue responds",
      "driver responds",
      "counterStore responds",
    ]);

    // A new record whose watched values are the same: nobody responds.
    log.length = 0;
    runtime.dispatch("counter", { type: "[Counter] - Set isRunning", payload: true });
    expect(log).toEqual([]);
  });

  it("runs dispatches of a pass as the next step, right after it", () => {
    const { runtime } = bareRuntime();
    const seen: string[] = [];
    runtime.observe("driver", {
      watch: ({ counter }) => [counter.isRunning],
      respond: ({ counter }) => {
        seen.push(`driver ${counter.isRunning}`);
        if (counter.isRunning) runtime.dispatch("tasks", { type: "[Task] - Toggle card" });
      },
    });
    runtime.observe("taskStore", {
      watch: ({ tasks }) => [tasks.isCardOpen],
      respond: ({ counter, tasks }) => void seen.push(`tasks ${tasks.isCardOpen} ${counter.isRunning}`),
    });
    runtime.start();
    seen.length = 0;
    runtime.dispatch("counter", { type: "[Counter] - Toggle run" });
    expect(seen).toEqual(["driver true", "tasks true true"]);
  });

  it("makes an observer registered after start respond at once, and its removal clean up", () => {
    const { runtime } = bareRuntime();
    runtime.start();
    const log: string[] = [];
    const remove = runtime.observe("page", {
      watch: ({ counter }) => [counter.mode],
      respond: ({ counter }) => {
        log.push(counter.mode);
        return () => void log.push("cleanup");
      },
    });
    expect(log).toEqual(["Pomodoro"]);
    remove();
    expect(log).toEqual(["Pomodoro", "cleanup"]);
    runtime.dispatch("counter", { type: "[Counter] - Change mode", payload: "Short Break" });
    expect(log).toEqual(["Pomodoro", "cleanup"]);
  });

  it("stops a runaway chain of steps with an error instead of freezing", () => {
    const { runtime, ports } = bareRuntime();
    runtime.observe("page", {
      watch: ({ tasks }) => [tasks.isCardOpen],
      respond: () => runtime.dispatch("tasks", { type: "[Task] - Toggle card" }),
    });
    runtime.start();
    expect(ports.log.errors).toHaveLength(1);
    expect(String(ports.log.errors[0]![0])).toMatch(/steps in a row/);
    // Still usable afterwards.
    runtime.dispatch("counter", { type: "[Counter] - Toggle run" });
    expect(runtime.snapshot().counter.isRunning).toBe(true);
  });

  it("logs a failing observer and lets the others and the clock go on", () => {
    const ports = createFakePorts();
    const app = createApp(ports);
    app.runtime.observe("notificationCue", {
      respond: () => {
        throw new Error("broken cue");
      },
    });
    app.start();
    app.counter.toggleRun();
    ports.clock.advance(2000);
    expect(app.counter.get().formattedTime).toBe("24:58");
    expect(ports.log.errors.length).toBeGreaterThan(0);
  });
});

describe("views' subscriptions while the page is hidden", () => {
  it("are held, then called once with the latest records; a view gone meanwhile is not called", () => {
    const ports = createFakePorts();
    const app = createApp(ports);
    app.start();
    const seen: Record<string, string[]> = { time: [], gone: [], failing: [] };
    app.runtime.subscribe(({ counter }) => void seen.time!.push(counter.formattedTime));
    const unsubscribe = app.runtime.subscribe(({ counter }) => void seen.gone!.push(counter.formattedTime));
    app.runtime.subscribe(() => {
      seen.failing!.push("called");
      throw new Error("a view failed");
    });

    app.counter.toggleRun();
    ports.document.setVisible(false);
    ports.clock.advance(3000);
    unsubscribe();
    ports.document.setVisible(true);

    expect(seen).toEqual({ time: ["25:00", "24:57"], gone: ["25:00"], failing: ["called", "called"] });
    expect(ports.log.errors.at(-1)?.[0]).toBe("subscriber failed:");
  });
});
