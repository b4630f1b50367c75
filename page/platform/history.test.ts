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
