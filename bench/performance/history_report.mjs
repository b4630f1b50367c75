// SPDX-License-Identifier: MIT
// The page's half of opening the report over ten years of history: the host's answer
// (written by history_bench) parsed as the bridge delivers it and joined with its tasks
// by the page's history adapter, then the report built from it (day split, weeks,
// tasks, heat map, streak). The streak's further reads are answered from the same ten
// years, kept in memory here.
//   node bench/performance/history_report.mjs <answer.json>
import { readFileSync } from "node:fs";

import * as esbuild from "esbuild";

const answerText = readFileSync(process.argv[2], "utf8");
const page = new URL("../../page/", import.meta.url).pathname;
const bundled = await esbuild.build({
  stdin: {
    contents: `export { loadReport } from "./history/load-report.ts";
               export { createBrowserHistory } from "./platform/history.ts";`,
    resolveDir: page,
  },
  bundle: true,
  format: "esm",
  platform: "node",
  write: false,
});
const { loadReport, createBrowserHistory } = await import(
  "data:text/javascript;base64," + Buffer.from(bundled.outputFiles[0].text).toString("base64")
);

const DAY = 86_400_000;
const now = Date.now();
// Every day of ten years with a finished focus period, as history_bench writes them.
const yearsText = JSON.stringify({
  periods: Array.from({ length: 3650 * 8 }, (_, i) => {
    const start =
      (Math.floor(now / DAY) - 3650 + Math.floor(i / 8)) * DAY + 12 * 3_600_000 + (i % 8) * 1_860_000;
    return {
      mode: "Pomodoro",
      startedAt: start,
      endedAt: start + 1_500_000,
      utcOffsetMinutes: -180,
      plannedSeconds: 1500,
      countedSeconds: 1500,
      outcome: "finished",
      task: 0,
    };
  }),
});
const years = JSON.parse(yearsText).periods;

// The bridge as the page sees it: each answer arrives as text run in the page.
globalThis.fokusariHistory = {
  call: async ({ cmd, from, to }) => {
    if (cmd === "focusEnds")
      return JSON.parse(
        JSON.stringify({
          ends: years.filter((p) => p.endedAt >= from && p.endedAt < to).map((p) => p.endedAt),
          next: null,
        }),
      );
    if (to >= now) return JSON.parse(answerText);
    return JSON.parse(
      JSON.stringify({
        periods: years.filter((p) => p.endedAt > from && p.startedAt < to),
        tasks: [{ id: "t", name: "Task" }],
        notice: null,
        noticeId: null,
        next: null,
      }),
    );
  },
};
const history = createBrowserHistory();
const wallClock = { now: () => now, utcOffsetMinutes: () => -180 };

const times = [];
let streak = 0;
for (let round = 0; round < 11; round++) {
  const start = performance.now();
  const { report } = await loadReport(history, wallClock);
  times.push(performance.now() - start);
  streak = report.streak;
}
times.sort((a, b) => a - b);
console.log(
  `page: report built (streak ${streak} days, 12-week answer ${answerText.length} bytes): median ${times[5].toFixed(1)} ms`,
);
