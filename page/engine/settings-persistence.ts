// Keeps the timer lengths and the auto-start flags across restarts: the loader reads
// them at start and after every change of mode, the saver writes them whenever they
// change. Both respond last in a pass, the loader first.
import type { Runtime } from "../runtime/runtime-types";
import type { StoredValues } from "../runtime/stored-values";
import { isPlainObject, parseJson } from "../runtime/stored-values";
import type { CounterView, TimerSettings, Timers } from "./counter-types";
import { MAX_SETTING, MIN_SETTING } from "./counter-types";
import type { CounterAction } from "./counter-store";

export const SETTINGS_KEYS = ["timers", "autoStartPomodoros", "autoStartBreaks"] as const;
const TIMER_KEYS = ["Pomodoro", "Short Break", "Long Break", "LongBreakInterval"] as const;

/** The stored form: the four keys in this order, numbers, no white space. */
export function timersText(timers: Timers): string {
  return JSON.stringify({
    Pomodoro: timers.Pomodoro,
    "Short Break": timers["Short Break"],
    "Long Break": timers["Long Break"],
    LongBreakInterval: timers.LongBreakInterval,
  });
}

function lengthValue(value: unknown): number | undefined {
  // Older records may hold the numbers as decimal text ("5").
  const number =
    typeof value === "number"
      ? value
      : typeof value === "string" && /^\s*[+-]?\d+(\.\d+)?\s*$/.test(value)
        ? Number(value)
        : undefined;
  // Only what the settings dialog accepts: a fraction or zero would make a period that
  // never ends, and a value past MAX_SETTING would show as an invalid field that traps the dialog.
  return number !== undefined && Number.isInteger(number) && number >= MIN_SETTING && number <= MAX_SETTING
    ? number
    : undefined;
}

/** The stored "timers" text as a record, or undefined when it cannot be read as one. */
export function readTimers(text: string): Timers | undefined {
  const parsed = parseJson(text);
  if (!isPlainObject(parsed)) return undefined;
  const values = TIMER_KEYS.map((key) => lengthValue(parsed[key]));
  if (values.some((value) => value === undefined)) return undefined;
  const [pomodoro, shortBreak, longBreak, interval] = values as number[];
  return {
    Pomodoro: pomodoro!,
    "Short Break": shortBreak!,
    "Long Break": longBreak!,
    LongBreakInterval: interval!,
  };
}

export function readFlag(text: string): boolean | undefined {
  const parsed = parseJson(text);
  return typeof parsed === "boolean" ? parsed : undefined;
}

export interface SettingsReload {
  /**
   * Takes in what another window stored under the settings keys with the loader's
   * rules; call it inside a step. A running countdown keeps its time left, as with a
   * save from the dialog.
   */
  reload(): void;
}

export function installSettingsPersistence(
  runtime: Runtime<{ counter: CounterView }>,
  dispatch: (action: CounterAction) => void,
  stored: StoredValues,
): SettingsReload {
  // Set when the start-up load found stored values: the saver then leaves storage
  // alone until those values are applied, so the defaults never replace them.
  let holdFirstWrite = false;
  let loaderStarted = false;

  /** True when a complete set was found and its load dispatched. */
  function load(counter: CounterView, updateMinutes: boolean): boolean {
    const texts = SETTINGS_KEYS.map((key) => stored.read(key));
    const [storedTimers, storedPomodoros, storedBreaks] = texts;
    // Only a complete set is loaded; a missing key means the defaults stay.
    if (!storedTimers || !storedPomodoros || !storedBreaks) return false;

    // A key that cannot be read keeps the value in effect, and its text is backed up
    // before the next write replaces it; the readable keys still load, so one damaged
    // flag does not cost the user their period lengths.
    const timers = readTimers(storedTimers);
    const autoStartPomodoros = readFlag(storedPomodoros);
    const autoStartBreaks = readFlag(storedBreaks);
    [timers, autoStartPomodoros, autoStartBreaks].forEach((value, i) => {
      if (value === undefined) stored.markUnreadable(SETTINGS_KEYS[i]!, texts[i]!);
      else stored.markReadable(SETTINGS_KEYS[i]!);
    });

    const settings: TimerSettings = {
      // Always a new Timers, as from a read: the saver then writes (and backs up) at once.
      timers: timers ?? { ...counter.timers },
      autoStartPomodoros: autoStartPomodoros ?? counter.autoStartPomodoros,
      autoStartBreaks: autoStartBreaks ?? counter.autoStartBreaks,
    };
    dispatch({ type: "[Counter] - Load values from Localstorage", payload: settings });
    if (updateMinutes) dispatch({ type: "[Counter] - Update minutes", payload: counter.mode });
    return true;
  }

  runtime.observe("counterStore", {
    watch: ({ counter }) => [counter.mode],
    respond: ({ counter }) => {
      const atStart = !loaderStarted;
      loaderStarted = true;
      if (load(counter, true) && atStart) holdFirstWrite = true;
    },
  });

  runtime.observe("counterStore", {
    watch: ({ counter }) => [counter.timers, counter.autoStartPomodoros, counter.autoStartBreaks],
    respond: ({ counter }) => {
      if (holdFirstWrite) {
        holdFirstWrite = false;
        return;
      }
      stored.write("timers", timersText(counter.timers));
      stored.write("autoStartPomodoros", JSON.stringify(counter.autoStartPomodoros));
      stored.write("autoStartBreaks", JSON.stringify(counter.autoStartBreaks));
    },
  });

  return {
    reload: () => {
      const { counter } = runtime.snapshot();
      load(counter, !counter.isRunning);
    },
  };
}
