// SPDX-License-Identifier: MIT
// A focus period that runs out in the real program: the page's start and end clips
// are fetched from the app origin once and played from blob: URLs, and the desktop
// notification server receives one notification naming the break that follows.
// The automation build records the page's fetches and plays in window.fokusariAutomation.
import { statSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { By } from "selenium-webdriver";
import { describe, expect, it } from "vitest";
import { APP_ORIGIN, launchApp, pageEval, waitFor, waitForClickable, waitForPage } from "./harness";

const sounds = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../page/assets/sounds");
const clipSize = (name: string) => statSync(path.join(sounds, name)).size;

interface Play {
  src: string;
  outcome: string;
  ended: boolean;
}

interface Observed {
  fetches: string[];
  plays: Play[];
}

describe("period cues", () => {
  it(
    "a one-minute focus period plays its clips and ends with a notification",
    async () => {
      const app = await launchApp();
      try {
        const { driver } = app;
        const observed = () => driver.executeScript<Observed>("return window.fokusariAutomation");
        // Which clip a blob: URL holds, by its size and type.
        const clipOf = (src: string) =>
          pageEval<{ size: number; type: string }>(
            driver,
            `const blob = await (await fetch(${JSON.stringify(src)})).blob(); return { size: blob.size, type: blob.type };`,
          );

        // The host grants permission shortly after start, without a prompt.
        await waitFor("notification permission", async () =>
          (await driver.executeScript("return Notification.permission")) === "granted",
        );

        await driver.executeScript(
          `localStorage.setItem("timers", '{"Pomodoro":1,"Short Break":1,"Long Break":1,"LongBreakInterval":4}')`,
        );
        await driver.navigate().refresh();
        await waitForPage(driver);
        const start = await waitForClickable(driver, 'button[aria-label="Start timer"]');
        expect(await driver.findElement(By.css("body")).getText()).toContain("01:00");
        expect((await observed()).plays).toEqual([]);

        await start.click();
        const [first] = await waitFor("the start clip", async () => {
          const { plays } = await observed();
          return plays.length === 1 && plays[0]!.outcome !== "pending" ? plays : undefined;
        });
        expect(first).toMatchObject({ src: expect.stringMatching(/^blob:/), outcome: "played" });
        expect(await clipOf(first!.src)).toEqual({ size: clipSize("start.m4a"), type: "audio/m4a" });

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
        expect(plays[1]!.src).toMatch(/^blob:/);
        expect(await clipOf(plays[1]!.src)).toEqual({ size: clipSize("end.mp3"), type: "audio/mpeg" });
        expect(app.notifications()).toHaveLength(1);

        // Each clip was fetched from the app origin once, however many players were made.
        const clipFetches = fetches.filter((url) => url.includes("/sounds/")).map((url) => new URL(url, APP_ORIGIN).pathname);
        expect(clipFetches.sort()).toEqual(
          ["end.mp3", "long_break_start.m4a", "short_break_start.m4a", "start.m4a"].map((name) => `/sounds/${name}`),
        );
      } finally {
        await app.close();
      }
    },
    180_000,
  );
});
