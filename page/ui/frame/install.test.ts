import { describe, expect, it } from "vitest";

import { createApp } from "../../app";
import { createFakePorts } from "../../platform/fakes";
import type { Task } from "../../tasks/task-types";
import { installPageObservers } from "./install";
import { pageLoading } from "./loading";
import { DEFAULT_SETTINGS } from "../../engine/settings-fixture";

const essay: Task = {
  id: "7b1c",
  name: "Write the essay",
  estimatedPomodoros: 2,
  isCompleted: false,
  pomodoroCount: 0,
};

function startPage(storage: Record<string, string> = {}) {
  const ports = createFakePorts({ storage });
  const app = createApp(ports);
  installPageObservers(app);
  app.start();
  return { app, ports, loading: pageLoading(app) };
}

describe("document title", () => {
  it("reads the product name while loading, then the time and the selected task", () => {
    const { ports, loading } = startPage({
      tasks: JSON.stringify([essay]),
      selectedTask: JSON.stringify(essay),
    });
    expect(ports.document.title).toBe("Fokusari");
    loading.finish();
    expect(ports.document.title).toBe("25:00 | Write the essay");
  });

  it.each([
    ["Pomodoro", "25:00 | Time to focus!"],
    ["Short Break", "05:00 | Time for a break!"],
    ["Long Break", "15:00 | Time for a break!"],
  ] as const)("names the mode when no task is selected: %s", (mode, title) => {
    const { app, ports, loading } = startPage({ tasks: JSON.stringify([essay]) });
    loading.finish();
    // With an interval of 1 every focus period is followed by the long break.
    if (mode === "Long Break") {
      app.counter.saveSettings({ ...DEFAULT_SETTINGS, longBreakInterval: 1 });
    }
    if (mode !== "Pomodoro") app.counter.skip();
    expect(app.counter.get().mode).toBe(mode);
    expect(ports.document.title).toBe(title);
  });

  it("follows the countdown and writes a text only when it changes", () => {
    const { app, ports, loading } = startPage();
    loading.finish();
    app.counter.toggleRun();
    ports.clock.advance(3000);
    app.counter.toggleRun();
    expect(ports.document.titles).toEqual([
      "Fokusari",
      "25:00 | Time to focus!",
      "24:59 | Time to focus!",
      "24:58 | Time to focus!",
      "24:57 | Time to focus!",
    ]);
  });

  it("is not written while the page is hidden, and is current as soon as it is shown", () => {
    const { app, ports, loading } = startPage();
    loading.finish();
    app.counter.toggleRun();
    ports.document.setVisible(false);
    ports.clock.advance(3000);
    expect(ports.document.titles.at(-1)).toBe("25:00 | Time to focus!");
    ports.document.setVisible(true);
    expect(ports.document.titles.slice(-2)).toEqual(["25:00 | Time to focus!", "24:57 | Time to focus!"]);
  });
});

describe("leave-page guard", () => {
  it("asks only while the timer runs", () => {
    const { app, ports } = startPage();
    expect(ports.document.leaveGuard).toBe(false);
    app.counter.toggleRun();
    expect(ports.document.leaveGuard).toBe(true);
    ports.clock.advance(2000);
    app.counter.toggleRun();
    expect(ports.document.guardChanges).toEqual([false, true, false]);
  });
});
