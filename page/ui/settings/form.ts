import type { CounterState, SettingsValues } from "../../engine/counter-types";
import { MAX_SETTING, MIN_SETTING } from "../../engine/counter-types";
import { wholeNumberIn } from "../widgets/number-text";

/** The number fields, in the order invalid ones are visited. */
export const NUMBER_FIELDS = ["Pomodoro", "Short Break", "Long Break", "LongBreakInterval"] as const;
export type NumberFieldName = (typeof NUMBER_FIELDS)[number];

export interface SettingsForm {
  texts: Record<NumberFieldName, string>;
  autoStartPomodoros: boolean;
  autoStartBreaks: boolean;
}

export function formFromCounter(counter: CounterState): SettingsForm {
  const { timers } = counter;
  return {
    texts: {
      Pomodoro: String(timers.Pomodoro),
      "Short Break": String(timers["Short Break"]),
      "Long Break": String(timers["Long Break"]),
      LongBreakInterval: String(timers.LongBreakInterval),
    },
    autoStartPomodoros: counter.autoStartPomodoros,
    autoStartBreaks: counter.autoStartBreaks,
  };
}

export function isFieldValid(text: string): boolean {
  return wholeNumberIn(text, MIN_SETTING, MAX_SETTING) !== null;
}

export type FormCheck = { ok: true; values: SettingsValues } | { ok: false; invalid: NumberFieldName[] };

/** Every field against its rule: the values to hand over, or the invalid fields in order. */
export function checkForm(form: SettingsForm): FormCheck {
  const invalid = NUMBER_FIELDS.filter((name) => !isFieldValid(form.texts[name]));
  if (invalid.length > 0) return { ok: false, invalid };
  const number = (name: NumberFieldName) => wholeNumberIn(form.texts[name], MIN_SETTING, MAX_SETTING) ?? 0;
  return {
    ok: true,
    values: {
      pomodoro: number("Pomodoro"),
      shortBreak: number("Short Break"),
      longBreak: number("Long Break"),
      longBreakInterval: number("LongBreakInterval"),
      autoStartPomodoros: form.autoStartPomodoros,
      autoStartBreaks: form.autoStartBreaks,
    },
  };
}
