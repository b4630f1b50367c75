// The report's arithmetic, pure: days are local calendar days that start at local
// midnight (in the zone the `offset` function describes), weeks start on Monday, and
// a period counts in each day it overlaps for its share of the seconds it counted,
// spread evenly over its wall-clock span (pauses included).
import type { PeriodEntry } from "../platform/ports";

export const DAY_MS = 86_400_000;
export const HEAT_MAP_WEEKS = 12;

/** Local time minus UTC at an instant, in minutes. */
export type ZoneOffset = (at: number) => number;

/** Local calendar day of an instant, counted from 1970-01-01 (day 0). */
export function dayOf(at: number, offset: ZoneOffset): number {
  return Math.floor((at + offset(at) * 60_000) / DAY_MS);
}

/**
 * The instant at which local day `day` begins: its first instant, which is local
 * midnight unless a change of offset skips midnight (the day then begins at the
 * change; a day skipped whole begins where the next one does).
 */
export function dayStart(day: number, offset: ZoneOffset): number {
  const midnight = day * DAY_MS;
  const begins = (at: number) => dayOf(at, offset) >= day && dayOf(at - 1, offset) < day;
  // Local midnight at the offset in force near it: right on every day whose midnight exists.
  const guess = midnight - offset(midnight) * 60_000;
  const second = midnight - offset(guess) * 60_000;
  if (begins(second)) return second;
  if (begins(guess)) return guess;
  // Midnight was skipped: the first instant of the day, by halving. Offsets lie within
  // a day of UTC, so the day has not begun a day before its UTC midnight and has two
  // days after it.
  let before = midnight - DAY_MS;
  let after = midnight + 2 * DAY_MS;
  while (after - before > 1) {
    const middle = Math.floor((before + after) / 2);
    if (dayOf(middle, offset) >= day) after = middle;
    else before = middle;
  }
  return after;
}

/** Whether local day `day` happened at all (a zone may skip a whole day). */
export function dayExists(day: number, offset: ZoneOffset): boolean {
  return dayStart(day, offset) < dayStart(day + 1, offset);
}

/** Monday of the week that holds `day` (1970-01-01 was a Thursday). */
export function weekStart(day: number): number {
  return day - ((day + 3) % 7);
}

/** Year, month (1-12) and day of the month of a local day. */
export function calendarDate(day: number): { year: number; month: number; date: number } {
  const at = new Date(day * DAY_MS);
  return { year: at.getUTCFullYear(), month: at.getUTCMonth() + 1, date: at.getUTCDate() };
}

/** The counted seconds of a period by local day. */
export function splitByDay(period: PeriodEntry, offset: ZoneOffset): Map<number, number> {
  const shares = new Map<number, number>();
  const first = dayOf(period.startedAt, offset);
  const last = dayOf(period.endedAt, offset);
  const span = period.endedAt - period.startedAt;
  if (first === last || span <= 0) {
    shares.set(last, period.countedSeconds);
    return shares;
  }
  for (let day = first; day <= last; day++) {
    const from = Math.max(period.startedAt, dayStart(day, offset));
    const to = Math.min(period.endedAt, dayStart(day + 1, offset));
    if (to > from) shares.set(day, (period.countedSeconds * (to - from)) / span);
  }
  return shares;
}

export interface TaskTotal {
  /** "" for focus time with no task selected. */
  taskId: string;
  /** The name the task had at its latest period. */
  name: string;
  focusSeconds: number;
  finishedFocus: number;
}

export interface Totals {
  focusSeconds: number;
  /** Focus periods that ran to their end, counted on the day they ended. */
  finishedFocus: number;
  /** Most focus time first; on a tie, time without a task comes last. */
  tasks: TaskTotal[];
}

export interface HeatMapDay {
  day: number;
  /** null for days after today. */
  focusSeconds: number | null;
}

export interface Report {
  today: Totals;
  week: Totals;
  /** HEAT_MAP_WEEKS columns, oldest first, Monday to Sunday each; the last holds today. */
  heatMap: HeatMapDay[][];
  /** Days in a row, up to today, with at least one finished focus period. */
  streak: number;
  todayDay: number;
}

const isFocus = (period: PeriodEntry) => period.mode === "Pomodoro";
const isFinishedFocus = (period: PeriodEntry) => isFocus(period) && period.outcome === "finished";

function totalsOver(periods: readonly PeriodEntry[], offset: ZoneOffset, from: number, to: number): Totals {
  const tasks = new Map<string, TaskTotal>();
  let focusSeconds = 0;
  let finishedFocus = 0;
  for (const period of periods) {
    if (!isFocus(period)) continue;
    let share = 0;
    for (const [day, seconds] of splitByDay(period, offset)) if (day >= from && day <= to) share += seconds;
    const endDay = dayOf(period.endedAt, offset);
    const finished = period.outcome === "finished" && endDay >= from && endDay <= to ? 1 : 0;
    if (share === 0 && finished === 0) continue;
    focusSeconds += share;
    finishedFocus += finished;
    const task = tasks.get(period.taskId) ?? {
      taskId: period.taskId,
      name: period.taskName,
      focusSeconds: 0,
      finishedFocus: 0,
    };
    task.name = period.taskId === "" ? "" : period.taskName;
    task.focusSeconds += share;
    task.finishedFocus += finished;
    tasks.set(period.taskId, task);
  }
  const ordered = [...tasks.values()].sort(
    (a, b) =>
      b.focusSeconds - a.focusSeconds ||
      b.finishedFocus - a.finishedFocus ||
      Number(a.taskId === "") - Number(b.taskId === "") ||
      a.name.localeCompare(b.name),
  );
  return { focusSeconds, finishedFocus, tasks: ordered };
}

/** Days that hold at least one finished focus period. */
export function finishedFocusDays(periods: readonly PeriodEntry[], offset: ZoneOffset): Set<number> {
  const days = new Set<number>();
  for (const period of periods) if (isFinishedFocus(period)) days.add(dayOf(period.endedAt, offset));
  return days;
}

/**
 * The streak ending today, or yesterday while today has none yet (a day still under
 * way does not break it); a day the zone skipped does not break it either. Returns
 * the first day of the streak too.
 */
export function streakOf(
  days: ReadonlySet<number>,
  today: number,
  exists: (day: number) => boolean = () => true,
): { length: number; firstDay: number } {
  const counts = (day: number) => days.has(day) || !exists(day);
  let day = days.has(today) ? today : today - 1;
  let length = 0;
  let firstDay = day + 1;
  while (counts(day)) {
    if (days.has(day)) {
      length++;
      firstDay = day;
    }
    day--;
  }
  return { length, firstDay };
}

/** The first day the report needs periods from: the heat map's first Monday. */
export function reportFirstDay(now: number, offset: ZoneOffset): number {
  return weekStart(dayOf(now, offset)) - (HEAT_MAP_WEEKS - 1) * 7;
}

export function buildReport(
  periods: readonly PeriodEntry[],
  now: number,
  offset: ZoneOffset,
  streakDays: ReadonlySet<number> = finishedFocusDays(periods, offset),
): Report {
  const today = dayOf(now, offset);
  const monday = weekStart(today);
  const firstDay = reportFirstDay(now, offset);

  const focusByDay = new Map<number, number>();
  for (const period of periods) {
    if (!isFocus(period)) continue;
    for (const [day, seconds] of splitByDay(period, offset)) {
      focusByDay.set(day, (focusByDay.get(day) ?? 0) + seconds);
    }
  }
  const heatMap: HeatMapDay[][] = [];
  for (let week = 0; week < HEAT_MAP_WEEKS; week++) {
    const column: HeatMapDay[] = [];
    for (let weekday = 0; weekday < 7; weekday++) {
      const day = firstDay + week * 7 + weekday;
      column.push({ day, focusSeconds: day > today ? null : (focusByDay.get(day) ?? 0) });
    }
    heatMap.push(column);
  }

  return {
    today: totalsOver(periods, offset, today, today),
    week: totalsOver(periods, offset, monday, monday + 6),
    heatMap,
    streak: streakOf(streakDays, today, (day) => dayExists(day, offset)).length,
    todayDay: today,
  };
}
