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
    // Title and body as without buttons; one button, since the break does not start by itself.
    expect(notification).toMatchObject({
      summary: "Fokusari",
      body: "Time for a short break!",
      actions: ["start-break", "Start break"],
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
});
