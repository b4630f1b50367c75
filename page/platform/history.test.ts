// The history adapter against a scripted bridge: how the host's answers, refusals and
// silences reach the page.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { CALL_TIMEOUT_MS, createBrowserHistory } from "./history";
import { HistoryError } from "./ports";

type Answer = (message: { cmd: string; skip?: number }) => Promise<unknown>;

function withBridge(answer: Answer) {
  const sent: { cmd: string; skip?: number }[] = [];
  (globalThis as { fokusariHistory?: unknown }).fokusariHistory = {
    call: (message: { cmd: string; skip?: number }) => {
      sent.push(message);
      return answer(message);
    },
  };
  return sent;
}

const row = (startedAt: number, task: number | null) => ({
  mode: "Pomodoro",
  startedAt,
  endedAt: startedAt + 1,
  utcOffsetMinutes: 0,
  plannedSeconds: 1500,
  countedSeconds: 1500,
  outcome: "finished",
  task,
});

describe("browser history", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    delete (globalThis as { fokusariHistory?: unknown }).fokusariHistory;
  });

  it("asks again from where an answer stopped, and names each period's task", async () => {
    const sent = withBridge(async ({ skip }) =>
      skip === 0
        ? {
            periods: [row(1, 0), row(2, null)],
            tasks: [{ id: "a", name: "Write" }],
            notice: "moved",
            noticeId: 7,
            next: 2,
          }
        : {
            periods: [row(3, 0)],
            tasks: [{ id: "a", name: "Write" }],
            notice: "moved",
            noticeId: 7,
            next: null,
          },
    );
    const read = await createBrowserHistory().read(0, 10);
    expect(sent.map((message) => message.skip)).toEqual([0, 2]);
    expect(read).toMatchObject({ notice: "moved", noticeId: 7 });
    expect(read.periods.map((p) => [p.startedAt, p.taskId, p.taskName])).toEqual([
      [1, "a", "Write"],
      [2, "", ""],
      [3, "a", "Write"],
    ]);
  });

  it("leaves out rows and tasks out of bounds, and reads the rest", async () => {
    const bad: unknown[] = [
      null,
      "row",
      { ...row(5, 0), mode: "Nap" },
      { ...row(5, 0), outcome: "lost" },
      { ...row(5, 0), startedAt: -1 },
      { ...row(5, 0), endedAt: 4 }, // before its start
      { ...row(5, 0), startedAt: 1.5 },
      { ...row(5, 0), endedAt: 1e300 },
      { ...row(5, 0), utcOffsetMinutes: 5000 },
      { ...row(5, 0), plannedSeconds: "1500" },
      { ...row(5, 0), countedSeconds: -1 },
      row(5, 3), // past the task table
      row(5, -1),
      row(5, 0.5),
      { ...row(5, 0), task: "0" },
      row(5, 1), // a task out of shape
      row(5, 2),
    ];
    withBridge(async () => ({
      periods: [row(1, 0), ...bad, row(2, null)],
      tasks: [
        { id: "a", name: "Write" },
        { id: 7, name: "x" },
        { id: "", name: "nameless" },
      ],
      notice: null,
      noticeId: null,
      next: null,
    }));
    const read = await createBrowserHistory().read(0, 10);
    const joined = ({ task: _, ...fields }: ReturnType<typeof row>, taskId: string, taskName: string) => ({
      ...fields,
      taskId,
      taskName,
    });
    expect(read.periods).toEqual([joined(row(1, 0), "a", "Write"), joined(row(2, null), "", "")]);
  });

  it("fails on an answer out of shape instead of reading it", async () => {
    const good = { periods: [row(1, null)], tasks: [], notice: null, noticeId: null, next: null };
    const answers: unknown[] = [
      null,
      "text",
      [],
      { ...good, periods: {} },
      { ...good, tasks: null },
      { ...good, notice: 5 },
      { ...good, noticeId: "7" },
      { ...good, next: 0 }, // would ask for the same rows for ever
      { ...good, next: -3 },
      { ...good, next: "2" },
    ];
    for (const answer of answers) {
      withBridge(async () => answer);
      const error = await createBrowserHistory()
        .read(0, 10)
        .catch((e: unknown) => e);
      expect(error, JSON.stringify(answer)).toBeInstanceOf(HistoryError);
      expect(error).toMatchObject({ refused: false });
    }
    const ends: unknown[] = [null, { ends: "1" }, { ends: [1], next: 0 }];
    for (const answer of ends) {
      withBridge(async () => answer);
      const error = await createBrowserHistory()
        .focusEnds(0, 10)
        .catch((e: unknown) => e);
      expect(error, JSON.stringify(answer)).toBeInstanceOf(HistoryError);
    }
    withBridge(async () => ({ ends: [5, -1, 2.5, "3", null, 7], next: null }));
    expect(await createBrowserHistory().focusEnds(0, 10)).toEqual([5, 7]);
  });

  it("says an answer could not be read in the page's language, and passes the host's reasons on as they are", async () => {
    const german = (source: string) => `de: ${source}`;
    const unreadable = "de: The desktop program sent a history answer that could not be read.";
    withBridge(async () => ({ periods: {} }));
    await expect(createBrowserHistory(german).read(0, 10)).rejects.toMatchObject({
      message: unreadable,
      refused: false,
    });
    withBridge(async () => ({ ends: "1" }));
    await expect(createBrowserHistory(german).focusEnds(0, 10)).rejects.toMatchObject({
      message: unreadable,
    });
    withBridge(() => Promise.reject({ refused: false, reason: "disk I/O error" }));
    await expect(createBrowserHistory(german).read(0, 10)).rejects.toMatchObject({
      message: "disk I/O error",
    });
  });

  it("tells a refusal from a failure", async () => {
    const cases: [unknown, boolean, string][] = [
      [{ refused: true, reason: "invalid `taskName`: too long" }, true, "invalid `taskName`: too long"],
      [{ refused: false, reason: "disk I/O error" }, false, "disk I/O error"],
      // The bridge's own refusal to send (too large): it would never pass.
      [new Error("Request too large for the host"), true, "Request too large for the host"],
      ["something else", false, "something else"],
    ];
    for (const [reason, refused, message] of cases) {
      withBridge(() => Promise.reject(reason));
      const error = await createBrowserHistory()
        .record({} as never)
        .catch((e: unknown) => e);
      expect(error).toBeInstanceOf(HistoryError);
      expect(error).toMatchObject({ refused, message });
    }
  });

  it("gives up on a call the host never answers, but waits on the export's dialog", async () => {
    withBridge(() => new Promise(() => {}));
    const history = createBrowserHistory();
    const read = history.read(0, 10).catch((e: unknown) => e);
    let exported = false;
    void history.exportCsv().finally(() => (exported = true));
    await vi.advanceTimersByTimeAsync(CALL_TIMEOUT_MS);
    expect(await read).toMatchObject({ refused: false });
    expect(exported).toBe(false);
  });
});
