// SPDX-License-Identifier: MIT
// Does a write survive every way out? For each way of ending the program (the close
// request WM_DELETE_WINDOW, Alt+F4 under openbox, SIGTERM and SIGINT to the host) and
// each delay between the write and the ending (0, 50, 500 ms), runs trials on one data
// folder: each start checks that the value written by the trial before survived, then
// writes a new value and ends the program that way. Then the same for SIGKILL of the
// host, of the web process and of the network process, to report what each loses.
//   RELIABILITY_TRIALS=100 RELIABILITY_KILL_TRIALS=20 npx vitest run \
//     --config bench/reliability/vitest.config.ts bench/reliability/close.bench.ts
// RELIABILITY_WAYS=SIGTERM,SIGINT limits the ordinary ways; RELIABILITY_KILL_TRIALS=0
// skips SIGKILL; RELIABILITY_DELAYS=0 takes one delay instead of three.
// Writes its counts to build/reliability/close-<time>.json.
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, expect, it } from "vitest";

import {
  automationBinary,
  freshDataHome,
  type LaunchedApp,
  launchApp,
  requestClose,
  sleep,
  startWindowManager,
  waitFor,
  x11,
} from "../../tests/e2e/harness";
import { processTree } from "./processes";

// A private copy, so a rebuild during the run cannot fail a start.
const binary = path.join(mkdtempSync(path.join(tmpdir(), "fokusari-close-")), "fokusari-automation");
copyFileSync(automationBinary(), binary);

const trials = Number(process.env.RELIABILITY_TRIALS ?? 100);
const killTrials = Number(process.env.RELIABILITY_KILL_TRIALS ?? 20);
// RELIABILITY_DELAYS (ms, comma-separated) replaces both lists, e.g. "0" for a quick run.
const chosenDelays = process.env.RELIABILITY_DELAYS?.split(",").map(Number);
const delays = chosenDelays ?? [0, 50, 500];
const killDelays = chosenDelays ?? [0, 500, 2000];

type Way = "WM_DELETE_WINDOW" | "Alt+F4" | "SIGTERM" | "SIGINT";
type KillTarget = "host" | "web process" | "network process";

// Running, not a zombie waiting for its parent.
const alive = (pid: number) => {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3) !== "Z";
  } catch {
    return false;
  }
};

function pidOf(app: LaunchedApp, target: KillTarget): number {
  if (target === "host") return app.pid;
  const prefix = target === "web process" ? "WebKitWebProces" : "WebKitNetworkPr";
  for (const pid of processTree(app.pid)) {
    try {
      const name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      if (name.startsWith(prefix)) return pid;
    } catch {
      // ended while we looked
    }
  }
  throw new Error(`no ${target} under ${app.pid}`);
}

async function endBy(app: LaunchedApp, way: Way): Promise<void> {
  switch (way) {
    case "WM_DELETE_WINDOW":
      return requestClose(app.windowId);
    case "Alt+F4":
      await x11("xdotool", ["windowactivate", "--sync", app.windowId]).catch(() => undefined);
      await x11("xdotool", ["key", "--clearmodifiers", "alt+F4"]);
      return;
    case "SIGTERM":
    case "SIGINT":
      process.kill(app.pid, way);
  }
}

interface Cell {
  way: string;
  delayMs: number;
  trials: number;
  kept: number;
  lost: number;
  errors: string[];
  // From the ending to the host's exit, and to the exit of its last process.
  hostEndMs: number[];
  allEndMs: number[];
}

/** Runs `count` trials on one data folder; `end` ends the program after the write. */
async function runCell(
  way: string,
  delayMs: number,
  count: number,
  end: (app: LaunchedApp) => Promise<void>,
): Promise<Cell> {
  const cell: Cell = {
    way,
    delayMs,
    trials: count,
    kept: 0,
    lost: 0,
    errors: [],
    hostEndMs: [],
    allEndMs: [],
  };
  const dataHome = freshDataHome();
  let expected: string | undefined;
  // One launch more than trials: the last launch only checks.
  for (let trial = 0; trial <= count; trial += 1) {
    let app: LaunchedApp | undefined;
    try {
      app = await launchApp({ dataHome, binary });
      const found = await app.driver.executeScript<string | null>("return localStorage.getItem('probe')");
      if (expected !== undefined) {
        if (found === expected) cell.kept += 1;
        else cell.lost += 1;
      }
      if (trial === count) break;
      expected = `${way}-${delayMs}-${trial}-${Date.now()}`;
      await app.driver.executeScript("localStorage.setItem('probe', arguments[0])", expected);
      if (delayMs > 0) await sleep(delayMs);
      // The network process writes storage out after the host has gone; ending the
      // driver before then would kill it (it shares the driver's process group), a loss
      // no user sees. So wait for every process of the program.
      const tree = processTree(app.pid);
      const ended = Date.now();
      await end(app);
      const pid = app.pid;
      await waitFor("the program to end", () => !alive(pid), { timeoutMs: 20_000 });
      const hostGone = Date.now();
      await waitFor("every process of the program to end", () => tree.every((child) => !alive(child)), {
        timeoutMs: 20_000,
      });
      cell.hostEndMs.push(hostGone - ended);
      cell.allEndMs.push(Date.now() - ended);
    } catch (error) {
      const message = String((error as Error).message).split("\n")[0]!;
      cell.errors.push(message);
      console.log(`${way} after ${delayMs} ms, trial ${trial}: ${message}`);
      // A failed start or end leaves the next check without a fair expectation.
      expected = undefined;
    } finally {
      await app?.close();
    }
  }
  const max = (values: number[]) => (values.length ? Math.max(...values) : 0);
  console.log(
    `${way} after ${delayMs} ms: ${cell.kept} kept, ${cell.lost} lost of ${cell.kept + cell.lost}; ${cell.errors.length} errors; ` +
      `host gone within ${max(cell.hostEndMs)} ms, every process within ${max(cell.allEndMs)} ms`,
  );
  return cell;
}

const results: Cell[] = [];
afterAll(() => {
  const out = path.resolve("build", "reliability");
  mkdirSync(out, { recursive: true });
  writeFileSync(
    path.join(out, `close-${new Date().toISOString().replace(/[:.]/g, "-")}.json`),
    JSON.stringify(results, null, 1),
  );
  console.table(
    results.map(({ errors, hostEndMs, allEndMs, ...rest }) => ({
      ...rest,
      errors: errors.length,
      hostEndMaxMs: hostEndMs.length ? Math.max(...hostEndMs) : 0,
      allEndMaxMs: allEndMs.length ? Math.max(...allEndMs) : 0,
    })),
  );
});

it("keeps a write made just before each ordinary way out", async () => {
  // Ways without a window manager first: openbox, once started, stays for the rest.
  const only = process.env.RELIABILITY_WAYS?.split(",");
  for (const way of ["WM_DELETE_WINDOW", "SIGTERM", "SIGINT", "Alt+F4"] as Way[]) {
    if (only && !only.includes(way)) continue;
    if (way === "Alt+F4") await startWindowManager();
    for (const delayMs of delays) results.push(await runCell(way, delayMs, trials, (app) => endBy(app, way)));
  }
  for (const cell of results) expect(cell.lost, `${cell.way} after ${cell.delayMs} ms`).toBe(0);
});

it.skipIf(killTrials === 0)("reports what SIGKILL of each process loses", async () => {
  for (const target of ["host", "web process", "network process"] as KillTarget[]) {
    for (const delayMs of killDelays) {
      results.push(
        await runCell(`SIGKILL ${target}`, delayMs, killTrials, async (app) => {
          process.kill(pidOf(app, target), "SIGKILL");
          // A surviving host is then closed the ordinary way.
          if (target !== "host") {
            await sleep(300);
            if (alive(app.pid)) await requestClose(app.windowId);
          }
        }),
      );
    }
  }
});
