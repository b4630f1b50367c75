// SPDX-License-Identifier: MIT
// What a played clip costs the web process once it is over. The page plays every clip
// on a fresh media element and drops it; this plays the end clip PLAYS times that way in
// the real program, and again with each element emptied when its clip ended (src
// removed, load()), each in a fresh program, and reports the web process's RSS.
//   RELIABILITY_PLAYS=120 npx vitest run --config bench/reliability.vitest.config.ts \
//     bench/reliability-audio.bench.ts
import { copyFileSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, it } from "vitest";

import { automationBinary, type LaunchedApp, launchApp, pageEval, sleep } from "../tests/e2e/harness";
import { memoryOf } from "./reliability-processes";

const plays = Number(process.env.RELIABILITY_PLAYS ?? 120);
const binary = path.join(mkdtempSync(path.join(tmpdir(), "fokusari-audio-")), "fokusari-automation");
copyFileSync(automationBinary(), binary);

let app: LaunchedApp | undefined;
afterAll(async () => app?.close());

const webRssMiB = (pid: number) =>
  memoryOf(pid)
    .filter((process) => process.name.startsWith("WebKitWebProces"))
    .reduce((sum, process) => sum + process.rssKiB, 0) / 1024;

it.each(["dropped", "emptied"] as const)(`plays the end clip ${plays} times, each element %s after it ended`, async (strategy) => {
  app = await launchApp({ binary });
  await app.driver.manage().setTimeouts({ script: 500_000 });
  await sleep(3000);
  const before = webRssMiB(app.pid);
  await pageEval(
    app.driver,
    `const url = URL.createObjectURL(await (await fetch("/sounds/end.mp3")).blob());
     for (let done = 0; done < ${plays}; done += 10) {
       await Promise.all(Array.from({ length: 10 }, async () => {
         const audio = new Audio(url);
         const ended = new Promise((resolve) => { audio.onended = resolve; audio.onerror = resolve; });
         await audio.play();
         await ended;
         if (${JSON.stringify(strategy)} === "emptied") { audio.removeAttribute("src"); audio.load(); }
       }));
     }`,
  );
  const after = webRssMiB(app.pid);
  await sleep(20_000);
  const settled = webRssMiB(app.pid);
  console.log(
    `${strategy}: web process RSS ${before.toFixed(1)} MiB before, ${after.toFixed(1)} after ${plays} plays, ${settled.toFixed(1)} 20 s later`,
  );
  await app.close();
  app = undefined;
}, 600_000);
