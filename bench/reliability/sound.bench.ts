// SPDX-License-Identifier: MIT
// What the clips cost in each placement, heard on the tests' private sound server
// (tests/e2e/sound.ts): "page", the program as shipped (Web Audio in the page, a gain
// node per play below full level), and "host", the bench variant whose host plays
// them (bench/performance/host_sound.cpp: a GStreamer playbin with a volume element as
// its audio filter, made per play; the page opens no audio output). Per run: the memory
// of the program and every process it started 10 s after its start and again once the
// end clip has sounded, and the latency from a one-minute period's end (its
// notification's arrival) to the first recorded sample of the end clip, and from the
// press of play to the start clip's. SOUND_RUNS runs per placement (SOUND_PLACEMENTS)
// and end-clip volume (SOUND_VOLUMES, percent), each in a fresh program, the
// placements alternating; prints one line per run and the medians. SOUND_REPORT names
// a Markdown file whose section "## Where the sound is made" is replaced by the medians.
//   SOUND_RUNS=3 SOUND_REPORT=docs/performance.md \
//     npx vitest run --config bench/reliability/vitest.config.ts bench/reliability/sound.bench.ts
// The host placement needs `cmake --build --preset default --target fokusari-host-sound`.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";
import { afterAll, beforeAll, it } from "vitest";

import {
  automationBinary,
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
import { mib, ms, type Placement, type Row, summaryTable, writeSection } from "./sound-report";

const runs = Number(process.env.SOUND_RUNS ?? 3);
const volumes = (process.env.SOUND_VOLUMES ?? "100,50").split(",").map(Number);
const placements = (process.env.SOUND_PLACEMENTS ?? "page,host").split(",") as Placement[];

// The host placement's program sits beside the bench programs of the same build.
const binaryOf = (placement: Placement) =>
  placement === "page"
    ? automationBinary()
    : path.join(path.dirname(path.dirname(automationBinary())), "bench", "fokusari-host-sound");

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

/** PSS, anonymous PSS and RSS of the program and all it started, in MiB. */
function memory(pid: number) {
  const processes = memoryOf(pid);
  return {
    pss: processes.reduce((sum, p) => sum + p.pssKiB, 0) / 1024,
    anon: processes.reduce((sum, p) => sum + anonymousPssKiB(p.pid), 0) / 1024,
    rss: processes.reduce((sum, p) => sum + p.rssKiB, 0) / 1024,
  };
}

async function measure(placement: Placement, volume: number): Promise<Row> {
  const launched = monotonicMs();
  app = await launchApp({ binary: binaryOf(placement) });
  const { driver } = app;
  await driver.executeScript(
    `localStorage.setItem("timers", '{"Pomodoro":1,"Short Break":1,"Long Break":1,"LongBreakInterval":4}');
     localStorage.setItem("soundPreferences", JSON.stringify({ cues: { periodEnd: { sound: "own", volume: ${volume} } } }));`,
  );
  await reloadPage(driver);
  // The period's end is the moment the page acts on it: the pass that starts the end clip
  // also makes its notification, whose construction is dated here (wall clock, mapped to
  // the monotonic clock below). Its arrival at the stand-in server would date it later,
  // after the host's D-Bus round, which the host placement's play does not wait for.
  await driver.executeScript(`
    const Shown = window.Notification;
    function Dated(title, options) {
      window.periodEndAt ??= Date.now();
      return new Shown(title, options);
    }
    Object.defineProperty(Dated, "permission", { get: () => Shown.permission });
    Dated.requestPermission = (...args) => Shown.requestPermission(...args);
    window.Notification = Dated;`);
  await sleep(Math.max(0, launched + 10_000 - monotonicMs()));
  const atStart = memory(app.pid);

  const recording = await recordSound();
  try {
    const start = await waitForClickable(driver, 'button[aria-label="Start timer"]');
    const pressed = monotonicMs();
    await start.click();
    const started = await waitFor("the start clip", () => recording.firstSoundAt(pressed) ?? undefined, {
      intervalMs: 20,
    });
    await waitFor("the start clip to end", () => recording.soundedAndEnded(), { timeoutMs: 15_000 });
    const quietFrom = monotonicMs();
    await waitFor("the period's end", () => (app!.notifications().length > 0 ? true : undefined), {
      timeoutMs: 90_000,
      intervalMs: 50,
    });
    const endedAtWall = Number(await driver.executeScript("return window.periodEndAt ?? NaN;"));
    const wallToMonotonic = Date.now() - monotonicMs();
    const ended = await waitFor("the end clip", () => recording.firstSoundAt(quietFrom) ?? undefined, {
      intervalMs: 20,
    });
    await waitFor("the end clip to end", () => recording.soundedAndEnded(), { timeoutMs: 15_000 });
    const afterEnd = memory(app.pid);
    // The host placement says when it had each play (bench/performance/host_sound.cpp).
    const plays = [...app.output().matchAll(/host sound: play \S+ at (\d+) us/g)];
    const received = plays.length > 0 ? Number(plays.at(-1)![1]) / 1000 : undefined;
    return {
      placement,
      volume,
      ...atStart,
      pssAfter: afterEnd.pss,
      anonAfter: afterEnd.anon,
      start: started - pressed,
      end: ended - (endedAtWall - wallToMonotonic),
      received: received === undefined ? undefined : received - (endedAtWall - wallToMonotonic),
      peak: recording.peak(quietFrom),
    };
  } catch (error) {
    console.log(`${placement} at ${volume} %, the program's output:\n${app.output().slice(-4000)}`);
    throw error;
  } finally {
    await recording.stop();
    await app.close();
    app = undefined;
  }
}

it(
  `the clips' memory and latency, ${runs} runs per placement (${placements.join(", ")}) at ${volumes.join(", ")} %`,
  async () => {
    const rows: Row[] = [];
    for (let run = 0; run < runs; run++) {
      for (const volume of volumes) {
        for (const placement of placements) {
          const row = await measure(placement, volume);
          rows.push(row);
          console.log(
            `${placement} at ${volume} %: PSS ${mib(row.pss)} (anonymous ${mib(row.anon)}, RSS ${mib(row.rss)}), ` +
              `after the clips ${mib(row.pssAfter)} (anonymous ${mib(row.anonAfter)}), ` +
              `play to start clip ${ms(row.start)}, period end to end clip ${ms(row.end)}` +
              (row.received === undefined ? "" : ` (the host had the play after ${ms(row.received)})`) +
              `, peak ${row.peak.toFixed(3)}`,
          );
        }
      }
    }
    const table = summaryTable(rows, placements, volumes);
    console.log(table);
    if (process.env.SOUND_REPORT) {
      writeSection(process.env.SOUND_REPORT, rows, {
        placements,
        volumes,
        runs,
        commit: execFileSync("git", ["rev-parse", "--short", "HEAD"], { encoding: "utf8" }).trim(),
        load: readFileSync("/proc/loadavg", "utf8").split(" ")[0] ?? "?",
        when: new Date(),
      });
    }
  },
  60 * 60_000,
);
