// SPDX-License-Identifier: MIT
// The page's local storage lives in the data folder and survives restarts, even a
// write made just before the window closes; a second start shares it safely.
import { existsSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import {
  childProcessNames,
  freshDataHome,
  launchApp,
  programWindows,
  readStorageOnDisk,
  requestClose,
  startTwoWindows,
  twoWindowsReadyToAdd,
  typeTask,
  waitFor,
  waitForExit,
} from "./harness";

const STORED_KEYS = ["autoStartBreaks", "autoStartPomodoros", "selectedTask", "tasks", "timers"];

describe("local storage", () => {
  it("keeps a value across close and restart, in <data home>/com.fokusari.dev", async () => {
    const dataHome = freshDataHome();
    const first = await launchApp({ dataHome });
    await first.driver.executeScript("localStorage.setItem('e2e-probe', 'kept')");
    await first.close();
    expect(existsSync(path.join(dataHome, "com.fokusari.dev"))).toBe(true);

    const second = await launchApp({ dataHome });
    try {
      expect(await second.driver.executeScript("return localStorage.getItem('e2e-probe')")).toBe("kept");
    } finally {
      await second.close();
    }
  });

  it("keeps a write made just before the user closes the window", async () => {
    const dataHome = freshDataHome();
    const first = await launchApp({ dataHome });
    await first.driver.executeScript("localStorage.setItem('e2e-late', 'written just before closing')");
    await requestClose(first.windowId);
    await first.exited();
    await first.close();

    const second = await launchApp({ dataHome });
    try {
      expect(await second.driver.executeScript("return localStorage.getItem('e2e-late')")).toBe(
        "written just before closing",
      );
    } finally {
      await second.close();
    }
  });

  // Two processes on one data folder would each hold WebKit's storage database, and
  // a write that meets the other's open transaction is dropped. The product therefore
  // opens a second start's window in the running program, on the same storage.
  it("opens a second start's window in the running program, sharing its storage", async () => {
    const dataHome = freshDataHome();
    const { program: first, firstWindow, otherWindow: other } = await startTwoWindows(dataHome);
    // One network process serves both pages: one holder of the storage database.
    expect(childProcessNames(first.pid).filter((name) => name.startsWith("WebKitNetwork"))).toHaveLength(1);
    // The pages write their settings and tasks when they start.
    await waitFor("the pages to store their values", async () => {
      const stored = await readStorageOnDisk(dataHome).catch(() => undefined);
      return stored !== undefined && Object.keys(stored.items).length === STORED_KEYS.length;
    });

    // Each window closes on its own; the program ends with the last one.
    await requestClose(firstWindow);
    await waitFor("the first window to go", async () => (await programWindows(first.pid)).join() === other);
    expect(first.child.exitCode).toBeNull();
    await requestClose(other);
    expect(await waitForExit(first)).toEqual({ code: 0, signal: null });

    // What the pages stored is intact: a sound database holding JSON values.
    const stored = await readStorageOnDisk(dataHome);
    expect(stored.integrity).toBe("ok");
    expect(Object.keys(stored.items).sort()).toEqual(STORED_KEYS);
    for (const text of Object.values(stored.items)) expect(() => JSON.parse(text)).not.toThrow();
  });

  it("keeps every task added in turn in the two windows of one program", async () => {
    const dataHome = freshDataHome();
    const { program, windows } = await twoWindowsReadyToAdd(dataHome);
    // Storage reaches the disk a moment after a write.
    const onDisk = async () =>
      (JSON.parse((await readStorageOnDisk(dataHome)).items.tasks ?? "[]") as Array<{ name: string }>).map(
        (task) => task.name,
      );
    // The add card keeps its name field focused after each task.
    const names: string[] = [];
    for (let round = 0; round < 3; round++) {
      for (const [index, window] of windows.entries()) {
        const name = `window ${index + 1} task ${round}`;
        await typeTask(window, name);
        names.push(name);
        // A person's pace: each task is stored before the next one is typed, so the
        // other window has heard of it before it writes.
        await waitFor(`"${name}" on disk`, async () => (await onDisk()).join("\n") === names.join("\n"));
      }
    }
    for (const window of windows) await requestClose(window);
    expect(await waitForExit(program)).toEqual({ code: 0, signal: null });

    const stored = await readStorageOnDisk(dataHome);
    const tasks = JSON.parse(stored.items.tasks!) as Array<{ name: string }>;
    expect(tasks.map((task) => task.name)).toEqual(names);
    expect(Object.keys(stored.items).filter((key) => key.endsWith(".unreadable-backup"))).toEqual([]);
  });
});
