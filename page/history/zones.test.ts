// The report's days in real time zones, with the offsets the program reads at run
// time (the process's zone, as in the web view), checked against the calendar dates
// that Intl gives for the same instants. Each zone is taken across its changes of
// offset: a skipped midnight (Santiago, Havana), a half-hour change (Lord Howe), a
// skipped day (Apia, 30 December 2011), none at all (Kolkata).
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import type { PeriodEntry } from "../platform/ports";
import { buildReport, calendarDate, DAY_MS, dayOf, dayStart, type ZoneOffset } from "./report";

const ZONES = [
  "America/Santiago",
  "America/Havana",
  "Europe/Berlin",
  "America/New_York",
  "Australia/Lord_Howe",
  "Pacific/Apia",
  "Asia/Kolkata",
];
const MIN = 60_000;
const HOUR = 60 * MIN;
const FROM = Date.UTC(2010, 0, 1);
const TO = Date.UTC(2027, 0, 1);

// What the program uses: the offset of the zone the process runs in.
const offset: ZoneOffset = (at) => -new Date(at).getTimezoneOffset();

const formats = new Map<string, Intl.DateTimeFormat>();
/** The calendar date and wall time of an instant in a zone, "YYYY-MM-DD HH:MM". */
function wall(at: number, zone: string): string {
  let format = formats.get(zone);
  if (!format) {
    format = new Intl.DateTimeFormat("en-CA", {
      timeZone: zone,
      year: "numeric",
      month: "2-digit",
      day: "2-digit",
      hour: "2-digit",
      minute: "2-digit",
      hourCycle: "h23",
    });
    formats.set(zone, format);
  }
  const part = Object.fromEntries(format.formatToParts(at).map(({ type, value }) => [type, value]));
  return `${part.year}-${part.month}-${part.day} ${part.hour}:${part.minute}`;
}
const dateIn = (at: number, zone: string) => wall(at, zone).slice(0, 10);

/** A day number as "YYYY-MM-DD". */
function iso(day: number): string {
  const { year, month, date } = calendarDate(day);
  return `${year}-${String(month).padStart(2, "0")}-${String(date).padStart(2, "0")}`;
}
const weekday = (date: string) => new Date(`${date}T00:00:00Z`).getUTCDay();

/** The instants in [from, to) where the process's zone changes its offset, to the minute. */
function changes(from: number, to: number): number[] {
  const found: number[] = [];
  for (let at = from; at < to; at += HOUR) {
    if (offset(at) === offset(at + HOUR)) continue;
    let change = at;
    while (offset(change) === offset(at)) change += MIN;
    found.push(change);
  }
  return found;
}

/** The first instant (to the minute) after `from` at which the zone's date changes. */
function nextDateChange(from: number, zone: string): number {
  let at = from;
  while (dateIn(at + 15 * MIN, zone) === dateIn(from, zone)) at += 15 * MIN;
  while (dateIn(at, zone) === dateIn(from, zone)) at += MIN;
  return at;
}

function focus(startedAt: number, minutes: number): PeriodEntry {
  return {
    mode: "Pomodoro",
    startedAt,
    endedAt: startedAt + minutes * MIN,
    utcOffsetMinutes: 0,
    plannedSeconds: minutes * 60,
    countedSeconds: minutes * 60,
    outcome: "finished",
    taskId: "t1",
    taskName: "Essay",
  };
}

describe.each(ZONES)("days in %s", (zone) => {
  const saved = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = zone;
  });
  afterAll(() => {
    if (saved === undefined) delete process.env.TZ;
    else process.env.TZ = saved;
  });

  it("starts every day at its first instant, and gives each instant its date", () => {
    const wrong: string[] = [];
    let skippedMidnights = 0;
    for (let day = dayOf(FROM, offset); day < dayOf(TO, offset); day++) {
      const start = dayStart(day, offset);
      const date = iso(day);
      // The first instant whose date is this day's (or a later one, for a skipped day).
      if (dateIn(start, zone) < date || dateIn(start - 1, zone) >= date) {
        wrong.push(`${date} starts at ${wall(start, zone)}`);
      }
      if (dateIn(start, zone) === date && !wall(start, zone).endsWith(" 00:00")) skippedMidnights++;
      if (iso(dayOf(start, offset)) !== dateIn(start, zone)) wrong.push(`${date}: dayOf disagrees`);
    }
    expect(wrong).toEqual([]);
    if (zone === "America/Santiago" || zone === "America/Havana") expect(skippedMidnights).toBeGreaterThan(5);
  });

  it("builds weeks, heat map and streak right across each change of offset", () => {
    // 2011 holds Apia's skipped day; the recent years, every zone's current rules.
    const zoneChanges = [
      ...changes(Date.UTC(2011, 0, 1), Date.UTC(2012, 0, 1)),
      ...changes(Date.UTC(2023, 0, 1), Date.UTC(2026, 6, 1)),
    ];
    if (zone === "Asia/Kolkata") zoneChanges.push(Date.UTC(2026, 2, 1));
    expect(zoneChanges.length).toBeGreaterThan(0);
    for (const change of zoneChanges) {
      // A finished period at local noon on every day of the three weeks up to two days
      // after the change, and one across the first date change at or after it.
      const noons: number[] = [];
      for (
        let at = change - 19 * DAY_MS;
        noons.length === 0 || at < change + 2 * DAY_MS + HOUR;
        at += 30 * MIN
      ) {
        if (
          wall(at, zone).endsWith(" 12:00") &&
          !noons.some((noon) => dateIn(noon, zone) === dateIn(at, zone))
        ) {
          noons.push(at);
        }
      }
      const now = noons.at(-1)! + 30 * MIN;
      const boundary = nextDateChange(change - MIN, zone);
      const periods = noons.map((noon) => focus(noon - 25 * MIN, 25));
      periods.push(focus(boundary - 90 * MIN, 120));

      const expected = new Map<string, number>();
      const add = (date: string, seconds: number) => expected.set(date, (expected.get(date) ?? 0) + seconds);
      for (const noon of noons) add(dateIn(noon, zone), 1500);
      add(dateIn(boundary - 1, zone), 90 * 60);
      add(dateIn(boundary, zone), 30 * 60);

      const report = buildReport(periods, now, offset);
      const where = `${zone} around ${wall(change, zone)}`;
      const today = dateIn(now, zone);
      expect(iso(report.todayDay), where).toBe(today);
      expect(
        report.heatMap.map((week) => weekday(iso(week[0]!.day))),
        where,
      ).toEqual(Array(12).fill(1));
      expect(
        report.heatMap.at(-1)!.some((cell) => cell.day === report.todayDay),
        where,
      ).toBe(true);
      for (const cell of report.heatMap.flat()) {
        if (cell.focusSeconds === null) continue;
        expect(cell.focusSeconds, `${where}: ${iso(cell.day)}`).toBeCloseTo(
          expected.get(iso(cell.day)) ?? 0,
          6,
        );
      }
      const monday = iso(report.todayDay - ((weekday(today) + 6) % 7));
      const week = [...expected].filter(([date]) => date >= monday && date <= today);
      expect(report.week.focusSeconds, where).toBeCloseTo(
        week.reduce((sum, [, seconds]) => sum + seconds, 0),
        6,
      );
      expect(report.streak, where).toBe(noons.length);
    }
  });
});
