// A stand-in for the app in the dialog's tests: the dialog reads the counter record,
// hands values to saveSettings and times held steppers on the clock.
import type { App } from "../../app-types";
import type { CounterView, SettingsValues } from "../../engine/counter-types";
import type { ClockPort } from "../../platform/ports";

export interface TestApp extends App {
  saved: SettingsValues[];
  clock: ClockPort & { advance(ms: number): void };
  setCounter(patch: Partial<CounterView>): void;
}

function simulatedClock() {
  let now = 0;
  let nextId = 1;
  const timers = new Map<number, { due: number; every?: number; fn: () => void }>();
  const add = (fn: () => void, ms: number, every?: number) => {
    const id = nextId++;
    timers.set(id, { due: now + ms, every, fn });
    return id;
  };
  return {
    now: () => now,
    setTimeout: (fn: () => void, ms: number) => add(fn, ms),
    setInterval: (fn: () => void, ms: number) => add(fn, ms, ms),
    clearTimeout: (id: number) => void timers.delete(id),
    clearInterval: (id: number) => void timers.delete(id),
    advance(ms: number) {
      const end = now + ms;
      for (;;) {
        const due = [...timers.entries()].filter(([, t]) => t.due <= end).sort((a, b) => a[1].due - b[1].due)[0];
        if (!due) break;
        const [id, timer] = due;
        now = timer.due;
        if (timer.every !== undefined) timer.due += timer.every;
        else timers.delete(id);
        timer.fn();
      }
      now = end;
    },
  };
}

export function makeTestApp(): TestApp {
  let counter = {
    autoStartBreaks: false,
    autoStartPomodoros: false,
    elapsedSeconds: 0,
    isRunning: false,
    minutes: 25,
    mode: "Pomodoro",
    pomodoroCount: 1,
    seconds: 0,
    timers: { Pomodoro: 25, "Short Break": 5, "Long Break": 15, LongBreakInterval: 4 },
  } as CounterView;
  const saved: SettingsValues[] = [];
  const clock = simulatedClock();
  const app = {
    saved,
    clock,
    ports: { clock },
    counter: {
      get: () => counter,
      saveSettings: (values: SettingsValues) => void saved.push(values),
    },
    setCounter(patch: Partial<CounterView>) {
      counter = { ...counter, ...patch };
    },
  };
  return app as unknown as TestApp;
}
