// The Counter store: the timer record, its actions, the pure reducer and the
// operations that dispatch them.
import type { ClockPort, MessageBoxPort } from "../platform/ports";
import type { AnyAction } from "../runtime/runtime-types";
import type {
  CounterOperations,
  CounterState,
  CounterView,
  Mode,
  TimerSettings,
  Timers,
} from "./counter-types";
import { t } from "../runtime/messages";

export const DEFAULT_TIMERS: Readonly<Timers> = Object.freeze({
  Pomodoro: 25,
  "Short Break": 5,
  "Long Break": 15,
  LongBreakInterval: 4,
});

export const INITIAL_COUNTER: Readonly<CounterState> = Object.freeze({
  autoStartBreaks: false,
  autoStartPomodoros: false,
  elapsedSeconds: 0,
  isRunning: false,
  minutes: 25,
  mode: "Pomodoro",
  pomodoroCount: 1,
  seconds: 0,
  timers: DEFAULT_TIMERS,
  extendedMinutes: 0,
});

export const MIN_EXTEND_MINUTES = 1;
export const MAX_EXTEND_MINUTES = 60;
/** The display has room for three digits of minutes. */
export const MAX_EXTENDED_MINUTES_LEFT = 999;

/** The refusal shown when the settings are saved while the timer runs. */
export const stopTimerMessage = () => t("Please stop the timer");
export const AUTO_START_DELAY_MS = 1000;

export type CounterAction =
  | { type: "[Counter] - Change mode"; payload: Mode }
  | { type: "[Counter] - Toggle run" }
  | { type: "[Counter] - Decrease minutes" }
  | { type: "[Counter] - Decrease seconds" }
  | { type: "[Counter] - Set seconds"; payload: number }
  | { type: "[Counter] - Add elapsed second" }
  | { type: "[Counter] - Add pomodoro count" }
  | { type: "[Counter] - Set Pomodoro timer"; payload: number }
  | { type: "[Counter] - Set Short Break timer"; payload: number }
  | { type: "[Counter] - Set Long Break timer"; payload: number }
  | { type: "[Counter] - Set Long Break interval"; payload: number }
  | { type: "[Counter] - Load values from Localstorage"; payload: TimerSettings }
  | { type: "[Counter] - Set Auto start Pomodoros"; payload: boolean }
  | { type: "[Counter] - Set Auto start Breaks"; payload: boolean }
  | { type: "[Counter] - Update minutes"; payload: Mode }
  | { type: "[Counter] - Set isRunning"; payload: boolean }
  | { type: "[Counter] - Extend period"; payload: number };

/** Tested in this order; anything else returns the very same record. */
export function counterReducer(state: CounterState, action: AnyAction): CounterState {
  const a = action as CounterAction;
  switch (a.type) {
    case "[Counter] - Change mode":
      return {
        ...state,
        mode: a.payload,
        minutes: state.timers[a.payload],
        elapsedSeconds: 0,
        seconds: 0,
        isRunning: false,
        extendedMinutes: 0,
      };
    case "[Counter] - Toggle run":
      return { ...state, isRunning: !state.isRunning };
    case "[Counter] - Decrease minutes":
      return { ...state, minutes: state.minutes - 1 };
    case "[Counter] - Decrease seconds":
      return { ...state, seconds: state.seconds - 1 };
    case "[Counter] - Set seconds":
      return { ...state, seconds: a.payload };
    case "[Counter] - Add elapsed second":
      return { ...state, elapsedSeconds: state.elapsedSeconds + 1 };
    case "[Counter] - Add pomodoro count":
      return { ...state, pomodoroCount: state.pomodoroCount + 1 };
    case "[Counter] - Set Pomodoro timer":
      return { ...state, timers: { ...state.timers, Pomodoro: a.payload } };
    case "[Counter] - Set Short Break timer":
      return { ...state, timers: { ...state.timers, "Short Break": a.payload } };
    case "[Counter] - Set Long Break timer":
      return { ...state, timers: { ...state.timers, "Long Break": a.payload } };
    case "[Counter] - Set Long Break interval":
      return { ...state, timers: { ...state.timers, LongBreakInterval: a.payload } };
    case "[Counter] - Load values from Localstorage":
      return {
        ...state,
        timers: { ...a.payload.timers },
        autoStartPomodoros: a.payload.autoStartPomodoros,
        autoStartBreaks: a.payload.autoStartBreaks,
      };
    case "[Counter] - Set Auto start Pomodoros":
      return { ...state, autoStartPomodoros: a.payload };
    case "[Counter] - Set Auto start Breaks":
      return { ...state, autoStartBreaks: a.payload };
    case "[Counter] - Update minutes":
      // The full new length replaces the time left, and with it any extension.
      return { ...state, minutes: state.timers[a.payload], extendedMinutes: 0 };
    case "[Counter] - Set isRunning":
      return { ...state, isRunning: a.payload };
    case "[Counter] - Extend period":
      return {
        ...state,
        minutes: state.minutes + a.payload,
        extendedMinutes: state.extendedMinutes + a.payload,
      };
    default:
      return state;
  }
}

/** The period after the current one; a long break after every n-th focus period. */
export function nextMode(state: Pick<CounterState, "mode" | "pomodoroCount" | "timers">): Mode {
  if (state.mode !== "Pomodoro") return "Pomodoro";
  return state.pomodoroCount % state.timers.LongBreakInterval === 0 ? "Long Break" : "Short Break";
}

export function twoDigits(value: number): string {
  return value < 10 ? `0${value}` : String(value);
}

export function counterView(state: CounterState): CounterView {
  const formattedMinutes = twoDigits(state.minutes);
  const formattedSeconds = twoDigits(state.seconds);
  return {
    ...state,
    formattedMinutes,
    formattedSeconds,
    formattedTime: `${formattedMinutes}:${formattedSeconds}`,
    isFinished: state.minutes === 0 && state.seconds === 0,
  };
}

export interface CounterDeps {
  dispatch(action: CounterAction): void;
  /** The record as last published. */
  get(): CounterView;
  /** Runs several dispatches as one step. */
  step(fn: () => void): void;
  clock: ClockPort;
  messageBox: MessageBoxPort;
}

export function createCounterOperations(deps: CounterDeps): CounterOperations {
  const { dispatch, get, step } = deps;

  const ops: CounterOperations = {
    addElapsedSecond: () => dispatch({ type: "[Counter] - Add elapsed second" }),
    addPomodoroCount: () => dispatch({ type: "[Counter] - Add pomodoro count" }),
    changeMode: () => dispatch({ type: "[Counter] - Change mode", payload: nextMode(get()) }),
    decreaseCounter: () => dispatch({ type: "[Counter] - Decrease minutes" }),
    decreaseSeconds: () => dispatch({ type: "[Counter] - Decrease seconds" }),
    onFinish() {
      const ended = get();
      step(() => {
        ops.changeMode();
        const autoStart = ended.mode === "Pomodoro" ? ended.autoStartBreaks : ended.autoStartPomodoros;
        if (ended.mode === "Pomodoro") ops.addPomodoroCount();
        // Tied to nothing: it starts whatever period is current when it fires.
        if (autoStart) deps.clock.setTimeout(() => ops.setIsRunning(true), AUTO_START_DELAY_MS);
      });
    },
    setAutoStartBreaks: (value) => dispatch({ type: "[Counter] - Set Auto start Breaks", payload: value }),
    setAutoStartPomodoros: (value) =>
      dispatch({ type: "[Counter] - Set Auto start Pomodoros", payload: value }),
    setLongBreakInterval: (value) =>
      dispatch({ type: "[Counter] - Set Long Break interval", payload: value }),
    setLongBreakTimer: (value) => dispatch({ type: "[Counter] - Set Long Break timer", payload: value }),
    setPomodoroTimer: (value) => dispatch({ type: "[Counter] - Set Pomodoro timer", payload: value }),
    setSeconds: (value) => dispatch({ type: "[Counter] - Set seconds", payload: value }),
    setShortBreakTimer: (value) => dispatch({ type: "[Counter] - Set Short Break timer", payload: value }),
    toggleRun: () => dispatch({ type: "[Counter] - Toggle run" }),
    updateMinutes: () => dispatch({ type: "[Counter] - Update minutes", payload: get().mode }),
    setIsRunning: (value) => dispatch({ type: "[Counter] - Set isRunning", payload: value }),
    skip() {
      if (get().isRunning) {
        deps.messageBox.alert(stopTimerMessage());
        return;
      }
      ops.changeMode();
    },
    extendPeriod(minutes) {
      if (!Number.isInteger(minutes) || minutes < MIN_EXTEND_MINUTES || minutes > MAX_EXTEND_MINUTES) return;
      if (get().minutes + minutes > MAX_EXTENDED_MINUTES_LEFT) return;
      dispatch({ type: "[Counter] - Extend period", payload: minutes });
    },
    saveSettings(values) {
      const running = get().isRunning;
      step(() => {
        ops.setPomodoroTimer(values.pomodoro);
        ops.setShortBreakTimer(values.shortBreak);
        ops.setLongBreakTimer(values.longBreak);
        ops.setLongBreakInterval(values.longBreakInterval);
        ops.setAutoStartPomodoros(values.autoStartPomodoros);
        ops.setAutoStartBreaks(values.autoStartBreaks);
        if (!running) ops.updateMinutes();
      });
    },
  };
  return ops;
}
