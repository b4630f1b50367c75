// SPDX-License-Identifier: MIT
// The period history in the running program: a one-minute focus period is written by
// the host, is in the report after a restart, and the CSV export (through GTK's save
// dialog, answered as a person would) holds it.
import { copyFileSync, existsSync, mkdirSync, readFileSync } from "node:fs";
import path from "node:path";

import { By, type WebDriver } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import {
  freshDataHome,
  launchApp,
  type LaunchedApp,
  pageEval,
  screenshot,
  startWindowManager,
  waitFor,
  waitForClickable,
  x11,
} from "./harness";

const TASK = {
  id: "e2e-task-1",
  name: 'Write, "the report"',
  estimatedPomodoros: 1,
  isCompleted: false,
  pomodoroCount: 0,
};
const buildDir = path.resolve(import.meta.dirname, "..", "..", "build");

const text = (driver: WebDriver, selector: string) =>
  driver.executeScript<string>(`return document.querySelector(arguments[0])?.textContent ?? ""`, selector);

describe("history", () => {
  let dataHome: string;
  let app: LaunchedApp | undefined;

  beforeAll(async () => {
    await startWindowManager();
    dataHome = freshDataHome();
  });
  afterAll(async () => {
    await app?.close();
  });

  it("keeps a finished focus period through a restart, shows it in the report and exports it", async () => {
    app = await launchApp({ dataHome });
    // A one-minute focus period with a task selected, set as the page stores them.
    await pageEval(
      app.driver,
      `localStorage.setItem("timers", '{"Pomodoro":1,"Short Break":1,"Long Break":1,"LongBreakInterval":4}');
       localStorage.setItem("tasks", JSON.stringify([${JSON.stringify(TASK)}]));
       localStorage.setItem("selectedTask", JSON.stringify(${JSON.stringify(TASK)}));`,
    );
    await app.driver.navigate().refresh();
    await waitFor("the stored minute", async () => (await text(app!.driver, '[role="timer"]')) === "01:00");
    await (await waitForClickable(app.driver, ".play-button")).click();
    await waitFor(
      "the focus period to run out",
      async () =>
        (await text(app!.driver, '[role="timer"]')) === "01:00" &&
        (await app!.driver.executeScript<string>("return document.documentElement.dataset.mode")) ===
          "short-break",
      { timeoutMs: 120_000 },
    );
    const file = path.join(dataHome, "com.fokusari.dev", "history.sqlite3");
    await waitFor("the history file", () => existsSync(file));
    await app.close();
    app = undefined;

    app = await launchApp({ dataHome });
    await (await waitForClickable(app.driver, ".corner-menu__button")).click();
    await app.driver
      .findElement(By.xpath('//*[@role="menuitem"][normalize-space(.)="Focus report"]'))
      .click();
    await waitFor(
      "the report",
      async () => (await text(app!.driver, "#report-today [data-figure=finished]")) === "1",
    );
    expect(await text(app.driver, "#report-today [data-figure=focus-minutes]")).toBe("1 min");
    expect(await text(app.driver, "#report-week [data-figure=finished]")).toBe("1");
    expect(await text(app.driver, "#report-today .report-tasks tbody th")).toBe(TASK.name);
    expect(await text(app.driver, "#report-streak")).toContain("1 day");
    // The picture has its text alternative.
    const heatMapLabel = await app.driver
      .findElement(By.css("[data-testid=heat-map]"))
      .getAttribute("aria-label");
    expect(heatMapLabel).toContain("1 min on 1 day");
    // The dialog took the focus (its close button), as the settings dialog does.
    expect(await app.driver.executeScript("return document.activeElement?.getAttribute('aria-label')")).toBe(
      "Close",
    );
    mkdirSync(buildDir, { recursive: true });
    copyFileSync(await screenshot("history-report"), path.join(buildDir, "history-report.png"));

    // Export: GTK's save dialog opens over the window; type a full path and press Return.
    const target = path.join(dataHome, "exported history.csv");
    await app.driver.findElement(By.css(".report-export__button")).click();
    const dialog = await waitFor("the save dialog", async () => {
      const found = await x11("xdotool", ["search", "--onlyvisible", "--name", "^Export history$"]).catch(
        () => "",
      );
      return found
        .split("\n")
        .find((line) => line.trim())
        ?.trim();
    });
    await x11("xdotool", ["windowactivate", "--sync", dialog]);
    await x11("xdotool", ["key", "--clearmodifiers", "ctrl+a"]);
    await x11("xdotool", ["type", "--delay", "10", target]);
    await x11("xdotool", ["key", "Return"]);
    await waitFor("the export to finish", async () =>
      (await text(app!.driver, ".report-export [role=status]")).startsWith("Saved to"),
    );
    expect(await text(app.driver, ".report-export [role=status]")).toBe(`Saved to ${target}`);

    const lines = readFileSync(target, "utf8").split("\r\n");
    expect(lines[0]).toBe(
      "started_at_utc,ended_at_utc,utc_offset,mode,planned_seconds,counted_seconds,outcome,task_id,task_name",
    );
    expect(lines).toHaveLength(3); // the header, one period, and the last line's end
    expect(lines[1]).toMatch(
      /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ,\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ,[+-]\d\d:\d\d,Pomodoro,60,60,finished,e2e-task-1,"Write, ""the report"""$/,
    );
    expect(lines[2]).toBe("");
  }, 240_000);
});
