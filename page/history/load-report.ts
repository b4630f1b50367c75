// Reads what the report needs from the host when it is opened: the periods since the
// heat map's first Monday, then, only while the streak reaches back past what was
// read, the ends of finished focus periods of earlier years, one read each, until the
// streak breaks.
import type { HistoryPort, PeriodEntry, WallClockPort } from "../platform/ports";
import {
  buildReport,
  dayExists,
  dayOf,
  dayStart,
  finishedFocusDays,
  reportFirstDay,
  streakOf,
  type Report,
} from "./report";

/** One read further back covers this many days (the host takes at most 400). */
export const STREAK_READ_DAYS = 364;
/** No streak is followed further back than this. */
export const MAX_STREAK_READS = 40;

export interface LoadedReport {
  report: Report;
  notice: string | null;
  /** Given back to the host once the notice was shown. */
  noticeId: number | null;
}

export async function loadReport(history: HistoryPort, wallClock: WallClockPort): Promise<LoadedReport> {
  const now = wallClock.now();
  const offset = (at: number) => wallClock.utcOffsetMinutes(at);
  const firstDay = reportFirstDay(now, offset);
  const from = dayStart(firstDay, offset);
  const recent = await history.read(from, now + 1);
  const { notice, noticeId } = recent;
  const periods: PeriodEntry[] = recent.periods;

  const days = finishedFocusDays(periods, offset);
  const today = dayOf(now, offset);
  let earliest = firstDay;
  for (let reads = 0; reads < MAX_STREAK_READS; reads++) {
    if (streakOf(days, today, (day) => dayExists(day, offset)).firstDay > earliest) break;
    const before = earliest - STREAK_READ_DAYS;
    const ends = await history.focusEnds(dayStart(before, offset), dayStart(earliest, offset));
    for (const end of ends) days.add(dayOf(end, offset));
    earliest = before;
    if (ends.length === 0) break;
  }
  return { report: buildReport(periods, now, offset, days), notice, noticeId };
}
