// SPDX-License-Identifier: MIT
// The clips as a person hears them: the program plays on a private sound server whose
// output is a null sink, and the test records that sink (tests/e2e/sound.ts).
import { beforeAll, describe, expect, it } from "vitest";
import {
  type LaunchedApp,
  launchApp,
  reloadPage,
  startSoundServer,
  waitFor,
  waitForClickable,
} from "./harness";
import { type Recording, monotonicMs, recordSound } from "./sound";

// The clips are made with their peak at -5 dBFS (scripts/make-sounds.sh).
const CLIP_PEAK = 10 ** (-5 / 20);

beforeAll(startSoundServer, 60_000);

// The program on one-minute periods, with its clips decoded and its output at rest.
async function oneMinuteProgram(): Promise<LaunchedApp> {
  const app = await launchApp();
  await app.driver.executeScript(
    `localStorage.setItem("timers", '{"Pomodoro":1,"Short Break":1,"Long Break":1,"LongBreakInterval":4}')`,
  );
  await reloadPage(app.driver);
  await waitFor("the clips to be decoded and the output at rest", () =>
    app.driver.executeScript<boolean>(
      `const { fetches, audioStates } = window.fokusariAutomation;
       return fetches.filter((url) => url.includes("/sounds/")).length >= 4 && audioStates.join() === "suspended";`,
    ),
  );
  return app;
}

const soundAfter = (recording: Recording, fromMs: number, what: string, timeoutMs = 15_000) =>
  waitFor(what, () => recording.firstSoundAt(fromMs) ?? undefined, { timeoutMs, intervalMs: 20 });

describe("the clips on a real sound server", () => {
  it("the start clip sounds within 0.5 s of play, the end clip within 0.5 s of the period's end, at the clips' level", async () => {
    const app = await oneMinuteProgram();
    const recording = await recordSound();
    try {
      const start = await waitForClickable(app.driver, 'button[aria-label="Start timer"]');
      const pressed = monotonicMs();
      await start.click();
      const started = await soundAfter(recording, pressed, "the start clip");
      expect(started - pressed).toBeLessThan(500);
      await waitFor("the start clip to end", () => recording.soundedAndEnded(), { timeoutMs: 15_000 });
      expect(recording.peak()).toBeGreaterThan(CLIP_PEAK * 0.8);
      expect(recording.peak()).toBeLessThan(CLIP_PEAK * 1.25);

      // The notification is sent at the period's end; its arrival marks that moment.
      const quietFrom = monotonicMs();
      const [notification] = await waitFor(
        "the notification at the end of the period",
        () => (app.notifications().length > 0 ? app.notifications() : undefined),
        { timeoutMs: 90_000, intervalMs: 50 },
      );
      const periodEnd = notification!.at * 1000;
      const ended = await soundAfter(recording, quietFrom, "the end clip");
      expect(Math.abs(ended - periodEnd)).toBeLessThan(500);
      await waitFor("the end clip to end", () => recording.soundedAndEnded(), { timeoutMs: 15_000 });
      expect(recording.peak(quietFrom)).toBeGreaterThan(CLIP_PEAK * 0.8);
      expect(recording.peak(quietFrom)).toBeLessThan(CLIP_PEAK * 1.25);
    } finally {
      await recording.stop();
      await app.close();
    }
  }, 180_000);
});
