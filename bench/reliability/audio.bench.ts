// SPDX-License-Identifier: MIT
// What played clips cost the web process over time. Plays the end clip PLAYS times in
// the real program, two at a time as auto-start overlaps them, in four ways, each in
// a fresh program: every play on a new element that is dropped, on a new element
// emptied when its clip ended (src removed, load()), on an element whose clip is
// over, played again from its start, or (as the page plays its clips) on a new Web
// Audio source over the clip decoded once, the context suspended between plays. Reports the web process's PSS every 20 plays
// and the growth per 100 plays after the first 20 (one-time costs such as the
// decoders' libraries come with the first plays). RELIABILITY_CLIP names another clip,
// RELIABILITY_STRATEGIES a subset of the four ways.
//   RELIABILITY_PLAYS=200 npx vitest run --config bench/reliability/vitest.config.ts \
//     bench/reliability/audio.bench.ts
import { copyFileSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, it } from "vitest";

import { automationBinary, type LaunchedApp, launchApp, pageEval, sleep } from "../../tests/e2e/harness";
import { memoryOf } from "./processes";

const plays = Number(process.env.RELIABILITY_PLAYS ?? 200);
const clip = process.env.RELIABILITY_CLIP ?? "/sounds/end.mp3";
const strategies = (process.env.RELIABILITY_STRATEGIES ?? "dropped,emptied,reused,sources").split(",");
const binary = path.join(mkdtempSync(path.join(tmpdir(), "fokusari-audio-")), "fokusari-automation");
copyFileSync(automationBinary(), binary);

let app: LaunchedApp | undefined;
afterAll(async () => app?.close());

const web = (pid: number) => memoryOf(pid).filter((process) => process.name.startsWith("WebKitWebProces"));
const webMiB = (pid: number, field: "rssKiB" | "pssKiB") =>
  web(pid).reduce((sum, process) => sum + process[field], 0) / 1024;

it.each(strategies)(
  `plays ${clip} ${plays} times, two at a time, %s`,
  async (strategy) => {
    app = await launchApp({ binary });
    await app.driver.manage().setTimeouts({ script: 120_000 });
    await sleep(3000);
    const samples = [{ plays: 0, rss: webMiB(app.pid, "rssKiB"), pss: webMiB(app.pid, "pssKiB") }];
    const sources = `const context = new AudioContext();
     context.suspend();
     const sound = await context.decodeAudioData(await (await fetch(${JSON.stringify(clip)})).arrayBuffer());
     let sounding = 0;
     window.playPair = () => Promise.all([0, 1].map(async () => {
       sounding += 1;
       await context.resume();
       const source = new AudioBufferSourceNode(context, { buffer: sound });
       source.connect(context.destination);
       const ended = new Promise((resolve) => { source.onended = resolve; });
       source.start();
       await ended;
       source.disconnect();
       if (--sounding === 0) await context.suspend();
     }));`;
    const elements = `const url = URL.createObjectURL(await (await fetch(${JSON.stringify(clip)})).blob());
     const idle = [];
     window.playPair = () => Promise.all([0, 1].map(async () => {
       const audio = ${JSON.stringify(strategy)} === "reused" && idle.pop() || new Audio(url);
       const ended = new Promise((resolve) => { audio.onended = resolve; audio.onerror = resolve; });
       audio.currentTime = 0;
       await audio.play();
       await ended;
       if (${JSON.stringify(strategy)} === "emptied") { audio.removeAttribute("src"); audio.load(); }
       if (${JSON.stringify(strategy)} === "reused") idle.push(audio);
     }));`;
    await pageEval(app.driver, strategy === "sources" ? sources : elements);
    for (let done = 0; done < plays;) {
      for (let pair = 0; pair < 10; pair++) await pageEval(app.driver, "await window.playPair();");
      done += 20;
      samples.push({ plays: done, rss: webMiB(app.pid, "rssKiB"), pss: webMiB(app.pid, "pssKiB") });
    }
    await sleep(20_000);
    const settled = { rss: webMiB(app.pid, "rssKiB"), pss: webMiB(app.pid, "pssKiB") };
    const warm = samples[1]!;
    const last = samples.at(-1)!;
    const per100 = (field: "rss" | "pss") =>
      (((last[field] - warm[field]) / (last.plays - warm.plays)) * 100).toFixed(1);
    console.log(
      `${strategy}: web process PSS by plays ${samples.map((s) => `${s.plays}:${s.pss.toFixed(0)}`).join(" ")} MiB; ` +
        `RSS ${samples[0]!.rss.toFixed(1)} → ${last.rss.toFixed(1)} MiB, ${settled.rss.toFixed(1)} 20 s later; ` +
        `growth after the first 20 plays: RSS ${per100("rss")} MiB, PSS ${per100("pss")} MiB per 100 plays`,
    );
    await app.close();
    app = undefined;
  },
  1_800_000,
);
