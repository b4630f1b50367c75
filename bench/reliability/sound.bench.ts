// SPDX-License-Identifier: MIT
// What the clips cost where the page plays them (Web Audio, a gain node per play below
// full level), heard on the tests' private sound server (tests/e2e/sound.ts): the memory
// of the program and every process it started 10 s after its start, with the clips
// decoded and the audio output open, and the latency from a one-minute period's end
// (its notification's arrival) to the first recorded sample of the end clip, and from
// the press of play to the start clip's. SOUND_RUNS runs per end-clip volume
// (SOUND_VOLUMES, percent, comma-separated), each in a fresh program; prints one
// line per run and the medians.
//   SOUND_RUNS=3 npx vitest run --config bench/reliability/vitest.config.ts bench/reliability/sound.bench.ts
import { afterAll, beforeAll, it } from "vitest";

import {
  type LaunchedApp,
  launchApp,
  reloadPage,
  sleep,
  startSoundServer,
  waitFor,
  waitForClickable,
} from "../../tests/e2e/harness";
import { monotonicMs, recordSound } from "../../tests/e2e/sound";
import { memoryOf } from "./processes";
import { readFileSync } from "node:fs";

const runs = Number(process.env.SOUND_RUNS ?? 3);
const volumes = (process.env.SOUND_VOLUMES ?? "100,50").split(",").map(Number);

let app: LaunchedApp | undefined;
beforeAll(startSoundServer, 60_000);
afterAll(async () => app?.close());

function anonymousPssKiB(pid: number): number {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    return Number(/^Pss_Anon:\s+(\d+) kB/m.exec(text)?.[1] ?? 0);
  } catch {
    return 0;
  }
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

it(
  `the clips' memory and latency, ${runs} runs at each of ${volumes.join(", ")} %`,
  async () => {
    const rows: { volume: number; pss: number; anon: number; start: number; end: number }[] = [];
    for (let run = 0; run < runs; run++) {
      for (const volume of volumes) {
        const launched = monotonicMs();
        app = await launchApp();
        const { driver } = app;
        await driver.executeScript(
          `localStorage.setItem("timers", '{"Pomodoro":1,"Short Break":1,"Long Break":1,"LongBreakInterval":4}');
           localStorage.setItem("soundPreferences", JSON.stringify({ cues: { periodEnd: { sound: "own", volume: ${volume} } } }));`,
        );
        await reloadPage(driver);
        await sleep(Math.max(0, launched + 10_000 - monotonicMs()));
        const processes = memoryOf(app.pid);
        const pss = processes.reduce((sum, p) => sum + p.pssKiB, 0) / 1024;
        const anon = processes.reduce((sum, p) => sum + anonymousPssKiB(p.pid), 0) / 1024;

        const recording = await recordSound();
        try {
          const start = await waitForClickable(driver, 'button[aria-label="Start timer"]');
          const pressed = monotonicMs();
          await start.click();
          const started = await waitFor(
            "the start clip",
            () => recording.firstSoundAt(pressed) ?? undefined,
            {
              intervalMs: 20,
            },
          );
          await waitFor("the start clip to end", () => recording.soundedAndEnded(), { timeoutMs: 15_000 });
          const quietFrom = monotonicMs();
          const [notification] = await waitFor(
            "the period's end",
            () => (app!.notifications().length > 0 ? app!.notifications() : undefined),
            { timeoutMs: 90_000, intervalMs: 50 },
          );
          const ended = await waitFor("the end clip", () => recording.firstSoundAt(quietFrom) ?? undefined, {
            intervalMs: 20,
          });
          const row = { volume, pss, anon, start: started - pressed, end: ended - notification!.at * 1000 };
          rows.push(row);
          console.log(
            `volume ${volume} %: PSS ${pss.toFixed(1)} MiB (anonymous ${anon.toFixed(1)} MiB), ` +
              `play to start clip ${row.start.toFixed(0)} ms, period end to end clip ${row.end.toFixed(0)} ms`,
          );
        } finally {
          await recording.stop();
          await app.close();
          app = undefined;
        }
      }
    }
    for (const volume of volumes) {
      const at = rows.filter((row) => row.volume === volume);
      console.log(
        `median at ${volume} % over ${at.length}: PSS ${median(at.map((r) => r.pss)).toFixed(1)} MiB, ` +
          `anonymous ${median(at.map((r) => r.anon)).toFixed(1)} MiB, ` +
          `start ${median(at.map((r) => r.start)).toFixed(0)} ms, end ${median(at.map((r) => r.end)).toFixed(0)} ms`,
      );
    }
  },
  60 * 60_000,
);
