// SPDX-License-Identifier: MIT
// The report as a person sees it, on twelve weeks of daily use written through the
// host as the program writes them: at every window size its header and close button
// stay in view and its body scrolls inside it, no heading breaks, it keeps its own
// width, the export button keeps its look under the pointer, and no tooltip lies over it.
import { copyFileSync, mkdirSync } from "node:fs";
import path from "node:path";

import { By, type WebDriver } from "selenium-webdriver";
import { beforeAll, describe, expect, it } from "vitest";

import { openReportFromMenu, pageEval, screenshot, useApp, waitFor } from "./harness";

const app = useApp();
const buildDir = path.resolve(import.meta.dirname, "..", "..", "build");

/**
 * Eight finished focus periods a day for 84 days up to today, forty long-named tasks
 * taking turns as in `make bench-history`: the report's tables, heat map and streak
 * look as they do on ten years.
 */
const WRITE_HISTORY = `
  const day = 86_400_000;
  const today = new Date(); today.setHours(0, 0, 0, 0);
  const calls = [];
  let n = 0;
  for (let d = 84; d >= 0; d--) {
    let at = today.getTime() - d * day + 30 * 60_000;
    for (let i = 0; i < 8; i++, n++) {
      const task = Math.floor(n / 7) % 40;
      calls.push(window.fokusariHistory.call({ cmd: "record", period: {
        key: crypto.randomUUID(), mode: "Pomodoro", startedAt: at, endedAt: at + 1_500_000,
        utcOffsetMinutes: -new Date(at).getTimezoneOffset(), plannedSeconds: 1500, countedSeconds: 1500,
        outcome: "finished", taskId: "task-" + task, taskName: "Task number " + task + ": write the chapter" } }));
      at += 1_560_000;
    }
  }
  await Promise.all(calls);
  return calls.length;`;

async function openReport(driver: WebDriver) {
  await openReportFromMenu(driver);
  await waitFor("the report's tables", () =>
    driver.executeScript<boolean>(
      "return document.querySelectorAll('#reportModal .report-tasks').length === 2",
    ),
  );
}

async function closeReport(driver: WebDriver) {
  await driver.findElement(By.css("#reportModal [aria-label=Close]")).click();
  await waitFor("the report to close", () =>
    driver.executeScript<boolean>("return !document.getElementById('reportModal').open"),
  );
}

/** Where the report falls short at this window size; empty when it does not. */
const faults = (driver: WebDriver) =>
  driver.executeScript<string[]>(`
    const faults = [];
    const inView = (selector) => {
      const box = document.querySelector(selector).getBoundingClientRect();
      if (box.top < 0 || box.left < 0 || box.bottom > innerHeight || box.right > innerWidth)
        faults.push(selector + " out of view: " + JSON.stringify(box));
    };
    inView("#reportModal-header");
    inView("#reportModal [aria-label=Close]");
    inView("#reportModal-content");
    for (const heading of document.querySelectorAll("#reportModal h3, #reportModal thead th")) {
      const range = document.createRange();
      range.selectNodeContents(heading);
      const lines = new Set([...range.getClientRects()].map((rect) => Math.round(rect.top)));
      if (lines.size !== 1) faults.push(heading.textContent + " on " + lines.size + " lines");
    }
    // The rest is reached by scrolling the body: the export button last.
    const body = document.querySelector(".report-body");
    body.scrollTop = body.scrollHeight;
    inView(".report-export__button");
    body.scrollTop = 0;
    return faults;`);

describe("report", () => {
  beforeAll(async () => {
    expect(await pageEval<number>(app.driver, WRITE_HISTORY)).toBe(85 * 8);
  }, 120_000);

  it.each([
    [1280, 900],
    [768, 700],
    [360, 640],
  ])(
    "at %i x %i keeps its header and close button in view and every heading on one line",
    async (width, height) => {
      const driver = app.driver;
      await driver.manage().window().setRect({ width, height });
      await waitFor(`a ${width} x ${height} page`, () =>
        driver.executeScript<boolean>(`return innerWidth === ${width} && innerHeight === ${height}`),
      );
      await openReport(driver);
      expect(await faults(driver)).toEqual([]);
      // Its own width: 46rem, or the window less its margins.
      expect(
        await driver.executeScript<number>(
          "return document.getElementById('reportModal-content').offsetWidth",
        ),
      ).toBe(Math.min(736, width - 32));
      mkdirSync(buildDir, { recursive: true });
      copyFileSync(
        await screenshot(`report-${width}x${height}`),
        path.join(buildDir, `report-${width}x${height}.png`),
      );
      await closeReport(driver);
    },
  );

  it("keeps the export button's look under the pointer, and no tooltip over the open report", async () => {
    const driver = app.driver;
    await openReport(driver);
    const button = await driver.findElement(By.css(".report-export__button"));
    const look = () =>
      driver.executeScript<{ color: string; veil: string; panel: string }>(
        `const style = getComputedStyle(arguments[0]);
         return { color: style.backgroundColor, veil: style.backgroundImage,
                  panel: getComputedStyle(document.getElementById("reportModal-content")).backgroundColor };`,
        button,
      );
    await driver.executeScript("arguments[0].scrollIntoView({ block: 'center' })", button);
    const resting = await look();
    await driver.actions().move({ origin: button }).perform();
    await waitFor("the pointer over the export button", () =>
      driver.executeScript<boolean>("return arguments[0].matches(':hover')", button),
    );
    const hovered = await look();
    expect(hovered.color).toBe(resting.color);
    expect(hovered.color).not.toBe(hovered.panel);
    expect(hovered.veil).toMatch(/gradient/);
    // The page's native tooltips come from title attributes; none is left to show over the report.
    expect(await driver.executeScript<number>("return document.querySelectorAll('[title]').length")).toBe(0);
    await closeReport(driver);
  });
});
