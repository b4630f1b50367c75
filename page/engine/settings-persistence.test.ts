import { describe, expect, it } from "vitest";

import { createApp } from "../app";
import { createFakePorts } from "../platform/fakes";
import { DEFAULT_SETTINGS } from "./settings-fixture";

const DEFAULT_TEXTS = {
  timers: '{"Pomodoro":25,"Short Break":5,"Long Break":15,"LongBreakInterval":4}',
  autoStartPomodoros: "false",
  autoStartBreaks: "false",
};

function start(stored: Record<string, string> = {}) {
  const ports = createFakePorts({ storage: stored });
  const app = createApp(ports);
  app.start();
  return { app, ports };
}

const settingsWrites = (writes: Array<[string, string]>) =>
  writes.filter(([key]) => !key.startsWith("tasks") && !key.startsWith("selectedTask"));

describe("settings persistence", () => {
  it("writes the defaults byte for byte on a first start", () => {
    const { app, ports } = start();
    expect(app.counter.get().formattedTime).toBe("25:00");
    expect(settingsWrites(ports.storage.writes)).toEqual(Object.entries(DEFAULT_TEXTS));
  });

  it("stores what the dialog saved, in key order, and restarts from it", () => {
    const { app, ports } = start();
    ports.storage.writes.length = 0;
    app.counter.saveSettings({
      pomodoro: 50,
      shortBreak: 10,
      longBreak: 15,
      longBreakInterval: 4,
      autoStartPomodoros: false,
      autoStartBreaks: true,
    });
    expect(settingsWrites(ports.storage.writes)).toEqual([
      ["timers", '{"Pomodoro":50,"Short Break":10,"Long Break":15,"LongBreakInterval":4}'],
      ["autoStartPomodoros", "false"],
      ["autoStartBreaks", "true"],
    ]);

    const again = start(ports.storage.dump());
    expect(again.app.counter.get()).toMatchObject({
      formattedTime: "50:00",
      timers: { Pomodoro: 50, "Short Break": 10, "Long Break": 15, LongBreakInterval: 4 },
      autoStartBreaks: true,
      autoStartPomodoros: false,
    });
  });

  it("never writes the defaults over stored settings at start: the first write is the loaded data", () => {
    const stored = {
      timers: '{"Pomodoro":50,"Short Break":5,"Long Break":15,"LongBreakInterval":4}',
      autoStartPomodoros: "true",
      autoStartBreaks: "false",
    };
    const { app, ports } = start(stored);
    expect(app.counter.get().formattedTime).toBe("50:00");
    expect(settingsWrites(ports.storage.writes)).toEqual(Object.entries(stored));
  });

  it("rewrites the same texts when the dialog is saved unchanged", () => {
    const { app, ports } = start();
    ports.storage.writes.length = 0;
    app.counter.saveSettings({ ...DEFAULT_SETTINGS });
    expect(settingsWrites(ports.storage.writes)).toEqual(Object.entries(DEFAULT_TEXTS));
    expect(app.counter.get().formattedTime).toBe("25:00");
  });

  it.each([
    ["one key is missing", { autoStartPomodoros: undefined }],
    ["one key holds the empty text", { autoStartBreaks: "" }],
  ])("loads nothing and stores the defaults when %s", (_name, change) => {
    const stored: Record<string, string> = {
      timers: '{"Pomodoro":50,"Short Break":5,"Long Break":15,"LongBreakInterval":4}',
      autoStartPomodoros: "true",
      autoStartBreaks: "true",
    };
    for (const [key, value] of Object.entries(change)) {
      if (value === undefined) delete stored[key];
      else stored[key] = value;
    }
    const { app, ports } = start(stored);
    expect(app.counter.get()).toMatchObject({ formattedTime: "25:00", autoStartBreaks: false });
    expect(ports.storage.dump()).toMatchObject(DEFAULT_TEXTS);
  });

  it("reads lengths stored as decimal text as numbers and writes them back as numbers", () => {
    const { app, ports } = start({
      timers: '{"Pomodoro":1,"Short Break":"2","Long Break":"3","LongBreakInterval":"1"}',
      autoStartPomodoros: "false",
      autoStartBreaks: "false",
    });
    expect(app.counter.get().timers).toEqual({
      Pomodoro: 1,
      "Short Break": 2,
      "Long Break": 3,
      LongBreakInterval: 1,
    });
    expect(ports.storage.getItem("timers")).toBe(
      '{"Pomodoro":1,"Short Break":2,"Long Break":3,"LongBreakInterval":1}',
    );
    // The interval of 1 makes every break a long one.
    app.counter.toggleRun();
    ports.clock.advance(60_000);
    expect(app.counter.get()).toMatchObject({ mode: "Long Break", formattedTime: "03:00" });
  });

  it("re-reads the stored settings on every change of mode", () => {
    const { app, ports } = start();
    ports.storage.seed({
      timers: '{"Pomodoro":25,"Short Break":7,"Long Break":15,"LongBreakInterval":4}',
    });
    app.counter.skip();
    expect(app.counter.get()).toMatchObject({ mode: "Short Break", formattedTime: "07:00" });
  });

  const LONGER = '{"Pomodoro":40,"Short Break":5,"Long Break":15,"LongBreakInterval":4}';
  it.each([
    ["timers", "not JSON", { timers: "{Pomodoro: 50" }],
    ["timers", "an array", { timers: "[25,5,15,4]" }],
    ["timers", "missing a key", { timers: '{"Pomodoro":50,"Short Break":5,"Long Break":15}' }],
    [
      "timers",
      "a length with a fraction",
      { timers: '{"Pomodoro":2.5,"Short Break":5,"Long Break":15,"LongBreakInterval":4}' },
    ],
    [
      "timers",
      "a length of zero",
      { timers: '{"Pomodoro":25,"Short Break":5,"Long Break":15,"LongBreakInterval":0}' },
    ],
    [
      "timers",
      "a length past the dialog's 90",
      { timers: '{"Pomodoro":91,"Short Break":5,"Long Break":15,"LongBreakInterval":4}' },
    ],
    [
      "timers",
      "a huge interval",
      { timers: '{"Pomodoro":25,"Short Break":5,"Long Break":15,"LongBreakInterval":1e300}' },
    ],
    [
      "timers",
      "a non-numeric text",
      { timers: '{"Pomodoro":"fifty","Short Break":5,"Long Break":15,"LongBreakInterval":4}' },
    ],
    [
      "timers",
      "a length of null",
      { timers: '{"Pomodoro":null,"Short Break":5,"Long Break":15,"LongBreakInterval":4}' },
    ],
    ["autoStartPomodoros", "a quoted flag", { autoStartPomodoros: '"true"' }],
    ["autoStartPomodoros", "a number for a flag", { autoStartPomodoros: "1" }],
    ["autoStartBreaks", "null for a flag", { autoStartBreaks: "null" }],
  ] as const)(
    "keeps the default for %s when it holds %s, loads the readable keys, and backs that text up",
    (key, _what, bad) => {
      // Everything else in the set is readable and differs from the defaults.
      const readable: Record<string, string> = {
        timers: LONGER,
        autoStartPomodoros: "true",
        autoStartBreaks: "true",
      };
      const stored: Record<string, string> = { ...readable, ...bad };
      const { app, ports } = start(stored);
      const expected = { ...readable, [key]: DEFAULT_TEXTS[key] };
      expect(app.counter.get()).toMatchObject({
        formattedTime: key === "timers" ? "25:00" : "40:00",
        autoStartPomodoros: expected.autoStartPomodoros === "true",
        autoStartBreaks: expected.autoStartBreaks === "true",
      });
      // The unreadable text is kept before the default is written over it; the readable
      // texts are written back unchanged.
      const writes = settingsWrites(ports.storage.writes);
      const backupKey = `${key}.unreadable-backup`;
      expect(writes.findIndex(([written]) => written === backupKey)).toBeLessThan(
        writes.findIndex(([written]) => written === key),
      );
      expect(ports.storage.dump()).toMatchObject({ ...expected, [backupKey]: stored[key] });
      expect(ports.log.warnings).toHaveLength(1);
      expect(String(ports.log.warnings[0]![0])).toContain(backupKey);

      // The page keeps counting.
      app.counter.toggleRun();
      ports.clock.advance(3000);
      expect(app.counter.get().formattedTime).toBe(key === "timers" ? "24:57" : "39:57");
    },
  );

  it("backs up an unreadable text found at a change of mode and keeps the value in effect", () => {
    const { app, ports } = start();
    app.counter.setAutoStartBreaks(true);
    ports.storage.seed({ autoStartBreaks: "maybe", timers: LONGER });
    app.counter.skip();
    expect(app.counter.get()).toMatchObject({
      mode: "Short Break",
      formattedTime: "05:00",
      autoStartBreaks: true,
    });
    expect(ports.storage.dump()).toMatchObject({
      timers: LONGER,
      autoStartBreaks: "true",
      "autoStartBreaks.unreadable-backup": "maybe",
    });
  });

  it("goes on counting when storage refuses writes, and logs it", () => {
    const ports = createFakePorts();
    ports.storage.failWrites = true;
    const app = createApp(ports);
    expect(() => app.start()).not.toThrow();
    app.counter.saveSettings({ ...DEFAULT_SETTINGS, pomodoro: 1 });
    app.counter.toggleRun();
    ports.clock.advance(60_000);
    expect(app.counter.get()).toMatchObject({ mode: "Short Break", pomodoroCount: 2 });
    expect(ports.log.errors.length).toBeGreaterThan(0);
  });
});

describe("settings kept in step with another window", () => {
  const SAVED = {
    pomodoro: 50,
    shortBreak: 10,
    longBreak: 20,
    longBreakInterval: 2,
    autoStartPomodoros: true,
    autoStartBreaks: false,
  };

  function twoWindows() {
    const one = start();
    const twoPorts = createFakePorts({ shareStorageWith: one.ports.storage });
    const two = createApp(twoPorts);
    two.start();
    one.ports.storage.deliver();
    return { one: one.app, two, ports: one.ports, storage: one.ports.storage };
  }

  it("follows settings saved elsewhere while stopped, without writing back and forth", () => {
    const { one, two, storage } = twoWindows();
    two.counter.saveSettings(SAVED);
    const notices = storage.deliver();
    expect(notices).toBeGreaterThan(0);
    expect(notices).toBeLessThanOrEqual(3);
    expect(one.counter.get()).toMatchObject({
      formattedTime: "50:00",
      timers: { Pomodoro: 50, "Short Break": 10, "Long Break": 20, LongBreakInterval: 2 },
      autoStartPomodoros: true,
      autoStartBreaks: false,
    });
    expect(storage.dump()).toMatchObject({
      timers: '{"Pomodoro":50,"Short Break":10,"Long Break":20,"LongBreakInterval":2}',
    });
  });

  it("keeps a running countdown's time left and takes the new lengths at the next period", () => {
    const { one, two, ports, storage } = twoWindows();
    one.counter.toggleRun();
    ports.clock.advance(1500);
    two.counter.saveSettings({ ...SAVED, pomodoro: 1 });
    storage.deliver();
    ports.clock.advance(1500);
    expect(one.counter.get()).toMatchObject({ isRunning: true, formattedTime: "24:57" });
    expect(one.counter.get().timers.Pomodoro).toBe(1);
    one.counter.toggleRun();
    one.counter.skip();
    expect(one.counter.get()).toMatchObject({ mode: "Short Break", formattedTime: "10:00" });
  });

  it("keeps its value for a flag written elsewhere that cannot be read, and backs the text up", () => {
    const { one, storage } = twoWindows();
    one.counter.setAutoStartBreaks(true);
    storage.deliver();
    storage.openAnother().setItem("autoStartBreaks", "maybe");
    storage.deliver();
    expect(one.counter.get().autoStartBreaks).toBe(true);
    expect(storage.dump()).toMatchObject({
      autoStartBreaks: "true",
      "autoStartBreaks.unreadable-backup": "maybe",
    });
  });
});
