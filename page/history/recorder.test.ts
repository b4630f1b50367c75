// The recorder against the real stores and driver on the simulated clock.
import { describe, expect, it } from "vitest";

import { createApp } from "../app";
import { createFakePorts } from "../platform/fakes";

const START = Date.UTC(2026, 2, 2, 8, 0, 0); // a Monday, 08:00 UTC
const settle = () => new Promise<void>((resolve) => setImmediate(resolve));

function oneMinuteApp(withTask = true) {
  const ports = createFakePorts({ now: START, utcOffsetMinutes: () => -180 });
  const app = createApp(ports);
  app.start();
  app.counter.saveSettings({
    pomodoro: 1,
    shortBreak: 1,
    longBreak: 1,
    longBreakInterval: 4,
    autoStartPomodoros: false,
    autoStartBreaks: false,
  });
  const id = app.tasks.newTaskId();
  if (!withTask) return { ports, app, id: "" };
  app.tasks.addTask({
    id,
    name: 'Essay, "draft" 2',
    estimatedPomodoros: 2,
    isCompleted: false,
    pomodoroCount: 0,
  });
  app.tasks.onSelectTask(id);
  return { ports, app, id };
}

describe("history recorder", () => {
  it("writes a finished focus period with its task, its span and its zone", async () => {
    const { ports, app, id } = oneMinuteApp();
    app.counter.toggleRun();
    ports.clock.advance(60_000);
    await settle();
    expect(app.counter.get().mode).toBe("Short Break");
    expect(ports.history.recorded).toEqual([
      {
        key: expect.stringMatching(/^[0-9a-f-]{36}$/),
        mode: "Pomodoro",
        startedAt: START,
        endedAt: START + 60_000,
        utcOffsetMinutes: -180,
        plannedSeconds: 60,
        countedSeconds: 60,
        outcome: "finished",
        taskId: id,
        taskName: 'Essay, "draft" 2',
      },
    ]);
  });

  it("writes a skipped period with what it counted, and nothing for one that counted nothing", async () => {
    const { ports, app } = oneMinuteApp(false);
    app.counter.toggleRun();
    ports.clock.advance(20_000);
    app.counter.toggleRun(); // pause
    ports.clock.advance(5 * 60_000); // paused time spans the period but is not counted
    app.counter.skip();
    await settle();
    expect(ports.history.recorded).toHaveLength(1);
    expect(ports.history.recorded[0]).toMatchObject({
      mode: "Pomodoro",
      countedSeconds: 20,
      outcome: "skipped",
      endedAt: START + 320_000,
      taskId: "",
      taskName: "",
    });

    // The short break: started and paused within its first second, then skipped.
    app.counter.toggleRun();
    ports.clock.advance(400);
    app.counter.toggleRun();
    app.counter.skip();
    // A period never started is not written either.
    app.counter.skip();
    await settle();
    expect(ports.history.recorded).toHaveLength(1);
  });

  it("keeps a period the host refused and writes it once the host takes it", async () => {
    const { ports, app } = oneMinuteApp();
    ports.history.failure = "disk I/O error";
    app.counter.toggleRun();
    ports.clock.advance(60_000);
    await settle();
    expect(ports.history.recorded).toHaveLength(0);
    expect(ports.log.warnings.flat().join(" ")).toContain("disk I/O error");
    // The timer goes on as before.
    expect(app.counter.get().mode).toBe("Short Break");

    ports.history.failure = null;
    await app.history.retry();
    await app.history.retry();
    expect(ports.history.recorded).toHaveLength(1);
    expect(ports.history.recorded[0]!.outcome).toBe("finished");
  });

  it("drops a period the host refuses, says so once, and writes the ones after it", async () => {
    const { ports, app } = oneMinuteApp();
    // The host's rule: a task name of at most 16 KiB of UTF-8.
    ports.history.refuses = (period) =>
      new TextEncoder().encode(period.taskName).length > 16 * 1024 ? "invalid `taskName`: too long" : null;
    const long = {
      id: app.tasks.newTaskId(),
      name: "é".repeat(8193),
      estimatedPomodoros: 1,
      isCompleted: false,
      pomodoroCount: 0,
    };
    app.tasks.addTask(long);
    app.tasks.onSelectTask(long.id);
    const runOut = async () => {
      app.counter.toggleRun();
      ports.clock.advance(60_000);
      await settle();
    };
    await runOut(); // the focus period, with the long name
    app.tasks.onSelectTask("");
    await runOut(); // the short break
    await runOut(); // the next focus period
    await app.history.retry();

    expect(ports.history.recorded.map((period) => period.mode)).toEqual(["Short Break", "Pomodoro"]);
    expect(app.history.takeRefusals()).toEqual(["invalid `taskName`: too long"]);
    expect(app.history.takeRefusals()).toEqual([]);
    const refusalWarnings = ports.log.warnings.filter((warning) => warning.join(" ").includes("too long"));
    expect(refusalWarnings).toHaveLength(1);
  });
});
