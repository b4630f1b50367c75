// The report's sums over a fixture history, in a zone three hours behind UTC (and
// one whose offset changes), with the wall clock fixed.
import { describe, expect, it } from "vitest";

import { createFakeHistory } from "../platform/fakes";
import type { PeriodEntry } from "../platform/ports";
import { loadReport } from "./load-report";
import { buildReport, dayOf, dayStart, HEAT_MAP_WEEKS, splitByDay, weekStart } from "./report";

const MIN = 60_000;
const HOUR = 60 * MIN;
const minus3 = () => -180;
/** Local wall time in the UTC-3 zone as an instant. */
const local = (y: number, m: number, d: number, h = 0, min = 0) => Date.UTC(y, m - 1, d, h, min) + 3 * HOUR;
const day = (y: number, m: number, d: number) => dayOf(local(y, m, d, 12), minus3);

function focus(start: number, minutes: number, extra: Partial<PeriodEntry> = {}): PeriodEntry {
  return {
    mode: "Pomodoro",
    startedAt: start,
    endedAt: start + minutes * MIN,
    utcOffsetMinutes: -180,
    plannedSeconds: 25 * 60,
    countedSeconds: minutes * 60,
    outcome: "finished",
    taskId: "t1",
    taskName: "Essay",
    ...extra,
  };
}

// "Now" is Wednesday 2026-03-04, 10:00 local; the week began Monday 2026-03-02.
const NOW = local(2026, 3, 4, 10);

describe("report arithmetic", () => {
  it("splits a period across local midnight by its share", () => {
    const across = focus(local(2026, 3, 3, 23, 30), 60);
    expect([...splitByDay(across, minus3)]).toEqual([
      [day(2026, 3, 3), 1800],
      [day(2026, 3, 4), 1800],
    ]);
    // Paused time spreads the counted seconds over the whole span: 20 counted minutes
    // over 23:00 to 01:00 give each day half.
    const paused = { ...focus(local(2026, 3, 3, 23), 120), countedSeconds: 1200 };
    expect([...splitByDay(paused, minus3)]).toEqual([
      [day(2026, 3, 3), 600],
      [day(2026, 3, 4), 600],
    ]);
  });

  it("finds local midnight across a change of offset", () => {
    // +60 before 2026-03-29 01:00 UTC, +120 after, like Central Europe.
    const cet = (at: number) => (at < Date.UTC(2026, 2, 29, 1) ? 60 : 120);
    const sunday = dayOf(Date.UTC(2026, 2, 29, 12), cet);
    expect(dayStart(sunday, cet)).toBe(Date.UTC(2026, 2, 28, 23));
    expect(dayStart(sunday + 1, cet)).toBe(Date.UTC(2026, 2, 29, 22));
    expect(weekStart(sunday)).toBe(sunday - 6);
  });

  it("sums today and this week, by task, counting only focus", () => {
    const periods: PeriodEntry[] = [
      focus(local(2026, 3, 1, 9), 25), // Sunday: last week
      focus(local(2026, 3, 2, 9), 25), // Monday
      focus(local(2026, 3, 2, 10), 25, { taskId: "t2", taskName: "Maths" }),
      focus(local(2026, 3, 3, 23, 30), 60, { outcome: "skipped", countedSeconds: 3600 }), // half today
      focus(local(2026, 3, 4, 8), 25, { taskId: "", taskName: "" }),
      focus(local(2026, 3, 4, 9), 10, { outcome: "skipped" }),
      { ...focus(local(2026, 3, 4, 9, 30), 5), mode: "Short Break" },
      focus(local(2026, 3, 4, 9, 40), 25, { taskName: "Essay (renamed)" }),
    ];
    const report = buildReport(periods, NOW, minus3);

    expect(report.today.focusSeconds).toBe((30 + 25 + 10 + 25) * 60);
    expect(report.today.finishedFocus).toBe(2);
    expect(report.today.tasks).toEqual([
      { taskId: "t1", name: "Essay (renamed)", focusSeconds: 65 * 60, finishedFocus: 1 },
      { taskId: "", name: "", focusSeconds: 25 * 60, finishedFocus: 1 },
    ]);

    expect(report.week.focusSeconds).toBe((25 + 25 + 60 + 25 + 10 + 25) * 60);
    expect(report.week.finishedFocus).toBe(4);
    expect(report.week.tasks.map((task) => [task.taskId, task.focusSeconds / 60])).toEqual([
      ["t1", 120],
      ["t2", 25],
      ["", 25],
    ]);
  });

  it("lays out twelve Monday-first weeks ending with this one, future days empty", () => {
    const report = buildReport([focus(local(2026, 3, 2, 9), 50)], NOW, minus3);
    expect(report.heatMap).toHaveLength(HEAT_MAP_WEEKS);
    expect(report.heatMap.every((week) => week.length === 7)).toBe(true);
    const last = report.heatMap.at(-1)!;
    expect(last[0]).toEqual({ day: day(2026, 3, 2), focusSeconds: 3000 });
    expect(last[2]).toEqual({ day: day(2026, 3, 4), focusSeconds: 0 });
    expect(last.slice(3).every((cell) => cell.focusSeconds === null)).toBe(true);
    expect(report.heatMap[0]![0]!.day).toBe(day(2026, 3, 2) - 11 * 7);
  });

  it.each([
    { name: "none", days: [], streak: 0 },
    { name: "today only", days: [4], streak: 1 },
    { name: "up to yesterday: today is not over", days: [1, 2, 3], streak: 3 },
    { name: "through today", days: [1, 2, 3, 4], streak: 4 },
    { name: "a gap breaks it", days: [1, 3, 4], streak: 2 },
    { name: "ended the day before yesterday", days: [1, 2], streak: 0 },
  ])("counts the streak: $name", ({ days, streak }) => {
    const periods = days.map((d) => focus(local(2026, 3, d, 9), 25));
    // A skipped focus period does not keep a streak alive.
    periods.push(focus(local(2026, 2, 28, 9), 25, { outcome: "skipped" }));
    expect(buildReport(periods, NOW, minus3).streak).toBe(streak);
  });
});

describe("loading the report", () => {
  it("reads the twelve weeks, and further back only while the streak goes on", async () => {
    const history = createFakeHistory();
    const wallClock = { now: () => NOW, utcOffsetMinutes: minus3 };
    // Every day for 500 days up to yesterday, then a gap, then older days.
    for (let d = 1; d <= 500; d++) history.stored.push(focus(NOW - d * 24 * HOUR, 25));
    history.stored.push(focus(NOW - 510 * 24 * HOUR, 25));
    history.notice = "The history file was damaged.";

    const { report, notice } = await loadReport(history, wallClock);
    expect(report.streak).toBe(500);
    expect(notice).toBe("The history file was damaged.");
    // The twelve weeks in full; the years before only through focusEnds (which reads too here).
    expect(history.reads).toHaveLength(3);
    const [first] = history.reads;
    expect(first![0]).toBe(dayStart(day(2026, 3, 2) - 77, minus3));
    expect(first![1]).toBe(NOW + 1);

    const short = createFakeHistory();
    short.stored.push(focus(NOW - HOUR, 25));
    await loadReport(short, wallClock);
    expect(short.reads).toHaveLength(1);
  });
});
