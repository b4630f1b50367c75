import { perLanguage } from "../../runtime/messages";

const MINUTE_MS = 60_000;

// English is pinned to "HH:MM" on a 24-hour clock (newer locale data gives "es-AR" a
// 12-hour default); another language writes the time of day its own way.
const format = perLanguage((locale) =>
  locale === null
    ? new Intl.DateTimeFormat("es-AR", { hour: "2-digit", minute: "2-digit", hourCycle: "h23" })
    : new Intl.DateTimeFormat(locale, { hour: "numeric", minute: "2-digit" }),
);

/**
 * The local clock time at which `totalPomodoros` periods of `pomodoroMinutes` would
 * be done if started at `now`, as "HH:MM", later by the minutes the current period was
 * extended by. Breaks and time already run are left out.
 */
export function finishTime(
  now: number,
  pomodoroMinutes: number,
  totalPomodoros: number,
  extendedMinutes = 0,
): string {
  const at = now + (pomodoroMinutes * totalPomodoros + extendedMinutes) * MINUTE_MS;
  // Stored data from elsewhere may hold no number; never let the line throw.
  return Number.isFinite(at) && Math.abs(at) <= 8.64e15 ? format().format(at) : "--:--";
}
