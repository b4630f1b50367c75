// The host's period history, reached through the bridge's `fokusariHistory`. Outside
// the program (a plain browser, the build's pre-render) every call fails with a reason.
import type { HistoryPort, HistoryRead, WallClockPort } from "./ports";

interface BridgeHistory {
  call(message: unknown): Promise<unknown>;
}

function bridge(): BridgeHistory | null {
  const candidate = (globalThis as { fokusariHistory?: BridgeHistory }).fokusariHistory;
  return candidate && typeof candidate.call === "function" ? candidate : null;
}

function call(message: unknown): Promise<unknown> {
  const host = bridge();
  if (!host) return Promise.reject(new Error("The history is kept only in the desktop program."));
  // The host refuses with a text; make it an Error like every other failure.
  return host.call(message).catch((reason: unknown) => {
    throw reason instanceof Error ? reason : new Error(String(reason));
  });
}

export function createBrowserHistory(): HistoryPort {
  return {
    record: async (period) => {
      await call({ cmd: "record", period });
    },
    read: async (from, to) => (await call({ cmd: "read", from, to })) as HistoryRead,
    focusEnds: async (from, to) => ((await call({ cmd: "focusEnds", from, to })) as { ends: number[] }).ends,
    exportCsv: async () => (await call({ cmd: "export" })) as { saved: string | null },
  };
}

export function createBrowserWallClock(): WallClockPort {
  return {
    now: () => Date.now(),
    utcOffsetMinutes: (at) => -new Date(at).getTimezoneOffset(),
  };
}
