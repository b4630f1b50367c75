import { describe, expect, it, vi } from "vitest";

import { createApp } from "../app";
import type { App } from "../app-types";
import type { Mode, SettingsValues } from "../engine/counter-types";
import { createFakePorts, type FakePorts } from "../platform/fakes";
import { installCues } from "./install";
import { SOUND_PREFERENCES_KEY } from "./sound-preferences";

const ONE_MINUTE: SettingsValues = {
  pomodoro: 1,
  shortBreak: 1,
  longBreak: 1,
  longBreakInterval: 4,
  autoStartPomodoros: false,
  autoStartBreaks: false,
};

/** A started page with the cues installed as main.tsx does, and one-minute periods. */
function startPage(
  settings: Partial<SettingsValues> = {},
  prepare: (ports: FakePorts) => void = () => undefined,
): { app: App; ports: FakePorts } {
  const ports = createFakePorts();
  prepare(ports);
  const app = createApp(ports);
  installCues(app);
  app.start();
  app.counter.saveSettings({ ...ONE_MINUTE, ...settings });
  return { app, ports };
}

/** Plays the current period to 00:00 and lets the end-of-period pass run. */
function runOut({ app, ports }: { app: App; ports: FakePorts }): void {
  app.counter.toggleRun();
  ports.clock.advance(60_000);
}

/** Moves the page to `mode` (count `count`) without running out a period. */
function reach({ app }: { app: App }, mode: Mode, count: number): void {
  for (let n = 1; n < count; n++) app.counter.addPomodoroCount();
  for (let guard = 0; app.counter.get().mode !== mode && guard < 3; guard++) app.counter.skip();
  expect(app.counter.get()).toMatchObject({ mode, pomodoroCount: count });
}

describe("cues at the end of a period", () => {
  it.each([
    {
      ended: "Pomodoro",
      count: 4,
      interval: 4,
      body: "Time for a long break!",
      next: "Long Break",
    },
    {
      ended: "Pomodoro",
      count: 5,
      interval: 4,
      body: "Time for a short break!",
      next: "Short Break",
    },
    {
      ended: "Pomodoro",
      count: 1,
      interval: 1,
      body: "Time for a long break!",
      next: "Long Break",
    },
    {
      ended: "Pomodoro",
      count: 2,
      interval: 1,
      body: "Time for a long break!",
      next: "Long Break",
    },
    { ended: "Short Break", count: 1, interval: 4, body: "Time to focus!", next: "Pomodoro" },
    { ended: "Long Break", count: 1, interval: 1, body: null, next: "Pomodoro" },
  ] as const)(
    "$ended number $count with interval $interval: $body",
    ({ ended, count, interval, body, next }) => {
      const page = startPage({ longBreakInterval: interval });
      reach(page, ended, count);
      const { ports } = page;

      runOut(page);

      // Auto-start is off: the notification offers to start the period that now waits,
      // and after focus to lengthen the break.
      const buttons = next === "Pomodoro" ? ["start-focus"] : ["start-break", "extend-break"];
      expect(ports.notifications.shown).toEqual(
        body === null
          ? []
          : [{ title: "Fokusari", options: { body, icon: "/favicon-focus-128x128.png", buttons } }],
      );
      // The end clip sounds for every mode, long breaks included, once.
      expect(ports.audio.played.filter((p) => p === "/sounds/end.mp3")).toHaveLength(1);
      // The text named the break that the mode change then chose.
      expect(page.app.counter.get()).toMatchObject({ mode: next, isRunning: false });
    },
  );

  it.each([
    { ended: "Pomodoro", settings: { autoStartBreaks: true }, buttons: ["skip-break"] },
    {
      ended: "Pomodoro",
      settings: { autoStartPomodoros: true },
      buttons: ["start-break", "extend-break"],
    },
    { ended: "Short Break", settings: { autoStartPomodoros: true }, buttons: undefined },
    { ended: "Short Break", settings: { autoStartBreaks: true }, buttons: ["start-focus"] },
  ] as const)("a $ended ending with $settings offers $buttons", ({ ended, settings, buttons }) => {
    const page = startPage(settings);
    reach(page, ended, 1);
    runOut(page);
    const shown = page.ports.notifications.shown;
    expect(shown).toHaveLength(1);
    // A focus period that starts by itself gets no button at all, not an empty list.
    expect("buttons" in shown[0]!.options).toBe(buttons !== undefined);
    expect(shown[0]!.options.buttons).toEqual(buttons);
  });

  it("responds in the pass that shows 00:00, before the period is switched", () => {
    const page = startPage();
    const seen: string[] = [];
    const { notifications, audio } = page.ports;
    const show = notifications.show;
    notifications.show = (title, options) => {
      const { mode, pomodoroCount, formattedTime } = page.app.runtime.snapshot().counter;
      seen.push(`notify ${mode} #${pomodoroCount} ${formattedTime}`);
      show(title, options);
    };
    const load = audio.load;
    audio.load = (path) => {
      const player = load(path);
      return {
        play: () => {
          const { mode, formattedTime } = page.app.runtime.snapshot().counter;
          seen.push(`play ${path} ${mode} ${formattedTime}`);
          return player.play();
        },
        seconds: player.seconds,
      };
    };

    runOut(page);

    expect(seen).toEqual([
      "play /sounds/start.m4a Pomodoro 01:00",
      "notify Pomodoro #1 00:00",
      "play /sounds/end.mp3 Pomodoro 00:00",
    ]);
  });

  it("with auto-start, plays the break's start clip one second after the end clip", () => {
    const page = startPage({ autoStartBreaks: true });
    const { ports } = page;

    runOut(page);
    expect(ports.audio.played).toEqual(["/sounds/start.m4a", "/sounds/end.mp3"]);
    ports.clock.advance(999);
    expect(ports.audio.played).toHaveLength(2);
    ports.clock.advance(1);
    expect(ports.audio.played).toEqual([
      "/sounds/start.m4a",
      "/sounds/end.mp3",
      "/sounds/short_break_start.m4a",
    ]);
    expect(ports.notifications.shown).toHaveLength(1);
  });

  it("announces nothing while permission is still open, and survives a failing interface", () => {
    const open = startPage({}, (ports) => (ports.notifications.answer = "default"));
    runOut(open);
    expect(open.ports.notifications.shown).toEqual([]);
    expect(open.app.counter.get().mode).toBe("Short Break");

    const broken = startPage();
    broken.ports.notifications.show = () => {
      throw new TypeError("no notification service");
    };
    broken.ports.audio.failPlay = true;
    runOut(broken);
    expect(broken.ports.log.errors).toEqual([[new TypeError("no notification service")]]);
    // The failed clips are not reported, and the timer went on as usual.
    expect(broken.app.counter.get()).toMatchObject({ mode: "Short Break", pomodoroCount: 2 });
  });

  it("raises nothing and plays nothing when a period is skipped", () => {
    const page = startPage();
    for (let n = 0; n < 3; n++) page.app.counter.skip();
    expect(page.app.counter.get().mode).toBe("Short Break");
    expect(page.ports.notifications.shown).toEqual([]);
    expect(page.ports.audio.played).toEqual([]);
  });
});

describe("permission requests", () => {
  it("asks at start and on every start or resume, never on pause", () => {
    const { app, ports } = startPage({ autoStartBreaks: true }, (p) => {
      p.notifications.answer = "default";
    });
    expect(ports.notifications.requests).toBe(1);

    app.counter.toggleRun();
    expect(ports.notifications.requests).toBe(2);
    app.counter.toggleRun();
    expect(ports.notifications.requests).toBe(2);
    app.counter.toggleRun();
    expect(ports.notifications.requests).toBe(3);

    // The period runs out; auto-start starts the break one second later.
    ports.clock.advance(60_000);
    expect(ports.notifications.requests).toBe(3);
    ports.clock.advance(1000);
    expect(app.counter.get()).toMatchObject({ mode: "Short Break", isRunning: true });
    expect(ports.notifications.requests).toBe(4);
  });

  it.each([
    { case: "denied", prepare: (p: FakePorts) => (p.notifications.currentPermission = "denied") },
    { case: "missing", prepare: (p: FakePorts) => (p.notifications.available = false) },
  ])("never asks or announces when the interface is $case", ({ prepare }) => {
    const page = startPage({}, prepare);
    runOut(page);
    expect(page.ports.notifications.requests).toBe(0);
    expect(page.ports.notifications.shown).toEqual([]);
    expect(page.ports.audio.played).toEqual(["/sounds/start.m4a", "/sounds/end.mp3"]);
  });
});

describe("start clips", () => {
  it.each([
    { mode: "Pomodoro", interval: 4, clip: "/sounds/start.m4a" },
    { mode: "Short Break", interval: 4, clip: "/sounds/short_break_start.m4a" },
    { mode: "Long Break", interval: 1, clip: "/sounds/long_break_start.m4a" },
  ] as const)("$mode plays $clip on play and on every resume", ({ mode, interval, clip }) => {
    const page = startPage({ longBreakInterval: interval });
    reach(page, mode, 1);
    const { app, ports } = page;

    app.counter.toggleRun();
    ports.clock.advance(3000);
    app.counter.toggleRun(); // pause: silent
    expect(ports.audio.played).toEqual([clip]);
    app.counter.toggleRun();
    expect(ports.audio.played).toEqual([clip, clip]);
    // Every response gets fresh players, one per start clip and one for the end clip.
    expect(ports.audio.loaded.slice(-3).sort()).toEqual([
      "/sounds/long_break_start.m4a",
      "/sounds/short_break_start.m4a",
      "/sounds/start.m4a",
    ]);
  });
});

describe("chosen sounds", () => {
  const stored = (preferences: unknown) => (ports: FakePorts) =>
    ports.storage.setItem(SOUND_PREFERENCES_KEY, JSON.stringify(preferences));

  it.each([
    {
      case: "nothing stored: each cue's own clip at full level",
      preferences: null,
      plays: [
        ["/sounds/start.m4a", 1],
        ["/sounds/end.mp3", 1],
      ],
    },
    {
      case: "another built-in at half volume, the end clip untouched",
      preferences: { cues: { focusStart: { sound: "bell", volume: 50 } } },
      plays: [
        ["/sounds/bell.mp3", 0.5],
        ["/sounds/end.mp3", 1],
      ],
    },
    {
      case: "none and 0 % play nothing",
      preferences: {
        cues: { focusStart: { sound: "none", volume: 100 }, periodEnd: { sound: "own", volume: 0 } },
      },
      plays: [],
    },
    { case: "muted: every cue is silent", preferences: { muted: true }, plays: [] },
    {
      case: "unreadable values fall back to the defaults field by field",
      preferences: {
        muted: "yes",
        cues: { focusStart: { sound: "../../etc/passwd", volume: 400 }, periodEnd: 7 },
      },
      plays: [
        ["/sounds/start.m4a", 1],
        ["/sounds/end.mp3", 1],
      ],
    },
    {
      case: "an own file plays its copy; one named by a path is the cue's own clip",
      preferences: {
        cues: {
          focusStart: { sound: "file", volume: 40, file: "own-0123456789abcdef.ogg" },
          periodEnd: { sound: "file", volume: 100, file: "../history.sqlite3" },
        },
      },
      plays: [
        ["/own-sounds/own-0123456789abcdef.ogg", 0.4],
        ["/sounds/end.mp3", 1],
      ],
    },
  ])("$case", ({ preferences, plays }) => {
    const page = startPage({}, preferences === null ? undefined : stored(preferences));
    runOut(page);
    expect(page.ports.audio.played.map((path, i) => [path, page.ports.audio.gains[i]])).toEqual(plays);
  });

  it("an own file that does not play sounds the built-in clip, and the reason is kept once", async () => {
    const own = "/own-sounds/own-0123456789abcdef.wav";
    const page = startPage(
      {},
      stored({ cues: { periodEnd: { sound: "file", volume: 50, file: own.slice(12) } } }),
    );
    const { audio, storage } = page.ports;
    const load = audio.load;
    audio.load = (path) => {
      const player = load(path);
      return path === own ? { ...player, play: () => Promise.reject(new Error(`${own}: HTTP 404`)) } : player;
    };
    runOut(page);
    await vi.waitFor(() => expect(audio.played).toContain("/sounds/end.mp3"));
    expect(audio.gains.at(-1)).toBe(0.5);
    expect(JSON.parse(storage.getItem("ownSoundNotices")!)).toEqual({
      periodEnd: "The chosen file is no longer there; the standard sound played instead.",
    });
    storage.setItem("ownSoundNotices", "{}");
    runOut(page);
    await vi.waitFor(() => expect(audio.played.filter((path) => path === "/sounds/end.mp3")).toHaveLength(2));
    expect(storage.getItem("ownSoundNotices")).toBe("{}");
  });

  it("a choice made while the page runs applies at the next edge", () => {
    const page = startPage();
    stored({ cues: { periodEnd: { sound: "woodBlock", volume: 30 } } })(page.ports);
    runOut(page);
    expect(page.ports.audio.played.at(-1)).toBe("/sounds/wood_block.mp3");
    expect(page.ports.audio.gains.at(-1)).toBe(0.3);
  });
});
