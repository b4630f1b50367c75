const MINUTE_MS = 60_000;

// Pinned to a 24-hour clock: newer locale data gives "es-AR" a 12-hour default.
const format = new Intl.DateTimeFormat("es-AR", {
  hour: "2-digit",
  minute: "2-digit",
  hourCycle: "h23",
});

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
  return Number.isFinite(at) && Math.abs(at) <= 8.64e15 ? format.format(at) : "--:--";
}
