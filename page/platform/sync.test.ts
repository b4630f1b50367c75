// The sync adapter checks every answer of the host before the page uses it.
import { describe, expect, it } from "vitest";

import { SyncError } from "./ports";
import { createBrowserSync, readOutcome } from "./sync";

const good = { id: "a", name: "Write", estimate: 3, completed: false, credited: 0 };
const outcome = (tasks: unknown[], extra: Record<string, unknown> = {}) => ({
  tasks,
  unreadable: 0,
  syncedAt: 1_772_438_400,
  notice: null,
  ...extra,
});

describe("sync answers", () => {
  it("reads a well-formed answer, another app's id included", () => {
    const task = { ...good, id: "040000008200E00074C5B7101A82E008@example.com" };
    expect(readOutcome(outcome([good, task]))).toEqual(outcome([good, task]));
  });

  it.each([
    ["not an object", null],
    ["tasks missing", { unreadable: 0, syncedAt: 0, notice: null }],
    ["an empty id", outcome([{ ...good, id: "" }])],
    ["an id with a line break", outcome([{ ...good, id: "a\nb" }])],
    ["an id twice", outcome([good, good])],
    ["an estimate of 0", outcome([{ ...good, estimate: 0 }])],
    ["an estimate of 21", outcome([{ ...good, estimate: 21 }])],
    ["a fractional credit", outcome([{ ...good, credited: 1.5 }])],
    ["a negative credit", outcome([{ ...good, credited: -1 }])],
    ["a completion that is no boolean", outcome([{ ...good, completed: "yes" }])],
    ["a name that is no text", outcome([{ ...good, name: 5 }])],
    ["a notice that is no text", outcome([good], { notice: 5 })],
    ["a sync time that is no instant", outcome([good], { syncedAt: -1 })],
  ])("refuses %s", (_case, answer) => {
    expect(() => readOutcome(answer)).toThrow(SyncError);
  });

  it("says in the page's language what the port itself could not do, and passes the host's reasons on", async () => {
    const german = (source: string) => `de: ${source}`;
    const account = { server: "https://dav.example", user: "alice" };
    const host = globalThis as { fokusariSync?: unknown };
    try {
      await expect(createBrowserSync(german).lists(account)).rejects.toThrow(
        "de: The task list sync works only in the desktop program.",
      );
      host.fokusariSync = { call: () => Promise.resolve({ tasks: "none" }) };
      await expect(createBrowserSync(german).sync(account, "/list/", [])).rejects.toThrow(
        "de: The desktop program sent a sync answer that could not be read.",
      );
      host.fokusariSync = { call: () => Promise.reject({ reason: "Der Server ist nicht erreichbar." }) };
      await expect(createBrowserSync(german).lists(account)).rejects.toThrow(
        "Der Server ist nicht erreichbar.",
      );
    } finally {
      delete host.fokusariSync;
    }
  });
});
