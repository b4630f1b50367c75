import { describe, expect, it } from "vitest";

import { createApp } from "../app";
import { createFakePorts } from "../platform/fakes";
import { createKernel } from "./runtime";
import type { Snapshot } from "./runtime-types";
import { INITIAL_COUNTER, counterReducer, counterView } from "./counter-store";
import { INITIAL_TASKS, taskReducer } from "../tasks/task-store";
import type { CounterState } from "./counter-types";
import type { TaskState } from "../tasks/task-types";

/** A kernel over the real reducers with no observers of its own. */
function bareKernel() {
  const ports = createFakePorts();
  const kernel = createKernel(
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
    ports.log,
  );
  return { kernel, ports };
}

describe("step runtime", () => {
  it("applies a step's actions in dispatch order and publishes each changed store once", () => {
    const { kernel } = bareKernel();
    kernel.start();
    const published: Snapshot[] = [];
    kernel.subscribe((s) => published.push(s));
    const before = kernel.snapshot();
    kernel.step(() => {
      kernel.dispatch("counter", { type: "[Counter] - Set Pomodoro timer", payload: 40 });
      kernel.dispatch("tasks", { type: "[Task] - Toggle card" });
      // Applied after the setter, so it sees the new length.
      kernel.dispatch("counter", { type: "[Counter] - Update minutes", payload: "Pomodoro" });
      kernel.dispatch("counter", { type: "[Counter] - Toggle run" });
      // Nothing is applied before the step ends.
      expect(kernel.snapshot()).toBe(before);
    });
    expect(published).toHaveLength(1);
    expect(published[0]!.counter).toMatchObject({ minutes: 40, isRunning: true });
    expect(published[0]!.tasks.isCardOpen).toBe(true);
  });

  it("keeps the untouched store's record and publishes nothing for unlisted actions", () => {
    const { kernel } = bareKernel();
    const responses: string[] = [];
    kernel.observe("page", { respond: () => void responses.push("page") });
    kernel.start();
    const published: Snapshot[] = [];
    kernel.subscribe((s) => published.push(s));
    const before = kernel.snapshot();
    kernel.dispatch("counter", { type: "[Counter] - Explode" });
    expect(published).toEqual([]);
    expect(responses).toEqual(["page"]);
    kernel.dispatch("tasks", { type: "[Task] - Toggle card" });
    expect(kernel.snapshot().counter).toBe(before.counter);
    expect(responses).toEqual(["page", "page"]);
  });

  it("runs observers in slot order, cleanups of all responders before any response", () => {
    const { kernel } = bareKernel();
    const log: string[] = [];
    const watcher = (name: string) => ({
      watch: ({ counter }: Snapshot) => [counter.isRunning],
      respond: () => {
        log.push(`${name} responds`);
        return () => void log.push(`${name} cleans up`);
      },
    });
    // Registered out of order on purpose.
    kernel.observe("counterStore", watcher("counterStore"));
    kernel.observe("driver", watcher("driver"));
    kernel.observe("notificationCue", watcher("cue"));
    kernel.observe("page", {
      watch: ({ tasks }) => [tasks.isCardOpen],
      respond: () => void log.push("page"),
    });
    kernel.start();
    expect(log).toEqual(["cue responds", "driver responds", "page", "counterStore responds"]);

    log.length = 0;
    kernel.dispatch("counter", { type: "[Counter] - Toggle run" });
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
    kernel.dispatch("counter", { type: "[Counter] - Set isRunning", payload: true });
    expect(log).toEqual([]);
  });

  it("runs dispatches of a pass as the next step, right after it", () => {
    const { kernel } = bareKernel();
    const seen: string[] = [];
    kernel.observe("driver", {
      watch: ({ counter }) => [counter.isRunning],
      respond: ({ counter }) => {
        seen.push(`driver ${counter.isRunning}`);
        if (counter.isRunning) kernel.dispatch("tasks", { type: "[Task] - Toggle card" });
      },
    });
    kernel.observe("taskStore", {
      watch: ({ tasks }) => [tasks.isCardOpen],
      respond: ({ counter, tasks }) => void seen.push(`tasks ${tasks.isCardOpen} ${counter.isRunning}`),
    });
    kernel.start();
    seen.length = 0;
    kernel.dispatch("counter", { type: "[Counter] - Toggle run" });
    expect(seen).toEqual(["driver true", "tasks true true"]);
  });

  it("makes an observer registered after start respond at once, and its removal clean up", () => {
    const { kernel } = bareKernel();
    kernel.start();
    const log: string[] = [];
    const remove = kernel.observe("page", {
      watch: ({ counter }) => [counter.mode],
      respond: ({ counter }) => {
        log.push(counter.mode);
        return () => void log.push("cleanup");
      },
    });
    expect(log).toEqual(["Pomodoro"]);
    remove();
    expect(log).toEqual(["Pomodoro", "cleanup"]);
    kernel.dispatch("counter", { type: "[Counter] - Change mode", payload: "Short Break" });
    expect(log).toEqual(["Pomodoro", "cleanup"]);
  });

  it("stops a runaway chain of steps with an error instead of freezing", () => {
    const { kernel, ports } = bareKernel();
    kernel.observe("page", {
      watch: ({ tasks }) => [tasks.isCardOpen],
      respond: () => kernel.dispatch("tasks", { type: "[Task] - Toggle card" }),
    });
    kernel.start();
    expect(ports.log.errors).toHaveLength(1);
    expect(String(ports.log.errors[0]![0])).toMatch(/steps in a row/);
    // Still usable afterwards.
    kernel.dispatch("counter", { type: "[Counter] - Toggle run" });
    expect(kernel.snapshot().counter.isRunning).toBe(true);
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
