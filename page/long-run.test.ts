// A long day on the simulated clock: ten thousand one-minute periods back to back
// with auto-start, every cue and page observer attached and a task selected. What
// must hold after hours is that nothing piles up (timers, observers, listeners,
// clip sources, decodes) and that every period ends with exactly its cues.
import { describe, expect, it } from "vitest";

import { createApp } from "./app";
import { installCues } from "./cues/install";
import type { Mode, SettingsValues } from "./engine/counter-types";
import { createBrowserAudio } from "./platform/audio";
import { createFakePorts } from "./platform/fakes";
import { installPageObservers } from "./ui/frame/install";
import { pageLoading } from "./ui/frame/loading";

const PERIODS = 10_000;
const SETTINGS: SettingsValues = {
  pomodoro: 1,
  shortBreak: 1,
  longBreak: 1,
  longBreakInterval: 4,
  autoStartPomodoros: true,
  autoStartBreaks: true,
};
// 60 ticks, then the auto-start timer one second after 00:00.
const PERIOD_MS = 61_000;
const CYCLE: readonly Mode[] = [
  "Pomodoro",
  "Short Break",
  "Pomodoro",
  "Short Break",
  "Pomodoro",
  "Short Break",
  "Pomodoro",
  "Long Break",
];

/** Lets the clip players' promise chains run, as the page's event loop would. */
const settle = () => new Promise<void>((resolve) => setImmediate(resolve));

function startLongRun() {
  const fake = createFakePorts({ now: Date.UTC(2026, 0, 5, 8, 0, 0) });

  // The real clip adapter over a counting backend, so sources it leaves sounding are seen.
  const audio = {
    fetches: 0,
    decodes: 0,
    sources: 0,
    playing: 0,
    rendering: false,
    played: new Map<string, number>(),
  };
  const clips = createBrowserAudio({
    fetch: async (path) => {
      audio.fetches++;
      return new Response(path);
    },
    output: {
      decode: async (data) => {
        audio.decodes++;
        return new TextDecoder().decode(data);
      },
      seconds: (clip: string) => clip.length,
      start: (clip: string, _gain, ended) => {
        audio.sources++;
        audio.playing++;
        audio.played.set(clip, (audio.played.get(clip) ?? 0) + 1);
        void Promise.resolve().then(() => {
          audio.playing--;
          ended();
        });
      },
      resume: async () => void (audio.rendering = true),
      suspend: async () => void (audio.rendering = false),
    },
  });
  // The fake's recorder would keep every title; only the last one matters here.
  let titles = 0;
  const ports = {
    ...fake,
    audio: clips,
    document: { ...fake.document, setTitle: () => void titles++ },
  };

  const app = createApp(ports);
  installCues(app);
  installPageObservers(app);
  app.start();
  // No views render here; the loading overlay would end the loading state.
  pageLoading(app).finish();

  // Anything that registers observers or listeners from now on grows without bound.
  const registrations = { observers: 0, listeners: 0 };
  const { observe, subscribe } = app.runtime;
  app.runtime.observe = (...args) => {
    registrations.observers++;
    return observe(...args);
  };
  app.runtime.subscribe = (...args) => {
    registrations.listeners++;
    return subscribe(...args);
  };

  app.counter.saveSettings(SETTINGS);
  const id = app.tasks.newTaskId();
  app.tasks.addTask({
    id,
    name: "Thesis",
    estimatedPomodoros: 4,
    isCompleted: false,
    pomodoroCount: 0,
  });
  app.tasks.onSelectTask(id);
  return { app, ports, audio, registrations, taskId: id, titles: () => titles };
}

describe("a long run", () => {
  it("runs ten thousand periods with every cue and leaves nothing behind", async () => {
    const run = startLongRun();
    const { app, ports, audio } = run;

    app.counter.toggleRun();
    await settle();
    const pendingAtStart = ports.clock.pending();
    let maxPending = pendingAtStart;
    let maxPlaying = 0;

    for (let period = 1; period <= PERIODS; period++) {
      ports.clock.advance(PERIOD_MS);
      await settle();
      maxPending = Math.max(maxPending, ports.clock.pending());
      maxPlaying = Math.max(maxPlaying, audio.playing);

      // Exactly at the start of the next period: nothing missed, nothing drifted.
      const counter = app.counter.get();
      if (
        counter.mode !== CYCLE[period % CYCLE.length] ||
        !counter.isRunning ||
        counter.formattedTime !== "01:00"
      ) {
        expect.fail(
          `after period ${period}: ${counter.mode} ${counter.formattedTime} running=${counter.isRunning}`,
        );
      }
    }

    expect(ports.log.errors).toEqual([]);
    expect(ports.log.warnings).toEqual([]);
    expect(ports.messageBox.texts).toEqual([]);

    // No growth: the driver's one tick is all that is pending, as at the start.
    expect(pendingAtStart).toBe(1);
    expect(maxPending).toBe(1);
    expect(ports.clock.pending()).toBe(1);
    expect(run.registrations).toEqual({ observers: 0, listeners: 0 });
    // Each clip is fetched and decoded once; every source finished and the output rests.
    expect(audio.fetches).toBe(4);
    expect(audio.decodes).toBe(4);
    expect(audio.playing).toBe(0);
    expect(audio.rendering).toBe(false);
    expect(maxPlaying).toBeLessThanOrEqual(2);

    // Cues per kind match the periods: 5000 focus periods (one in four before a long
    // break), 3750 short and 1250 long breaks, plus the start of the next focus period.
    const bodies = new Map<string, number>();
    for (const { options } of ports.notifications.shown) {
      bodies.set(options.body, (bodies.get(options.body) ?? 0) + 1);
    }
    expect(Object.fromEntries(bodies)).toEqual({
      "Time for a short break!": (PERIODS / 8) * 3,
      "Time for a long break!": PERIODS / 8,
      "Time to focus!": (PERIODS / 8) * 3,
    });
    const plays = [...audio.played.values()].reduce((a, b) => a + b, 0);
    expect(plays).toBe(PERIODS * 2 + 1); // a start and an end clip per period, and the next start
    expect(audio.sources).toBe(plays);

    // Every period credited the selected task, and the store says so.
    const counter = app.counter.get();
    expect(counter.pomodoroCount).toBe(1 + PERIODS / 2);
    const task = app.tasks.get().tasks.find((t) => t.id === run.taskId);
    expect(task?.pomodoroCount).toBe(PERIODS);
    // The selection is a copy taken when the task was selected; credits go to the list.
    expect(app.tasks.get().selectedTask.pomodoroCount).toBe(0);
    expect(JSON.parse(ports.storage.getItem("tasks") ?? "[]")[0].pomodoroCount).toBe(PERIODS);
    expect(run.titles()).toBeGreaterThanOrEqual(PERIODS * 60);
  }, 120_000);
});
