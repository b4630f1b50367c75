// Commands from outside the window against the real stores and driver on the simulated clock.
import { describe, expect, it } from "vitest";

import { createApp } from "../app";
import { createFakePorts } from "../platform/fakes";

const START = Date.UTC(2026, 2, 2, 8, 0, 0);
const settle = () => new Promise<void>((resolve) => setImmediate(resolve));

function started() {
  const ports = createFakePorts({ now: START });
  const app = createApp(ports);
  app.start();
  return { ports, app };
}

describe("control from outside the window", () => {
  it("toggles like the play button and skips only while paused, without a message box", () => {
    const { ports, app } = started();
    ports.remote.send({ action: "toggle" });
    expect(app.counter.get().isRunning).toBe(true);
    ports.remote.send({ action: "skip" });
    expect(app.counter.get()).toMatchObject({ mode: "Pomodoro", isRunning: true });
    expect(ports.messageBox.texts).toEqual([]);
    ports.remote.send({ action: "toggle" });
    ports.remote.send({ action: "skip" });
    expect(app.counter.get()).toMatchObject({ mode: "Short Break", isRunning: false, minutes: 5 });
  });

  it("skips a break that started by itself without a message box, and never a focus period", () => {
    const { ports, app } = started();
    app.counter.setAutoStartBreaks(true);
    ports.remote.send({ action: "skip-break" });
    expect(app.counter.get()).toMatchObject({ mode: "Pomodoro", isRunning: false });
    ports.remote.send({ action: "toggle" });
    ports.remote.send({ action: "skip-break" });
    expect(app.counter.get()).toMatchObject({ mode: "Pomodoro", isRunning: true, minutes: 25 });
    // The focus period runs out and its break starts by itself a second later.
    ports.clock.advance(25 * 60_000 + 2_000);
    expect(app.counter.get()).toMatchObject({ mode: "Short Break", isRunning: true });
    ports.remote.send({ action: "skip-break" });
    expect(app.counter.get()).toMatchObject({
      mode: "Pomodoro",
      isRunning: false,
      minutes: 25,
      seconds: 0,
      pomodoroCount: 2,
    });
    // Nothing keeps counting after it: the focus period waits.
    ports.clock.advance(10_000);
    expect(app.counter.get()).toMatchObject({ isRunning: false, minutes: 25, seconds: 0 });
    expect(ports.messageBox.texts).toEqual([]);
  });

  it("extends the time left while running and while paused; out of range changes nothing", () => {
    const { ports, app } = started();
    ports.remote.send({ action: "toggle" });
    ports.clock.advance(61_000);
    expect(app.counter.get().formattedTime).toBe("23:59");
    ports.remote.send({ action: "extend", minutes: 5 });
    expect(app.counter.get().formattedTime).toBe("28:59");
    ports.remote.send({ action: "toggle" });
    ports.remote.send({ action: "extend", minutes: 60 });
    expect(app.counter.get()).toMatchObject({ formattedTime: "88:59", extendedMinutes: 65 });
    for (const minutes of [0, 61, -5, 2.5, Number.NaN]) app.counter.extendPeriod(minutes);
    expect(app.counter.get().formattedTime).toBe("88:59");
    // The display holds three digits of minutes.
    for (let i = 0; i < 20; i++) ports.remote.send({ action: "extend", minutes: 60 });
    expect(app.counter.get().minutes).toBeLessThanOrEqual(999);
    // A new period starts without the extension.
    ports.remote.send({ action: "skip" });
    expect(app.counter.get()).toMatchObject({ mode: "Short Break", minutes: 5, extendedMinutes: 0 });
  });

  it("reports each change once and nothing while the seconds count", () => {
    const { ports, app } = started();
    const id = app.tasks.newTaskId();
    app.tasks.addTask({ id, name: "Essay", estimatedPomodoros: 1, isCompleted: false, pomodoroCount: 0 });
    app.tasks.onSelectTask(id);
    const before = ports.remote.reports.length;
    expect(ports.remote.reports.at(-1)).toEqual({
      mode: "Pomodoro",
      running: false,
      remainingSeconds: 1500,
      pomodoroCount: 1,
      task: "Essay",
      keepInPanel: false,
    });
    ports.remote.send({ action: "toggle" });
    expect(ports.remote.reports.length).toBe(before + 1);
    ports.clock.advance(5 * 60_000);
    expect(ports.remote.reports.length).toBe(before + 1);
    ports.remote.send({ action: "extend", minutes: 1 });
    ports.remote.send({ action: "toggle" });
    expect(ports.remote.reports.slice(before)).toEqual([
      {
        mode: "Pomodoro",
        running: true,
        remainingSeconds: 1500,
        pomodoroCount: 1,
        task: "Essay",
        keepInPanel: false,
      },
      {
        mode: "Pomodoro",
        running: true,
        remainingSeconds: 1260,
        pomodoroCount: 1,
        task: "Essay",
        keepInPanel: false,
      },
      {
        mode: "Pomodoro",
        running: false,
        remainingSeconds: 1260,
        pomodoroCount: 1,
        task: "Essay",
        keepInPanel: false,
      },
    ]);
  });

  it("reports the panel setting as stored, also when another window changes it", () => {
    const ports = createFakePorts({ now: START });
    ports.storage.seed({ keepRunningInPanel: "true" });
    const app = createApp(ports);
    app.start();
    expect(ports.remote.reports.at(-1)?.keepInPanel).toBe(true);
    const other = ports.storage.openAnother();
    for (const [stored, reported] of [
      ["false", false],
      ["true", true],
      ["yes", false],
    ] as const) {
      other.setItem("keepRunningInPanel", stored);
      ports.storage.deliver();
      expect(ports.remote.reports.at(-1)?.keepInPanel).toBe(reported);
    }
  });

  it("reports the start of a very long task name, never half a character", () => {
    const { ports, app } = started();
    const id = app.tasks.newTaskId();
    const name = "😀".repeat(70_000);
    app.tasks.addTask({ id, name, estimatedPomodoros: 1, isCompleted: false, pomodoroCount: 0 });
    app.tasks.onSelectTask(id);
    expect(ports.remote.reports.at(-1)!.task).toBe("😀".repeat(1024));
  });

  it("writes the planned length with the extension to the history", async () => {
    const { ports, app } = started();
    app.counter.saveSettings({
      pomodoro: 1,
      shortBreak: 1,
      longBreak: 1,
      longBreakInterval: 4,
      autoStartPomodoros: false,
      autoStartBreaks: false,
    });
    ports.remote.send({ action: "extend", minutes: 2 });
    ports.remote.send({ action: "toggle" });
    ports.clock.advance(30_000);
    ports.remote.send({ action: "extend", minutes: 1 });
    ports.clock.advance(4 * 60_000);
    await settle();
    expect(app.counter.get().mode).toBe("Short Break");
    expect(ports.history.recorded).toMatchObject([
      { mode: "Pomodoro", plannedSeconds: 240, countedSeconds: 240, outcome: "finished" },
    ]);
  });
});
