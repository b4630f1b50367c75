// Test support: the settings dialog's values for a fresh start, for tests that save
// settings with one or two of them changed.
import type { SettingsValues } from "./counter-types";

export const DEFAULT_SETTINGS: Readonly<SettingsValues> = Object.freeze({
  pomodoro: 25,
  shortBreak: 5,
  longBreak: 15,
  longBreakInterval: 4,
  autoStartPomodoros: false,
  autoStartBreaks: false,
});
