// The timer record and what readers of the Counter store see.

export type Mode = "Pomodoro" | "Short Break" | "Long Break";
export const MODES: readonly Mode[] = ["Pomodoro", "Short Break", "Long Break"];

/** Period lengths in minutes and the long-break interval; key order is the stored order. */
export interface Timers {
  Pomodoro: number;
  "Short Break": number;
  "Long Break": number;
  LongBreakInterval: number;
}

/**
 * The bounds of every setting (each length in minutes, and the interval): what the
 * settings dialog accepts and what a stored value may hold.
 */
export const MIN_SETTING = 1;
export const MAX_SETTING = 90;

export interface CounterState {
  autoStartBreaks: boolean;
  autoStartPomodoros: boolean;
  elapsedSeconds: number;
  isRunning: boolean;
  minutes: number;
  mode: Mode;
  pomodoroCount: number;
  seconds: number;
  timers: Timers;
  /** Minutes added to the current period from outside the window; none after a change of period. */
  extendedMinutes: number;
}

/** The three persisted fields, payload of the load action. */
export interface TimerSettings {
  timers: Timers;
  autoStartPomodoros: boolean;
  autoStartBreaks: boolean;
}

/** The record plus the values derived from it on every read. */
export interface CounterView extends CounterState {
  formattedMinutes: string;
  formattedSeconds: string;
  formattedTime: string;
  isFinished: boolean;
}

/** What the settings dialog hands over when it closes with valid fields. */
export interface SettingsValues {
  pomodoro: number;
  shortBreak: number;
  longBreak: number;
  longBreakInterval: number;
  autoStartPomodoros: boolean;
  autoStartBreaks: boolean;
}

/** Operations of the Counter store; each dispatches named actions and returns nothing. */
export interface CounterOperations {
  addElapsedSecond(): void;
  addPomodoroCount(): void;
  changeMode(): void;
  decreaseCounter(): void;
  decreaseSeconds(): void;
  onFinish(): void;
  setAutoStartBreaks(value: boolean): void;
  setAutoStartPomodoros(value: boolean): void;
  setLongBreakInterval(value: number): void;
  setLongBreakTimer(value: number): void;
  setPomodoroTimer(value: number): void;
  setSeconds(value: number): void;
  setShortBreakTimer(value: number): void;
  toggleRun(): void;
  updateMinutes(): void;
  setIsRunning(value: boolean): void;
  /** The skip button: refused with the message box while running, otherwise `changeMode`. */
  skip(): void;
  /**
   * Adds whole minutes (1 to 60) to the current period's time left, running or paused;
   * ignored when out of range or when the time left would pass 999 minutes.
   */
  extendPeriod(minutes: number): void;
  /** The settings save of the dialog: the six setters, then `updateMinutes` unless running. */
  saveSettings(values: SettingsValues): void;
}
