import { describe, expect, it } from "vitest";

import { createApp } from "../app";
import type { App } from "../app-types";
import { createFakePorts } from "../platform/fakes";
import type { FakePorts } from "../platform/fakes";
import { installNotificationCue } from "../cues/notification-cue";
import type { Task } from "../tasks/task-types";
import type { SettingsValues } from "./counter-types";
import { DEFAULT_SETTINGS } from "./settings-fixture";

function task(name: string, id = `id-${name}`): Task {
  return { id, name, estimatedPomodoros: 1, isCompleted: false, pomodoroCount: 0 };
}

/** A started app with one-minute periods. */
function oneMinuteApp(settings: Partial<SettingsValues> = {}): { app: App; ports: FakePorts } {
  const ports = createFakePorts();
  const app = createApp(ports);
  app.start();
  app.counter.saveSettings({
    ...DEFAULT_SETTINGS,
    pomodoro: 1,
    shortBreak: 1,
    longBreak: 1,
    ...settings,
  });
  return { app, ports };
}

describe("countdown", () => {
  it("runs a one-minute period tick by tick and ends it on the publish that shows 00:00", () => {
    const { app, ports } = oneMinuteApp();
    const shown: string[] = [];
    let atZero: unknown;
    app.runtime.subscribe(({ counter }) => {
      shown.push(counter.formattedTime);
      if (counter.isFinished) atZero = { ...counter };
    });
    app.counter.toggleRun();
    expect(shown).toEqual(["01:00"]);

    // The first tick comes one full second after the press.
    ports.clock.advance(999);
    expect(app.counter.get().formattedTime).toBe("01:00");
    ports.clock.advance(1);
    expect(app.counter.get()).toMatchObject({ minutes: 0, seconds: 59, elapsedSeconds: 1 });

    for (let tick = 2; tick <= 59; tick++) {
      ports.clock.advance(1000);
      expect(app.counter.get()).toMatchObject({ seconds: 60 - tick, elapsedSeconds: tick });
    }
    ports.clock.advance(1000);
    // 00:00 with 60 elapsed seconds was published, and ended on that publish.
    expect(shown.slice(1, 3)).toEqual(["00:59", "00:58"]);
    // The settings loader re-reads on the mode change: one more publish with the same values.
    expect(shown.slice(-4)).toEqual(["00:01", "00:00", "01:00", "01:00"]);
    expect(atZero).toMatchObject({ elapsedSeconds: 60, isRunning: true, mode: "Pomodoro" });
    expect(app.counter.get()).toMatchObject({
      mode: "Short Break",
      isRunning: false,
      pomodoroCount: 2,
    });
    // Stopped: no tick left behind, nothing more happens.
    ports.clock.advance(5000);
    expect(app.counter.get().formattedTime).toBe("01:00");
    expect(ports.clock.pending()).toBe(0);
  });

  it("drops the fraction of a second already waited when paused", () => {
    const { app, ports } = oneMinuteApp();
    app.counter.toggleRun();
    ports.clock.advance(1700);
    app.counter.toggleRun();
    expect(app.counter.get().formattedTime).toBe("00:59");
    ports.clock.advance(5000);
    app.counter.toggleRun();
    ports.clock.advance(999);
    expect(app.counter.get().formattedTime).toBe("00:59");
    ports.clock.advance(1);
    expect(app.counter.get().formattedTime).toBe("00:58");
  });

  it("a publish from elsewhere mid-second does not push the next tick back", () => {
    const { app, ports } = oneMinuteApp();
    app.tasks.addTask(task("A"));
    app.tasks.addTask(task("B"));
    app.counter.toggleRun();
    ports.clock.advance(1500);
    app.tasks.onSelectTask("id-B");
    app.tasks.updateTask({ ...task("A"), estimatedPomodoros: 3 });
    ports.clock.advance(499);
    expect(app.counter.get().formattedTime).toBe("00:59");
    ports.clock.advance(1);
    expect(app.counter.get().formattedTime).toBe("00:58");
  });
});

describe("tick schedule", () => {
  /**
   * A one-minute app whose timers fire `late(n)` ms after they are due (n counts the
   * timers set), and the clock time of every tick.
   */
  function lateApp(late: (n: number) => number) {
    const ports = createFakePorts();
    const inner = ports.clock;
    let set = 0;
    const clock = {
      ...inner,
      setTimeout: (fn: () => void, ms: number) => inner.setTimeout(fn, ms + late(set++)),
    };
    const app = createApp({ ...ports, clock });
    app.start();
    app.counter.saveSettings({ ...DEFAULT_SETTINGS, pomodoro: 1, shortBreak: 1, longBreak: 1 });
    const ticks: number[] = [];
    app.runtime.subscribe(({ counter }) => {
      if (counter.elapsedSeconds > ticks.length) ticks.push(inner.monotonic());
    });
    return { app, clock: inner, ticks };
  }

  it("late timers do not add up: a minute ends one lateness after 60 s, not sixty", () => {
    const { app, clock, ticks } = lateApp(() => 4);
    app.counter.toggleRun();
    clock.advance(60_003);
    expect(app.counter.get()).toMatchObject({ mode: "Pomodoro", formattedTime: "00:01" });
    clock.advance(1);
    expect(app.counter.get()).toMatchObject({ mode: "Short Break", isRunning: false });
    expect(ticks.slice(0, 3)).toEqual([1004, 2004, 3004]);
  });

  it.each<[string, number, number[]]>([
    // The first tick stalls 700 ms (a media player set up on the page's thread).
    ["a stall under a second is made up, never two ticks within 500 ms", 700, [1700, 2200, 3000, 4000, 5000]],
    ["a stall of a second is made up over the next two ticks", 1000, [2000, 2500, 3000, 4000, 5000]],
    // A suspended machine: the countdown goes on from where it stood, no burst.
    ["a longer stall counts at most one second of it", 5000, [6000, 6500, 7000, 8000, 9000]],
  ])("%s", (_name, stall, expected) => {
    const { app, clock, ticks } = lateApp((n) => (n === 0 ? stall : 0));
    app.counter.toggleRun();
    clock.advance(expected.at(-1)!);
    expect(ticks).toEqual(expected);
  });

  it("a clock that goes back still ticks within a second", () => {
    const { app, ports } = oneMinuteApp();
    app.counter.toggleRun();
    ports.clock.advance(1500);
    ports.clock.set(ports.clock.wallTime() - 3_600_000);
    app.tasks.addTask(task("A"));
    ports.clock.advance(1000);
    expect(app.counter.get().formattedTime).toBe("00:58");
    ports.clock.advance(1000);
    expect(app.counter.get().formattedTime).toBe("00:57");
  });

  it("a resumed run keeps its grid across other publishes, and pause leaves no tick behind", () => {
    const { app, ports } = oneMinuteApp();
    app.counter.toggleRun();
    ports.clock.advance(2300);
    app.counter.toggleRun();
    expect(ports.clock.pending()).toBe(0);
    ports.clock.advance(10_000);
    app.counter.toggleRun();
    // Two publishes within the first second after resuming.
    ports.clock.advance(400);
    app.tasks.addTask(task("A"));
    ports.clock.advance(500);
    app.tasks.addTask(task("B"));
    ports.clock.advance(99);
    expect(app.counter.get().formattedTime).toBe("00:58");
    ports.clock.advance(1);
    expect(app.counter.get().formattedTime).toBe("00:57");
  });
});

describe("end of a period", () => {
  /** What each observer saw on each publish, as one line per response. */
  function record(app: App): string[] {
    const log: string[] = [];
    app.runtime.observe("notificationCue", {
      watch: ({ counter }) => [counter.isFinished, counter.mode],
      respond: ({ counter }) => {
        if (counter.isFinished) log.push(`cue: ${counter.mode} ended, count ${counter.pomodoroCount}`);
      },
    });
    app.runtime.observe("page", {
      respond: ({ counter, tasks }) => {
        const credits = tasks.tasks.map((t) => t.pomodoroCount).join(",");
        log.push(
          `page: ${counter.mode} ${counter.formattedTime} ${counter.isRunning ? "running" : "stopped"}` +
            ` #${counter.pomodoroCount} credits ${credits}`,
        );
      },
    });
    log.length = 0;
    return log;
  }

  it("announces the mode that ended, then shows the next mode stopped, counted and credited once", () => {
    const { app, ports } = oneMinuteApp();
    app.tasks.addTask(task("A"));
    app.runtime.step!(() => {
      for (let i = 0; i < 3; i++) app.counter.addPomodoroCount();
    });
    app.counter.toggleRun();
    ports.clock.advance(59_000);
    const log = record(app);
    ports.clock.advance(1000);
    expect(log).toEqual([
      "cue: Pomodoro ended, count 4",
      "page: Pomodoro 00:00 running #4 credits 0",
      "page: Long Break 01:00 stopped #5 credits 1",
      // The settings loader re-reads on the mode change: one more publish, same values.
      "page: Long Break 01:00 stopped #5 credits 1",
    ]);
    ports.clock.advance(10_000);
    expect(log).toHaveLength(4);
  });

  it.each([
    ["a short break credits the selected task", "Short Break", "A", 1],
    ["nothing is credited with no current task", "Pomodoro", "", 0],
  ])("%s", (_name, _mode, selectedName, credits) => {
    const { app, ports } = oneMinuteApp();
    app.tasks.addTask(task("A"));
    if (selectedName === "") app.tasks.onSelectTask("");
    app.counter.skip();
    app.counter.toggleRun();
    ports.clock.advance(60_000);
    expect(app.counter.get()).toMatchObject({ mode: "Pomodoro", pomodoroCount: 1 });
    expect(app.tasks.get().tasks[0]!.pomodoroCount).toBe(credits);
  });

  it("auto-starts the next period one second after zero with its start, first tick a second later", () => {
    const { app, ports } = oneMinuteApp({ autoStartBreaks: true, longBreakInterval: 1 });
    app.counter.toggleRun();
    ports.clock.advance(60_000);
    expect(app.counter.get()).toMatchObject({ mode: "Long Break", isRunning: false });
    ports.clock.advance(999);
    expect(app.counter.get().isRunning).toBe(false);
    ports.clock.advance(1);
    expect(app.counter.get()).toMatchObject({
      mode: "Long Break",
      isRunning: true,
      formattedTime: "01:00",
    });
    ports.clock.advance(1000);
    expect(app.counter.get().formattedTime).toBe("00:59");
  });

  it("with both flags off every period ends stopped until play is pressed", () => {
    const { app, ports } = oneMinuteApp();
    app.counter.toggleRun();
    ports.clock.advance(60_000);
    ports.clock.advance(10_000);
    expect(app.counter.get()).toMatchObject({ mode: "Short Break", isRunning: false });
    app.counter.toggleRun();
    ports.clock.advance(60_000);
    ports.clock.advance(10_000);
    expect(app.counter.get()).toMatchObject({
      mode: "Pomodoro",
      isRunning: false,
      pomodoroCount: 2,
    });
  });

  it.each<[string, (app: App) => void, string]>([
    ["play and pause", (app) => (app.counter.toggleRun(), app.counter.toggleRun()), "Short Break"],
    ["play alone", (app) => app.counter.toggleRun(), "Short Break"],
    ["skip", (app) => app.counter.skip(), "Pomodoro"],
  ])("the one-shot auto-start still starts the period after %s within that second", (_n, act, mode) => {
    const { app, ports } = oneMinuteApp({ autoStartBreaks: true });
    app.counter.toggleRun();
    ports.clock.advance(60_000);
    ports.clock.advance(400);
    act(app);
    ports.clock.advance(600);
    expect(app.counter.get()).toMatchObject({ mode, isRunning: true });
  });

  it("a break that ends starts the focus period only with its own flag", () => {
    const { app, ports } = oneMinuteApp({ autoStartBreaks: false, autoStartPomodoros: true });
    app.counter.toggleRun();
    ports.clock.advance(60_000 + 1000);
    expect(app.counter.get()).toMatchObject({ mode: "Short Break", isRunning: false });
    app.counter.toggleRun();
    ports.clock.advance(60_000 + 1000);
    expect(app.counter.get()).toMatchObject({
      mode: "Pomodoro",
      isRunning: true,
      pomodoroCount: 2,
    });
  });
});

// What the timer does across a suspend: it counts on from where it stood, making up at
// most one second, whether the monotonic clock stood still through the sleep (sleep)
// or counted through it, with every timer overdue at once on waking (freeze).
describe("across a suspend", () => {
  const HOUR = 3_600_000;

  /** One-minute periods with auto-start, the cues and a current task; records each tick. */
  function suspendApp() {
    const { app, ports } = oneMinuteApp({ autoStartBreaks: true, autoStartPomodoros: true });
    ports.notifications.currentPermission = "granted";
    installNotificationCue(app);
    app.tasks.addTask(task("Essay"));
    const ticks: number[] = [];
    app.runtime.subscribe(({ counter }) => {
      if (counter.isRunning && counter.elapsedSeconds > 0) ticks.push(ports.clock.monotonic());
    });
    return { app, ports, ticks };
  }

  /** Ticks closer than 500 ms to the one before: a burst. */
  const bursts = (ticks: number[]) => ticks.filter((at, i) => i > 0 && at - ticks[i - 1]! < 500);

  it.each([
    // The clock stood still: the second under way simply goes on.
    ["sleep", "00:50", "00:45"],
    // The overdue tick comes at once, and one second of the hour is counted.
    ["freeze", "00:49", "00:43"],
  ] as const)("mid-period (%s): counts on from where it stood", (how, onWaking, fiveSecondsLater) => {
    const { app, ports, ticks } = suspendApp();
    app.counter.toggleRun();
    ports.clock.advance(10_400);
    expect(app.counter.get().formattedTime).toBe("00:50");
    ports.clock[how](HOUR);
    ports.clock.advance(0);
    expect(app.counter.get().formattedTime).toBe(onWaking);
    ports.clock.advance(5000);
    expect(app.counter.get().formattedTime).toBe(fiveSecondsLater);
    expect(bursts(ticks)).toEqual([]);
  });

  it.each(["sleep", "freeze"] as const)(
    "in the last second (%s): one period end, one notification, one credit",
    (how) => {
      const { app, ports } = suspendApp();
      app.counter.toggleRun();
      ports.clock.advance(59_500);
      expect(app.counter.get().formattedTime).toBe("00:01");
      ports.clock[how](HOUR);
      ports.clock.advance(1000);
      expect(app.counter.get()).toMatchObject({ mode: "Short Break", pomodoroCount: 2 });
      ports.clock.advance(10_000);
      expect(app.counter.get()).toMatchObject({ mode: "Short Break", isRunning: true });
      expect(ports.notifications.shown.map((n) => n.options.body)).toEqual(["Time for a short break!"]);
      expect(app.tasks.get().tasks[0]!.pomodoroCount).toBe(1);
    },
  );

  it.each(["sleep", "freeze"] as const)(
    "in the auto-start wait (%s): the next period starts once, on its own grid",
    (how) => {
      const { app, ports, ticks } = suspendApp();
      app.counter.toggleRun();
      ports.clock.advance(60_000);
      expect(app.counter.get()).toMatchObject({ mode: "Short Break", isRunning: false });
      ports.clock.advance(400);
      ports.clock[how](HOUR);
      ports.clock.advance(0);
      const startedAt = ports.clock.monotonic();
      ports.clock.advance(1000);
      expect(app.counter.get()).toMatchObject({ mode: "Short Break", isRunning: true });
      ports.clock.advance(5000);
      // Started once: six seconds of the break counted since it started, no more.
      const since = ticks.filter((at) => at > startedAt);
      expect(since.length).toBeGreaterThanOrEqual(5);
      expect(since.length).toBeLessThanOrEqual(6);
      expect(bursts(ticks)).toEqual([]);
      expect(ports.notifications.shown).toHaveLength(1);
      expect(app.tasks.get().tasks[0]!.pomodoroCount).toBe(1);
    },
  );
});

describe("while the page is hidden", () => {
  /** One-minute periods (or `minutes`), started; counts the publishes of the counter. */
  function hiddenRun(minutes = 1) {
    const { app, ports } = oneMinuteApp({ pomodoro: minutes });
    ports.notifications.currentPermission = "granted";
    installNotificationCue(app);
    let publishes = 0;
    app.runtime.observe("page", { watch: ({ counter }) => [counter], respond: () => void publishes++ });
    app.counter.toggleRun();
    return { app, ports, publishes: () => publishes };
  }
  const endedAt = (ports: FakePorts) => ports.notifications.shown.map((n) => n.options.body);

  it("wakes once a minute and ends the period on its second, credited and announced", () => {
    const { app, ports, publishes } = hiddenRun(25);
    app.tasks.addTask(task("Essay"));
    ports.clock.advance(10_400);
    ports.document.setVisible(false);
    const before = publishes();
    ports.clock.advance(25 * 60_000 - 10_400 - 1);
    expect(app.counter.get().mode).toBe("Pomodoro");
    // 24 wakes of a minute each and the period's last one, not 1490 ticks.
    expect(publishes() - before).toBeLessThanOrEqual(26);
    expect(ports.clock.pending()).toBeLessThanOrEqual(2);
    ports.clock.advance(1);
    expect(app.counter.get()).toMatchObject({ mode: "Short Break", pomodoroCount: 2 });
    expect(endedAt(ports)).toEqual(["Time for a short break!"]);
    expect(app.tasks.get().tasks[0]!.pomodoroCount).toBe(1);
  });

  it("shown again, shows the time at once in one publish and ticks on the same grid", () => {
    const { app, ports, publishes } = hiddenRun();
    ports.clock.advance(5_300);
    ports.document.setVisible(false);
    ports.clock.advance(20_000);
    const before = publishes();
    ports.document.setVisible(true);
    expect(publishes() - before).toBe(1);
    expect(app.counter.get()).toMatchObject({ formattedTime: "00:35", elapsedSeconds: 25 });
    // The next second of the grid (26 s after the press) is 700 ms away.
    ports.clock.advance(699);
    expect(app.counter.get().formattedTime).toBe("00:35");
    ports.clock.advance(1);
    expect(app.counter.get().formattedTime).toBe("00:34");
    ports.clock.advance(34_000);
    expect(endedAt(ports)).toEqual(["Time for a short break!"]);
  });

  it("an auto-started break runs its minute hidden and ends on time", () => {
    const { app, ports } = oneMinuteApp({ autoStartBreaks: true });
    ports.notifications.currentPermission = "granted";
    installNotificationCue(app);
    app.counter.toggleRun();
    ports.clock.advance(60_000);
    ports.document.setVisible(false);
    // The break starts a second after the end and lasts a minute.
    ports.clock.advance(61_000 - 1);
    expect(endedAt(ports)).toEqual(["Time for a short break!"]);
    ports.clock.advance(1);
    expect(endedAt(ports)).toEqual(["Time for a short break!", "Time to focus!"]);
  });

  it.each([
    // The clock stood still: the second under way simply goes on.
    ["sleep", "24:50"],
    // The wake came an hour late: the minute it waited for counts, and one second of
    // the hour, as when shown.
    ["freeze", "23:49"],
  ] as const)("across a suspend (%s) counts on from where it stood", (how, onWaking) => {
    const { app, ports } = hiddenRun(25);
    ports.clock.advance(10_400);
    ports.document.setVisible(false);
    ports.clock[how](3_600_000);
    ports.clock.advance(0);
    ports.document.setVisible(true);
    expect(app.counter.get().formattedTime).toBe(onWaking);
    ports.clock.advance(5000);
    expect(app.counter.get().mode).toBe("Pomodoro");
    expect(endedAt(ports)).toEqual([]);
  });
});
