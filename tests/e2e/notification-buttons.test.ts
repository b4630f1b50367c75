// SPDX-License-Identifier: MIT
// Buttons on the period-end notification, with a notification server that shows them:
// the stand-in server lists the "actions" capability and emits ActionInvoked on request,
// as a person pressing a button would.
import { execFile } from "node:child_process";
import { promisify } from "node:util";

import { beforeAll, describe, expect, it } from "vitest";

import {
  environment,
  reloadPage,
  startNotificationServer,
  stopNotificationServer,
  useApp,
  waitFor,
  waitForClickable,
} from "./harness";

const execute = promisify(execFile);

async function onBus(command: string, args: string[]): Promise<void> {
  const env = { ...(await environment()).env, HOME: process.env.HOME ?? "/tmp" };
  await execute(command, args, { env, timeout: 60_000 });
}

// What a press of the button with `key` on notification `id` sends.
const press = (id: number, key: string) =>
  onBus("gdbus", [
    "call",
    "--session",
    "--dest",
    "org.freedesktop.Notifications",
    "--object-path",
    "/org/freedesktop/Notifications",
    "--method",
    "com.fokusari.test.NotificationServer.Invoke",
    String(id),
    key,
  ]);

describe("notification buttons", () => {
  beforeAll(async () => {
    await stopNotificationServer();
    await startNotificationServer({ actions: true });
  });
  const app = useApp();

  const shown = () =>
    app.driver.executeScript<{ time: string; running: boolean; mode: string }>(`return {
      time: document.querySelector(".time-display").textContent,
      running: document.querySelector(".play-button").getAttribute("aria-label") === "Pause timer",
      mode: document.querySelector("[role=progressbar]").getAttribute("aria-label").replace(/ progress$/, ""),
    };`);

  it("offers to start the break that waits, starts it when pressed, and ignores presses it did not offer", async () => {
    const { driver } = app;
    await waitFor(
      "notification permission",
      async () => (await driver.executeScript("return Notification.permission")) === "granted",
    );
    await driver.executeScript(
      `localStorage.setItem("timers", '{"Pomodoro":1,"Short Break":1,"Long Break":1,"LongBreakInterval":4}')`,
    );
    await reloadPage(driver);
    await (await waitForClickable(driver, 'button[aria-label="Start timer"]')).click();

    const [notification] = await waitFor(
      "the notification at the end of the period",
      () => (app.notifications().length > 0 ? app.notifications() : undefined),
      { timeoutMs: 90_000, intervalMs: 250 },
    );
    // Title and body as without buttons; the break does not start by itself: start or lengthen it.
    expect(notification).toMatchObject({
      summary: "Fokusari",
      body: "Time for a short break!",
      actions: ["start-break", "Start break", "extend-break", "+5 min"],
    });
    await waitFor("the short break, paused", async () => {
      const now = await shown();
      return now.mode === "Short Break" && !now.running;
    });

    // Another id, a key never offered, the label instead of the key, the other button.
    const id = notification!.id;
    for (const [otherId, key] of [
      [id + 1, "start-break"],
      [id, "skip-break"],
      [id, "+5 min"],
      [id, "Start break"],
      [id, "start-focus"],
    ] as const)
      await press(otherId, key);
    // An outside call reaches the program after the presses sent before it: once the
    // extension shows, every press above has been dealt with.
    await onBus("gapplication", ["action", "com.fokusari.dev", "extend", "1"]);
    await waitFor("the extension", async () => (await shown()).time === "02:00");
    expect(await shown()).toMatchObject({ mode: "Short Break", running: false });

    await press(id, "start-break");
    await waitFor("the break to run", async () => (await shown()).running);
    expect((await shown()).mode).toBe("Short Break");

    // Pressed again: the break runs already, and the press was spent; nothing pauses it.
    await press(id, "start-break");
    await onBus("gapplication", ["action", "com.fokusari.dev", "extend", "1"]);
    await waitFor("the second extension", async () => Number((await shown()).time.split(":")[0]) >= 2);
    expect(await shown()).toMatchObject({ mode: "Short Break", running: true });
    expect(app.notifications()).toHaveLength(1);
  }, 180_000);

  // Periods of one minute with the given auto-start; the play button starts the focus period.
  async function runFocusOut(autoStartBreaks: boolean) {
    const { driver } = app;
    const before = app.notifications().length;
    await driver.executeScript(
      `localStorage.setItem("timers", '{"Pomodoro":1,"Short Break":1,"Long Break":1,"LongBreakInterval":4}');
       localStorage.setItem("autoStartBreaks", "${autoStartBreaks}");`,
    );
    await reloadPage(driver);
    await (await waitForClickable(driver, 'button[aria-label="Start timer"]')).click();
    return waitFor("the notification at the end of the focus period", () => app.notifications()[before], {
      timeoutMs: 90_000,
      intervalMs: 250,
    });
  }

  it("lengthens the break that waits by five minutes, once", async () => {
    const notification = await runFocusOut(false);
    expect(notification.actions).toEqual(["start-break", "Start break", "extend-break", "+5 min"]);
    await waitFor("the short break, paused", async () => {
      const now = await shown();
      return now.mode === "Short Break" && !now.running && now.time === "01:00";
    });
    await press(notification.id, "extend-break");
    await waitFor("the longer break", async () => (await shown()).time === "06:00");
    // One press per notification: starting from it now does nothing.
    await press(notification.id, "start-break");
    await onBus("gapplication", ["action", "com.fokusari.dev", "extend", "1"]);
    await waitFor("the extension", async () => (await shown()).time === "07:00");
    expect(await shown()).toMatchObject({ mode: "Short Break", running: false });
  }, 180_000);

  it("skips a break that started by itself, and the focus period waits", async () => {
    const notification = await runFocusOut(true);
    expect(notification).toMatchObject({
      body: "Time for a short break!",
      actions: ["skip-break", "Skip break"],
    });
    await waitFor("the break to start by itself", async () => {
      const now = await shown();
      return now.mode === "Short Break" && now.running;
    });
    await press(notification.id, "skip-break");
    await waitFor("the focus period", async () => (await shown()).mode === "Pomodoro");
    expect(await shown()).toMatchObject({ mode: "Pomodoro", running: false, time: "01:00" });
    // Paused for good: it does not start by itself, and no message box took the focus.
    await onBus("gapplication", ["action", "com.fokusari.dev", "extend", "1"]);
    await waitFor("the extension", async () => (await shown()).time === "02:00");
    expect(await shown()).toMatchObject({ mode: "Pomodoro", running: false });
  }, 180_000);
});
