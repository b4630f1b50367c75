// SPDX-License-Identifier: MIT
// A focus period that runs out in the real program: the page's start and end clips
// are fetched from the app origin once and played through Web Audio, which renders
// only while a clip sounds, and the desktop notification server receives one
// notification naming the break that follows.
// The automation build records the page's fetches and plays in window.fokusariAutomation.
import { By } from "selenium-webdriver";
import { describe, expect, it } from "vitest";
import { APP_ORIGIN, launchApp, reloadPage, waitFor, waitForClickable } from "./harness";

interface Play {
  src: string;
  outcome: string;
  ended: boolean;
}

interface Observed {
  fetches: string[];
  plays: Play[];
  audioStates: string[];
}

const pathOf = (url: string) => new URL(url, APP_ORIGIN).pathname;

describe("period cues", () => {
  it("a one-minute focus period plays its clips and ends with a notification", async () => {
    const app = await launchApp();
    try {
      const { driver } = app;
      const observed = () => driver.executeScript<Observed>("return window.fokusariAutomation");

      // The host grants permission shortly after start, without a prompt.
      await waitFor(
        "notification permission",
        async () => (await driver.executeScript("return Notification.permission")) === "granted",
      );

      await driver.executeScript(
        `localStorage.setItem("timers", '{"Pomodoro":1,"Short Break":1,"Long Break":1,"LongBreakInterval":4}')`,
      );
      await reloadPage(driver);
      const start = await waitForClickable(driver, 'button[aria-label="Start timer"]');
      expect(await driver.findElement(By.css("body")).getText()).toContain("01:00");
      // The clips are decoded ahead and the audio output is open but at rest.
      await waitFor("the output to be ready and at rest", async () => {
        const { plays, audioStates } = await observed();
        return plays.length === 0 && audioStates.join() === "suspended";
      });

      await start.click();
      const [first] = await waitFor("the start clip", async () => {
        const { plays } = await observed();
        return plays.length === 1 && plays[0]!.outcome !== "pending" ? plays : undefined;
      });
      expect(first).toMatchObject({ outcome: "played" });
      expect(pathOf(first!.src)).toBe("/sounds/start.m4a");
      // Once the start clip is over the output stops rendering until the next clip.
      await waitFor("the output to rest after the start clip", async () => {
        const { plays, audioStates } = await observed();
        return plays[0]!.ended && audioStates.join() === "suspended";
      });

      const [notification] = await waitFor(
        "the notification at the end of the period",
        () => (app.notifications().length > 0 ? app.notifications() : undefined),
        { timeoutMs: 90_000, intervalMs: 250 },
      );
      expect(notification).toMatchObject({
        appName: "Fokusari",
        summary: "Fokusari",
        body: "Time for a short break!",
        hints: { "desktop-entry": "com.fokusari.dev", "suppress-sound": true },
      });

      // The end clip plays to its end; the start clip had ended long before.
      const { plays, fetches } = await waitFor(
        "the end clip to finish",
        async () => {
          const now = await observed();
          return now.plays.length === 2 && now.plays[1]!.ended ? now : undefined;
        },
        { timeoutMs: 20_000 },
      );
      expect(plays.map(({ outcome, ended }) => ({ outcome, ended }))).toEqual([
        { outcome: "played", ended: true },
        { outcome: "played", ended: true },
      ]);
      expect(pathOf(plays[1]!.src)).toBe("/sounds/end.mp3");
      await waitFor(
        "the output to rest after the end clip",
        async () => (await observed()).audioStates.join() === "suspended",
      );
      expect(app.notifications()).toHaveLength(1);

      // Each clip was fetched from the app origin once, however many times it played.
      const clipFetches = fetches.filter((url) => url.includes("/sounds/")).map(pathOf);
      expect(clipFetches.sort()).toEqual(
        ["end.mp3", "long_break_start.m4a", "short_break_start.m4a", "start.m4a"].map(
          (name) => `/sounds/${name}`,
        ),
      );
    } finally {
      await app.close();
    }
  }, 180_000);
});
