import { describe, expect, it } from "vitest";

import { createApp } from "../app";
import { createFakePorts } from "../platform/fakes";
import type { CounterAction } from "./counter-store";
import { INITIAL_COUNTER, counterReducer, counterView, nextMode } from "./counter-store";
import type { CounterState, Mode } from "./counter-types";
import { DEFAULT_SETTINGS } from "./settings-fixture";

const paused: CounterState = {
  ...INITIAL_COUNTER,
  minutes: 12,
  seconds: 34,
  elapsedSeconds: 746,
  isRunning: true,
  pomodoroCount: 3,
  timers: { Pomodoro: 30, "Short Break": 5, "Long Break": 15, LongBreakInterval: 4 },
};

describe("counterReducer", () => {
  it.each<[string, CounterAction, Partial<CounterState>]>([
    [
      "change mode stops and shows the full new length",
      { type: "[Counter] - Change mode", payload: "Long Break" },
      { mode: "Long Break", minutes: 15, seconds: 0, elapsedSeconds: 0, isRunning: false },
    ],
    ["toggle run", { type: "[Counter] - Toggle run" }, { isRunning: false }],
    ["decrease minutes", { type: "[Counter] - Decrease minutes" }, { minutes: 11 }],
    ["decrease seconds", { type: "[Counter] - Decrease seconds" }, { seconds: 33 }],
    ["set seconds", { type: "[Counter] - Set seconds", payload: 59 }, { seconds: 59 }],
    ["add elapsed second", { type: "[Counter] - Add elapsed second" }, { elapsedSeconds: 747 }],
    ["add pomodoro count", { type: "[Counter] - Add pomodoro count" }, { pomodoroCount: 4 }],
    [
      "set pomodoro timer",
      { type: "[Counter] - Set Pomodoro timer", payload: 50 },
      { timers: { ...paused.timers, Pomodoro: 50 } },
    ],
    [
      "set short break timer",
      { type: "[Counter] - Set Short Break timer", payload: 10 },
      { timers: { ...paused.timers, "Short Break": 10 } },
    ],
    [
      "set long break timer",
      { type: "[Counter] - Set Long Break timer", payload: 20 },
      { timers: { ...paused.timers, "Long Break": 20 } },
    ],
    [
      "set long break interval",
      { type: "[Counter] - Set Long Break interval", payload: 2 },
      { timers: { ...paused.timers, LongBreakInterval: 2 } },
    ],
    [
      "load values replaces the three persisted fields only",
      {
        type: "[Counter] - Load values from Localstorage",
        payload: {
          timers: { Pomodoro: 50, "Short Break": 10, "Long Break": 15, LongBreakInterval: 4 },
          autoStartPomodoros: true,
          autoStartBreaks: true,
        },
      },
      {
        timers: { Pomodoro: 50, "Short Break": 10, "Long Break": 15, LongBreakInterval: 4 },
        autoStartPomodoros: true,
        autoStartBreaks: true,
      },
    ],
    [
      "set auto start pomodoros",
      { type: "[Counter] - Set Auto start Pomodoros", payload: true },
      { autoStartPomodoros: true },
    ],
    [
      "set auto start breaks",
      { type: "[Counter] - Set Auto start Breaks", payload: true },
      { autoStartBreaks: true },
    ],
    [
      "update minutes keeps seconds and elapsed seconds (12:34 becomes 30:34)",
      { type: "[Counter] - Update minutes", payload: "Pomodoro" },
      { minutes: 30 },
    ],
    ["set isRunning", { type: "[Counter] - Set isRunning", payload: false }, { isRunning: false }],
  ])("%s", (_name, action, changes) => {
    const frozen = structuredClone(paused);
    const next = counterReducer(paused, action);
    expect(next).toEqual({ ...paused, ...changes });
    // Never in place: the old record stays as it was.
    expect(next).not.toBe(paused);
    expect(paused).toEqual(frozen);
  });

  it("yields a new record even when nothing changes, and new timers for a setter", () => {
    const same = counterReducer(paused, { type: "[Counter] - Set isRunning", payload: true });
    expect(same).toEqual(paused);
    expect(same).not.toBe(paused);
    const timers = counterReducer(paused, { type: "[Counter] - Set Pomodoro timer", payload: 30 });
    expect(timers.timers).toEqual(paused.timers);
    expect(timers.timers).not.toBe(paused.timers);
  });

  it("returns the very same record for an unlisted action", () => {
    expect(counterReducer(paused, { type: "[Counter] - Reset" })).toBe(paused);
    expect(counterReducer(paused, { type: "[Task] - Toggle card" })).toBe(paused);
  });
});

describe("nextMode", () => {
  it.each<[Mode, number, number, Mode]>([
    ["Pomodoro", 1, 4, "Short Break"],
    ["Pomodoro", 3, 4, "Short Break"],
    ["Pomodoro", 4, 4, "Long Break"],
    ["Pomodoro", 5, 4, "Short Break"],
    ["Pomodoro", 7, 4, "Short Break"],
    ["Pomodoro", 8, 4, "Long Break"],
    ["Pomodoro", 1, 1, "Long Break"],
    ["Pomodoro", 2, 1, "Long Break"],
    ["Short Break", 4, 4, "Pomodoro"],
    ["Long Break", 5, 4, "Pomodoro"],
  ])("%s with count %i and interval %i gives %s", (mode, pomodoroCount, interval, expected) => {
    const timers = { ...INITIAL_COUNTER.timers, LongBreakInterval: interval };
    expect(nextMode({ mode, pomodoroCount, timers })).toBe(expected);
  });
});

describe("counterView", () => {
  it.each([
    [7, 5, "07", "05", "07:05", false],
    [25, 0, "25", "00", "25:00", false],
    [10, 9, "10", "09", "10:09", false],
    [0, 0, "00", "00", "00:00", true],
    [0, 1, "00", "01", "00:01", false],
  ])("%i min %i s", (minutes, seconds, fm, fs, time, finished) => {
    const view = counterView({ ...INITIAL_COUNTER, minutes, seconds });
    expect(view).toMatchObject({
      formattedMinutes: fm,
      formattedSeconds: fs,
      formattedTime: time,
      isFinished: finished,
    });
  });
});

describe("counter operations", () => {
  function started() {
    const ports = createFakePorts();
    const app = createApp(ports);
    app.start();
    return { app, ports };
  }

  it("skip while running is refused with the message box and changes nothing", () => {
    const { app, ports } = started();
    app.counter.toggleRun();
    ports.clock.advance(3000);
    const before = app.counter.get();
    app.counter.skip();
    expect(ports.messageBox.texts).toEqual(["Please stop the timer"]);
    expect(app.counter.get()).toBe(before);
    // The countdown goes on while the message is shown.
    ports.clock.advance(1000);
    expect(app.counter.get().formattedTime).toBe("24:56");
  });

  it("skip while stopped changes mode only: same count, full length, no sound of its own", () => {
    const { app, ports } = started();
    for (let i = 0; i < 3; i++) {
      app.counter.skip(); // to the break
      app.counter.skip(); // back to focus
    }
    // Pause a focus period at 24:58, then skip it.
    app.counter.toggleRun();
    ports.clock.advance(2000);
    app.counter.toggleRun();
    app.counter.skip();
    expect(app.counter.get()).toMatchObject({
      mode: "Short Break",
      formattedTime: "05:00",
      elapsedSeconds: 0,
      isRunning: false,
      pomodoroCount: 1,
    });
    expect(ports.messageBox.texts).toEqual([]);
  });

  it("skipping focus period 4 leads to a long break and focus period 4 again", () => {
    const { app } = started();
    app.counter.saveSettings({ ...DEFAULT_SETTINGS });
    app.runtime.step!(() => {
      for (let i = 0; i < 3; i++) app.counter.addPomodoroCount();
    });
    app.counter.skip();
    expect(app.counter.get()).toMatchObject({ mode: "Long Break", pomodoroCount: 4 });
    app.counter.skip();
    expect(app.counter.get()).toMatchObject({ mode: "Pomodoro", pomodoroCount: 4 });
  });

  it.each([
    ["stopped and not started: the new length at once", 0, false, "30:00"],
    ["paused mid-period: new minutes, same seconds", 86, true, "30:34"],
  ])("saveSettings while %s", (_name, ticks, pause, expected) => {
    const { app, ports } = started();
    if (ticks > 0) {
      app.counter.toggleRun();
      ports.clock.advance(ticks * 1000);
      if (pause) app.counter.toggleRun();
    }
    const published: string[] = [];
    app.runtime.subscribe(({ counter }) => published.push(counter.formattedTime));
    app.counter.saveSettings({
      pomodoro: 30,
      shortBreak: 10,
      longBreak: 20,
      longBreakInterval: 3,
      autoStartPomodoros: true,
      autoStartBreaks: false,
    });
    // One step, one publish.
    expect(published).toEqual([expected]);
    expect(app.counter.get()).toMatchObject({
      timers: { Pomodoro: 30, "Short Break": 10, "Long Break": 20, LongBreakInterval: 3 },
      autoStartPomodoros: true,
      autoStartBreaks: false,
      elapsedSeconds: ticks,
    });
  });

  it("saveSettings while running keeps the countdown; the next focus period uses the new length", () => {
    const { app, ports } = started();
    app.counter.toggleRun();
    ports.clock.advance(5000);
    app.counter.saveSettings({ ...DEFAULT_SETTINGS, pomodoro: 1 });
    expect(app.counter.get()).toMatchObject({ formattedTime: "24:55", isRunning: true });
    ports.clock.advance(1000);
    expect(app.counter.get().formattedTime).toBe("24:54");
    app.counter.toggleRun();
    app.counter.skip();
    app.counter.skip();
    expect(app.counter.get()).toMatchObject({ mode: "Pomodoro", formattedTime: "01:00" });
  });
});
