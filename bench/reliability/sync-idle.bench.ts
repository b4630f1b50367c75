// SPDX-License-Identifier: MIT
// CPU of the program while its task list is connected to a CalDAV list and nothing
// happens: the same program is measured for the same span before connecting and after,
// the window shown, on Radicale on 127.0.0.1. A span of five minutes or more holds the
// sync that the interval brings.
//   SYNC_IDLE_SECONDS=330 npx vitest run --config bench/reliability/vitest.config.ts \
//     bench/reliability/sync-idle.bench.ts
import { readFileSync } from "node:fs";
import { afterAll, it } from "vitest";

import {
  type CalDavServer,
  type LaunchedApp,
  launchApp,
  sleep,
  startRadicale,
  startSecretService,
} from "../../tests/e2e/harness";
import { PASSWORD, connect, lastSync } from "../../tests/e2e/sync-steps";
import { processTree } from "./processes";

const seconds = Number(process.env.SYNC_IDLE_SECONDS ?? 330);
const TICKS_PER_SECOND = 100;

let server: CalDavServer | undefined;
let app: LaunchedApp | undefined;
afterAll(async () => {
  await app?.close();
  await server?.stop();
});

/** User and system time of the process and all its descendants, in seconds. */
function cpuSeconds(root: number): number {
  let ticks = 0;
  for (const pid of processTree(root)) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // ended while we looked
    }
  }
  return ticks / TICKS_PER_SECOND;
}

/** Share of one core used over a span in which nothing is asked of the program. */
async function idleShare(pid: number): Promise<number> {
  const before = cpuSeconds(pid);
  const started = performance.now();
  // The span itself is the measurement: nothing to wait for but time.
  await sleep(seconds * 1000);
  return (cpuSeconds(pid) - before) / ((performance.now() - started) / 1000);
}

it("measures CPU while idle, before and after connecting", async () => {
  await startSecretService();
  server = await startRadicale(PASSWORD);
  app = await launchApp();
  const notConnected = await idleShare(app.pid);
  await connect(app.driver, server, "A new list named “Fokusari”");
  const syncedBefore = (await lastSync(app.driver)) ?? 0;
  const connected = await idleShare(app.pid);
  const syncedAfter = (await lastSync(app.driver)) ?? 0;
  const percent = (share: number) => `${(share * 100).toFixed(3)} %`;
  console.log(
    `idle CPU over ${seconds} s (share of one core): not connected ${percent(notConnected)}, ` +
      `connected ${percent(connected)}; a sync ran during the connected span: ${syncedAfter > syncedBefore}`,
  );
}, 3_600_000);
