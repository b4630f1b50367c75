// SPDX-License-Identifier: MIT
// An hour of real running: one-minute periods, both auto-starts on, the program
// left alone under Xvfb. Every minute it samples the memory of all the program's
// processes; the recording notification server timestamps each notification.
// Checks: all processes together grow by less than 10 MB (RSS and PSS, median of
// the first ten minutes after warm-up against the median of the last ten), and
// every period end comes on time and raises exactly the one notification its mode
// calls for.
//   RELIABILITY_MINUTES=60 npx vitest run --config bench/reliability/vitest.config.ts \
//     bench/reliability/longrun.bench.ts
// Writes its samples to build/reliability/longrun-<time>.json.
import { copyFileSync, mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { By } from "selenium-webdriver";
import { afterAll, expect, it } from "vitest";

import { automationBinary, launchApp, type LaunchedApp, sleep, waitFor } from "../../tests/e2e/harness";
import { memoryOf, type ProcessMemory, totalMiB } from "./processes";

const minutes = Number(process.env.RELIABILITY_MINUTES ?? 60);
const periodMs = 61_000; // 60 one-second ticks, then the auto-start's one second
const cycle = [
  "Pomodoro",
  "Short Break",
  "Pomodoro",
  "Short Break",
  "Pomodoro",
  "Short Break",
  "Pomodoro",
  "Long Break",
];
const bodies: Record<string, string | undefined> = {
  "Short Break": "Time to focus!",
  "Long Break": undefined,
};

let app: LaunchedApp | undefined;
afterAll(async () => app?.close());

interface Sample {
  minute: number;
  processes: ProcessMemory[];
  rssMiB: number;
  pssMiB: number;
  page: string;
}

it(`runs ${minutes} minutes with one-minute periods`, async () => {
  // A private copy, so a rebuild during the run cannot touch the program under test.
  const binary = path.join(mkdtempSync(path.join(tmpdir(), "fokusari-longrun-")), "fokusari-automation");
  copyFileSync(automationBinary(), binary);
  app = await launchApp({ binary });
  const { driver } = app;

  await driver.executeScript(`
    localStorage.setItem("timers", '{"Pomodoro":1,"Short Break":1,"Long Break":1,"LongBreakInterval":4}');
    localStorage.setItem("autoStartPomodoros", "true");
    localStorage.setItem("autoStartBreaks", "true");
    location.reload();`);
  await sleep(500);
  await waitFor(
    "the page to load again",
    async () => (await driver.executeScript("return document.readyState")) === "complete",
  );
  await waitFor(
    "the card to show 01:00",
    async () => (await driver.findElement(By.css('[role="timer"]')).getText()) === "01:00",
  );
  await waitFor("the play button to take clicks", () =>
    driver.executeScript<boolean>(`
      const button = document.querySelector('.play-button');
      const box = button.getBoundingClientRect();
      return button.contains(document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2));`),
  );

  const pageState = () =>
    driver.executeScript<string>(
      "return [document.querySelector('[role=\"timer\"]').textContent, document.querySelector('.status-line').textContent, document.title].join(' | ')",
    );

  await driver.findElement(By.css(".play-button")).click();
  const t0 = Date.now();
  const seen: { atMs: number; body: string }[] = [];
  const samples: Sample[] = [];
  // The page is read only at the end: every WebDriver script call leaves memory in the
  // web process (one call every 5 s grew it about 1 MiB a minute, none 0.2), which
  // the run would count as the program's own.
  const sample = async (minute: number, final = false) => {
    const processes = memoryOf(app!.pid);
    samples.push({
      minute,
      processes,
      rssMiB: totalMiB(processes, "rssKiB"),
      pssMiB: totalMiB(processes, "pssKiB"),
      page: final ? await pageState() : "",
    });
    const last = samples.at(-1)!;
    console.log(
      `minute ${minute}: ${processes.length} processes, RSS ${last.rssMiB.toFixed(1)} MiB, PSS ${last.pssMiB.toFixed(1)} MiB, notifications ${seen.length}, page ${last.page}`,
    );
  };

  const endAt = t0 + minutes * 60_000;
  let nextSample = t0;
  let minute = 0;
  while (Date.now() < endAt) {
    const recorded = app.notifications();
    for (const notification of recorded.slice(seen.length))
      seen.push({ atMs: Date.now() - t0, body: notification.body });
    if (Date.now() >= nextSample) {
      await sample(minute);
      minute += 1;
      nextSample = t0 + minute * 60_000;
    }
    await sleep(250);
  }
  await sample(minute, true);

  // The periods that should have ended, with a margin for the last one; a notification
  // seen within that margin is left out of the comparison as well.
  const cutoffMs = minutes * 60_000 - 3_000;
  const expected: { atMs: number; body: string | undefined }[] = [];
  for (let k = 0; 60_000 + k * periodMs < cutoffMs; k += 1) {
    const mode = cycle[k % cycle.length]!;
    const focusCount = Math.floor(k / 2) + 1;
    const body =
      mode === "Pomodoro"
        ? focusCount % 4 === 0
          ? "Time for a long break!"
          : "Time for a short break!"
        : bodies[mode];
    expected.push({ atMs: 60_000 + k * periodMs, body });
  }
  const expectedNotifications = expected.filter((end) => end.body !== undefined);
  while (seen.length > 0 && seen.at(-1)!.atMs >= cutoffMs) seen.pop();
  const lateness = seen.map((got, index) => got.atMs - (expectedNotifications[index]?.atMs ?? Number.NaN));
  // Each tick is armed after the previous one ran, so lateness accumulates by design;
  // a missed or doubled end shows as a jump between neighbours instead.
  const jumps = lateness.slice(1).map((late, index) => late - lateness[index]!);

  // Garbage collection makes single samples swing by 20 MB and more, so growth compares
  // the medians of the first and the last ten minutes (after a minute of warm-up).
  const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
  const window = Math.max(1, Math.min(10, Math.floor((samples.length - 1) / 2)));
  const early = samples.slice(1, 1 + window);
  const late = samples.slice(-window);
  const first = {
    rssMiB: median(early.map((s) => s.rssMiB)),
    pssMiB: median(early.map((s) => s.pssMiB)),
  };
  const last = {
    rssMiB: median(late.map((s) => s.rssMiB)),
    pssMiB: median(late.map((s) => s.pssMiB)),
  };
  const summary = {
    minutes,
    periodsEnded: expected.length,
    notificationsExpected: expectedNotifications.length,
    notificationsSeen: seen.length,
    latenessMs: {
      first: lateness[0],
      last: lateness.at(-1),
      largestStep: Math.max(...jumps.map(Math.abs)),
    },
    rssMiB: {
      first: first.rssMiB,
      last: last.rssMiB,
      max: Math.max(...samples.map((s) => s.rssMiB)),
    },
    pssMiB: {
      first: first.pssMiB,
      last: last.pssMiB,
      max: Math.max(...samples.map((s) => s.pssMiB)),
    },
    growthMiB: { rss: last.rssMiB - first.rssMiB, pss: last.pssMiB - first.pssMiB },
  };
  console.log(JSON.stringify(summary, null, 2));
  const out = path.resolve("build", "reliability");
  mkdirSync(out, { recursive: true });
  writeFileSync(
    path.join(out, `longrun-${new Date().toISOString().replace(/[:.]/g, "-")}.json`),
    JSON.stringify({ summary, seen, expected, samples }, null, 1),
  );

  expect(seen.map((got) => got.body)).toEqual(expectedNotifications.map((end) => end.body));
  expect(Math.max(...jumps.map(Math.abs))).toBeLessThan(2_000);
  expect(summary.growthMiB.rss).toBeLessThan(10);
  expect(summary.growthMiB.pss).toBeLessThan(10);
});
