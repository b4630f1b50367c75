// The host's period history, reached through the bridge's `fokusariHistory`. Outside
// the program (a plain browser, the build's pre-render) every call fails with a reason.
//
// An answer is one page of rows at most; a read asks again from where the host
// stopped until it has them all. Every call but the export (which waits on the user's
// save dialog) gives up after CALL_TIMEOUT_MS: a message the host never answers must
// not leave the report loading, or the recorder waiting, for ever.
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
  if (!host)
    return Promise.reject(new HistoryError("The history is kept only in the desktop program.", false));
  const answer = host.call(message).catch((reason: unknown) => {
    throw errorOf(reason);
  });
  if (timeoutMs === null) return answer;
  return new Promise((resolve, reject) => {
    const timer = setTimeout(
      () => reject(new HistoryError("The desktop program did not answer in time.", false)),
      timeoutMs,
    );
    answer.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error: unknown) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}

type Row = Omit<PeriodEntry, "taskId" | "taskName"> & { task: number | null };
interface PeriodsAnswer {
  periods: Row[];
  tasks: { id: string; name: string }[];
  notice: string | null;
  noticeId: number | null;
  next: number | null;
}

async function read(from: number, to: number): Promise<HistoryRead> {
  const periods: PeriodEntry[] = [];
  let notice: string | null = null;
  let noticeId: number | null = null;
  let skip: number | null = 0;
  while (skip !== null) {
    const answer = (await call({ cmd: "read", from, to, skip })) as PeriodsAnswer;
    if (notice === null) ({ notice, noticeId } = answer);
    for (const { task, ...row } of answer.periods) {
      const named = task === null ? undefined : answer.tasks[task];
      periods.push({ ...row, taskId: named?.id ?? "", taskName: named?.name ?? "" });
    }
    // Stops on an answer that adds nothing, whatever `next` says.
    skip = answer.periods.length > 0 ? answer.next : null;
  }
  return { periods, notice, noticeId };
}

async function focusEnds(from: number, to: number): Promise<number[]> {
  const ends: number[] = [];
  let skip: number | null = 0;
  while (skip !== null) {
    const answer = (await call({ cmd: "focusEnds", from, to, skip })) as {
      ends: number[];
      next: number | null;
    };
    ends.push(...answer.ends);
    skip = answer.ends.length > 0 ? answer.next : null;
  }
  return ends;
}

export function createBrowserHistory(): HistoryPort {
  return {
    record: async (period) => {
      await call({ cmd: "record", period });
    },
    read,
    focusEnds,
    acknowledgeNotice: async (noticeId) => {
      await call({ cmd: "acknowledge", notice: noticeId });
    },
    exportCsv: async () => (await call({ cmd: "export" }, null)) as { saved: string | null },
  };
}

export function createBrowserWallClock(): WallClockPort {
  return {
    now: () => Date.now(),
    utcOffsetMinutes: (at) => -new Date(at).getTimezoneOffset(),
  };
}
