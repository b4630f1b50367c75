import { calendarDate } from "../../history/report";
import { perLanguage, t } from "../../runtime/messages";

/** Whole minutes, rounded: "0 min", "25 min", "1 h 05 min". */
export function minutesText(seconds: number): string {
  const minutes = Math.round(seconds / 60);
  if (minutes < 60) return t("{minutes} min", { minutes });
  return t("{hours} h {minutes} min", {
    hours: Math.floor(minutes / 60),
    minutes: String(minutes % 60).padStart(2, "0"),
  });
}

const dayFormat = perLanguage(
  (locale) =>
    new Intl.DateTimeFormat(locale ?? "en", {
      weekday: "short",
      day: "numeric",
      month: "short",
      year: "numeric",
      timeZone: "UTC",
    }),
);

/** "Mon, Mar 2, 2026" for a local day (its UTC date is the local calendar date). */
export function dayText(day: number): string {
  const { year, month, date } = calendarDate(day);
  return dayFormat().format(new Date(Date.UTC(year, month - 1, date)));
}
