// The host's period history, reached through the bridge's `fokusariHistory`. Outside
// the program (a plain browser, the build's pre-render) every call fails with a reason.
//
// An answer is one page of rows at most; a read asks again from where the host
// stopped until it has them all. Every call but the export (which waits on the user's
// save dialog) gives up after CALL_TIMEOUT_MS: a message the host never answers must
// not leave the report loading, or the recorder waiting, for ever.
import { within } from "./deadline";
import {
  HistoryError,
  type HistoryPort,
  type HistoryRead,
  type PeriodEntry,
  type WallClockPort,
} from "./ports";

export const CALL_TIMEOUT_MS = 20_000;

interface BridgeHistory {
  call(message: unknown): Promise<unknown>;
}

function bridge(): BridgeHistory | null {
  const candidate = (globalThis as { fokusariHistory?: BridgeHistory }).fokusariHistory;
  return candidate && typeof candidate.call === "function" ? candidate : null;
}

/**
 * The host refuses or fails with {refused, reason}; the bridge itself throws an Error
 * only for a request it will never send (too large), which is a refusal too.
 */
function errorOf(reason: unknown): HistoryError {
  if (reason instanceof HistoryError) return reason;
  if (reason instanceof Error) return new HistoryError(reason.message, true);
  if (typeof reason === "object" && reason !== null) {
    const { refused, reason: text } = reason as { refused?: unknown; reason?: unknown };
    if (typeof refused === "boolean" && typeof text === "string") return new HistoryError(text, refused);
  }
  return new HistoryError(String(reason), false);
}

function call(message: unknown, timeoutMs: number | null = CALL_TIMEOUT_MS): Promise<unknown> {
  const host = bridge();
  if (!host) return Promise.reject(new NoDesktopProgram());
  const answer = host.call(message).catch((reason: unknown) => {
    throw errorOf(reason);
  });
  return timeoutMs === null ? answer : within(answer, timeoutMs, () => new Unanswered());
}

/**
 * The host's answers come from outside the page (a file it read, a bridge): checked. An
 * answer out of shape fails with this, given its text in the page's language where the
 * port is made.
 */
class UnreadableAnswer extends HistoryError {
  constructor() {
    super("The desktop program sent a history answer that could not be read.", false);
  }
}
const unreadable = () => new UnreadableAnswer();
class NoDesktopProgram extends HistoryError {
  constructor() {
    super("The history is kept only in the desktop program.", false);
  }
}
class Unanswered extends HistoryError {
  constructor() {
    super("The desktop program did not answer in time.", false);
  }
}

/** The latest instant the host stores: the last millisecond of the year 9999. */
const MAX_INSTANT_MS = 253_402_300_799_999;
const MODES: readonly PeriodEntry["mode"][] = ["Pomodoro", "Short Break", "Long Break"];
const OUTCOMES: readonly PeriodEntry["outcome"][] = ["finished", "skipped"];

type Fields = Record<string, unknown>;

const isObject = (value: unknown): value is Fields =>
  typeof value === "object" && value !== null && !Array.isArray(value);

function isWhole(value: unknown, min: number, max: number): value is number {
  return Number.isSafeInteger(value) && (value as number) >= min && (value as number) <= max;
}

/** Where to ask again: null, or a row past the one this answer started at. */
function nextOf(answer: Fields, skip: number): number | null {
  const { next } = answer;
  if (next === null) return null;
  if (!isWhole(next, skip + 1, Number.MAX_SAFE_INTEGER)) throw unreadable();
  return next;
}

/** A row within the bounds the host keeps, joined with its task; null when it is not. */
function periodOf(row: unknown, tasks: readonly ({ id: string; name: string } | null)[]): PeriodEntry | null {
  if (!isObject(row)) return null;
  const { mode, startedAt, endedAt, utcOffsetMinutes, plannedSeconds, countedSeconds, outcome, task } = row;
  if (!MODES.includes(mode as PeriodEntry["mode"]) || !OUTCOMES.includes(outcome as PeriodEntry["outcome"]))
    return null;
  if (!isWhole(startedAt, 0, MAX_INSTANT_MS) || !isWhole(endedAt, startedAt, MAX_INSTANT_MS)) return null;
  if (!isWhole(utcOffsetMinutes, -18 * 60, 18 * 60)) return null;
  if (!isWhole(plannedSeconds, 60, 90 * 60) || !isWhole(countedSeconds, 0, 24 * 60 * 60)) return null;
  let named: { id: string; name: string } | null = null;
  if (task !== null) {
    named = isWhole(task, 0, tasks.length - 1) ? (tasks[task] ?? null) : null;
    if (named === null) return null;
  }
  return {
    mode: mode as PeriodEntry["mode"],
    startedAt,
    endedAt,
    utcOffsetMinutes,
    plannedSeconds,
    countedSeconds,
    outcome: outcome as PeriodEntry["outcome"],
    taskId: named?.id ?? "",
    taskName: named?.name ?? "",
  };
}

/** A task of an answer's table; null for one out of shape (its periods are left out). */
function taskOf(entry: unknown): { id: string; name: string } | null {
  if (!isObject(entry)) return null;
  const { id, name } = entry;
  return typeof id === "string" && id !== "" && typeof name === "string" ? { id, name } : null;
}

/**
 * One answer of a read: {periods, tasks, notice, noticeId, next}. An answer out of
 * shape is a failure; a row or task out of bounds is left out, the rest still read.
 */
function decodePeriods(answer: unknown, skip: number) {
  if (!isObject(answer) || !Array.isArray(answer.periods) || !Array.isArray(answer.tasks)) throw unreadable();
  const { notice, noticeId } = answer;
  if (!(notice === null || typeof notice === "string")) throw unreadable();
  if (!(noticeId === null || isWhole(noticeId, 0, Number.MAX_SAFE_INTEGER))) throw unreadable();
  const tasks = (answer.tasks as unknown[]).map(taskOf);
  const periods: PeriodEntry[] = [];
  for (const row of answer.periods as unknown[]) {
    const period = periodOf(row, tasks);
    if (period) periods.push(period);
  }
  return { periods, rows: answer.periods.length, notice, noticeId, next: nextOf(answer, skip) };
}

async function read(from: number, to: number): Promise<HistoryRead> {
  const periods: PeriodEntry[] = [];
  let notice: string | null = null;
  let noticeId: number | null = null;
  let skip: number | null = 0;
  while (skip !== null) {
    const answer = decodePeriods(await call({ cmd: "read", from, to, skip }), skip);
    if (notice === null) ({ notice, noticeId } = answer);
    periods.push(...answer.periods);
    // Stops on an answer that adds nothing, whatever `next` says.
    skip = answer.rows > 0 ? answer.next : null;
  }
  return { periods, notice, noticeId };
}

async function focusEnds(from: number, to: number): Promise<number[]> {
  const ends: number[] = [];
  let skip: number | null = 0;
  while (skip !== null) {
    const answer = await call({ cmd: "focusEnds", from, to, skip });
    if (!isObject(answer) || !Array.isArray(answer.ends)) throw unreadable();
    const found = answer.ends as unknown[];
    for (const end of found) if (isWhole(end, 0, MAX_INSTANT_MS)) ends.push(end);
    skip = found.length > 0 ? nextOf(answer, skip) : null;
  }
  return ends;
}

/** `t` gives the port's own texts in the page's language; by default they stay English. */
export function createBrowserHistory(t: (source: string) => string = (source) => source): HistoryPort {
  const readable = <T>(answer: Promise<T>) =>
    answer.catch((error: unknown) => {
      if (error instanceof UnreadableAnswer)
        throw new HistoryError(t("The desktop program sent a history answer that could not be read."), false);
      if (error instanceof NoDesktopProgram)
        throw new HistoryError(t("The history is kept only in the desktop program."), false);
      if (error instanceof Unanswered)
        throw new HistoryError(t("The desktop program did not answer in time."), false);
      throw error;
    });
  return {
    record: async (period) => {
      await readable(call({ cmd: "record", period }));
    },
    read: (from, to) => readable(read(from, to)),
    focusEnds: (from, to) => readable(focusEnds(from, to)),
    acknowledgeNotice: async (noticeId) => {
      await readable(call({ cmd: "acknowledge", notice: noticeId }));
    },
    exportCsv: async () => (await readable(call({ cmd: "export" }, null))) as { saved: string | null },
  };
}

export function createBrowserWallClock(): WallClockPort {
  return {
    now: () => Date.now(),
    utcOffsetMinutes: (at) => -new Date(at).getTimezoneOffset(),
  };
}
