// SPDX-License-Identifier: MIT
// How soon a page with 10,000 stored tasks takes input, and what using the list costs.
// Each run stores 10,000 tasks (the last one current), reloads the page and measures:
// reload to a play button that takes clicks; a WebDriver click on play to the button
// saying "Pause timer"; that click to the first second counted; the elements in the
// document; the style and layout after the colours of another mode are set on the root
// (as at the end of a focus period); scrolling to the end
// until the last row is drawn and two frames have passed; a click on the last row's
// tick to its checkbox saying so.
//   MANY_TASKS_RUNS=5 npx vitest run --config bench/reliability/vitest.config.ts \
//     bench/reliability/many-tasks.bench.ts
// Prints each run and the medians; writes them to build/reliability/many-tasks-<time>.json.
import { copyFileSync, mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { By } from "selenium-webdriver";
import { afterAll, it } from "vitest";

import {
  MANY_TASKS_JS,
  automationBinary,
  type LaunchedApp,
  launchApp,
  pageEval,
  waitFor,
} from "../../tests/e2e/harness";

// A private copy, so a rebuild during the run cannot fail a start.
const binary = path.join(mkdtempSync(path.join(tmpdir(), "fokusari-many-")), "fokusari-automation");
copyFileSync(automationBinary(), binary);

const runs = Number(process.env.MANY_TASKS_RUNS ?? 5);
const seed = `
  localStorage.clear();
  localStorage.setItem("tasks", ${MANY_TASKS_JS});
  localStorage.setItem("selectedTask", JSON.stringify({ id: "t9999", name: "Task 9999", estimatedPomodoros: 20, isCompleted: false, pomodoroCount: 4 }));
  location.reload();`;

interface Run {
  clickableMs: number;
  clickMs: number;
  firstSecondMs: number;
  rows: number;
  elements: number;
  modeColoursMs: number;
  toEndMs: number;
  tickMs: number;
}

let app: LaunchedApp | undefined;
afterAll(async () => {
  await app?.close();
});

const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle]! : (sorted[middle - 1]! + sorted[middle]!) / 2;
};

it("10,000 stored tasks: time to input and the cost of using the list", async () => {
  app = await launchApp({ binary });
  const { driver } = app;
  const results: Run[] = [];
  for (let run = 0; run < runs; run++) {
    const reloaded = Date.now();
    await driver.executeScript(seed);
    await waitFor(
      "the reload",
      async () => (await driver.executeScript("return document.readyState")) === "complete",
      {
        timeoutMs: 120_000,
      },
    );
    await waitFor(
      "the play button to take clicks",
      () =>
        driver.executeScript<boolean>(`
          const button = document.querySelector('.play-button');
          if (!button || document.querySelector('.loading-overlay--shown')) return false;
          const box = button.getBoundingClientRect();
          return button.contains(document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2));`),
      { timeoutMs: 120_000, intervalMs: 20 },
    );
    const clickableMs = Date.now() - reloaded;

    const play = await driver.findElement(By.css(".play-button"));
    const clicked = Date.now();
    await play.click();
    await waitFor("the timer to run", async () => (await play.getAttribute("aria-label")) === "Pause timer", {
      timeoutMs: 60_000,
      intervalMs: 20,
    });
    const clickMs = Date.now() - clicked;
    await waitFor(
      "the first second",
      async () => (await driver.findElement(By.css('[role="timer"]')).getText()) !== "25:00",
      {
        timeoutMs: 60_000,
        intervalMs: 20,
      },
    );
    const firstSecondMs = Date.now() - clicked;
    await play.click();

    const inPage = await pageEval<Omit<Run, "clickableMs" | "clickMs" | "firstSecondMs" | "tickMs">>(
      driver,
      `const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
       const rows = document.querySelectorAll('.task-row').length;
       const elements = document.getElementsByTagName('*').length;
       // What a change of mode costs: its colours are custom properties on the root.
       const root = document.documentElement.style;
       const primary = root.getPropertyValue('--primary');
       let started = performance.now();
       root.setProperty('--primary', '#123456');
       document.body.offsetHeight;
       const modeColoursMs = performance.now() - started;
       root.setProperty('--primary', primary);
       await frame();
       started = performance.now();
       const last = () => [...document.querySelectorAll('.task-row__name')].find((name) => name.textContent === 'Task 9999');
       for (let i = 0; i < 100 && !last(); i++) {
         window.scrollTo(0, document.documentElement.scrollHeight);
         await frame();
       }
       window.scrollTo(0, document.documentElement.scrollHeight);
       await frame();
       await frame();
       const toEndMs = performance.now() - started;
       if (!last()) throw new Error('the last row was not drawn at the end of the page');
       return { rows, elements, modeColoursMs, toEndMs };`,
    );

    const tick = await driver.findElement(
      By.xpath(
        `//div[@role="listitem"][.//button[contains(@class,"task-row__name")][.="Task 9999"]]//button[@role="checkbox"]`,
      ),
    );
    const before = await tick.getAttribute("aria-checked");
    const ticked = Date.now();
    await tick.click();
    await waitFor("the tick", async () => (await tick.getAttribute("aria-checked")) !== before, {
      timeoutMs: 60_000,
      intervalMs: 20,
    });
    const tickMs = Date.now() - ticked;

    const result = { clickableMs, clickMs, firstSecondMs, ...inPage, tickMs };
    results.push(result);
    console.log(
      `run ${run + 1}: ${JSON.stringify(result, (_, value) => (typeof value === "number" ? Math.round(value) : value))}`,
    );
  }
  const medians = Object.fromEntries(
    (Object.keys(results[0]!) as (keyof Run)[]).map((key) => [
      key,
      Math.round(median(results.map((result) => result[key]))),
    ]),
  );
  console.log(`medians of ${runs} runs: ${JSON.stringify(medians)}`);
  const out = path.resolve("build/reliability");
  mkdirSync(out, { recursive: true });
  writeFileSync(
    path.join(out, `many-tasks-${new Date().toISOString().replace(/[:.]/g, "-")}.json`),
    JSON.stringify({ runs: results, medians }, null, 1),
  );
}, 1_800_000);
