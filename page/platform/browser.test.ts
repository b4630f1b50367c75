// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";

import { createBrowserDocument, createBrowserRandom, createBrowserStorage } from "./browser";

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("browser ports", () => {
  it("makes version-4 ids, also where randomUUID is missing", () => {
    expect(createBrowserRandom().uuid()).toMatch(UUID_V4);
    vi.stubGlobal("crypto", {
      getRandomValues: (bytes: Uint8Array) => bytes.fill(0xff),
    });
    expect(createBrowserRandom().uuid()).toBe("ffffffff-ffff-4fff-bfff-ffffffffffff");
  });

  it("reads nothing from a storage that throws, and lets a failed write be seen", () => {
    const storage = createBrowserStorage();
    storage.setItem("k", "v");
    expect(storage.getItem("k")).toBe("v");
    vi.spyOn(window, "localStorage", "get").mockReturnValue({
      getItem: () => {
        throw new Error("blocked");
      },
      setItem: () => {
        throw new Error("QuotaExceededError");
      },
    } as unknown as Storage);
    expect(storage.getItem("k")).toBeNull();
    expect(() => storage.setItem("k", "w")).toThrow();
  });

  it("passes on changes of local storage made elsewhere, and stops when unsubscribed", () => {
    const storage = createBrowserStorage();
    const keys: Array<string | null> = [];
    const unsubscribe = storage.subscribe((key) => keys.push(key));
    const raise = (key: string | null, storageArea: Storage) =>
      window.dispatchEvent(new StorageEvent("storage", { key, storageArea }));
    raise("tasks", window.localStorage);
    raise(null, window.localStorage);
    raise("tasks", window.sessionStorage);
    unsubscribe();
    raise("timers", window.localStorage);
    expect(keys).toEqual(["tasks", null]);
  });

  it("asks before leaving only while the guard is on", () => {
    const doc = createBrowserDocument();
    const leave = () => {
      const event = new Event("beforeunload", { cancelable: true });
      window.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(leave()).toBe(false);
    doc.setLeaveGuard(true);
    doc.setLeaveGuard(true);
    expect(leave()).toBe(true);
    doc.setLeaveGuard(false);
    expect(leave()).toBe(false);
    doc.setTitle("12:00 - Time to focus!");
    expect(document.title).toBe("12:00 - Time to focus!");
  });
});
