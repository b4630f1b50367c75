// SPDX-License-Identifier: MIT
// The period history in the running program: a one-minute focus period is written by
// the host, is in the report after a restart, and the CSV export (through GTK's save
// dialog, answered as a person would) holds it.
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";

import { By, type WebDriver } from "selenium-webdriver";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import {
  freshDataHome,
  launchApp,
  openReportFromMenu,
  type LaunchedApp,
  pageEval,
  scratchDir,
  screenshot,
  startWindowManager,
  waitFor,
  waitForClickable,
  windowsOf,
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
    await openReportFromMenu(app.driver);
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

describe("export dialog", () => {
  let app: LaunchedApp | undefined;

  beforeAll(async () => {
    await startWindowManager();
  });
  afterEach(async () => {
    await app?.close();
    app = undefined;
  });

  const status = () => text(app!.driver, ".report-export [role=status]");
  const dialogs = () => windowsOf(app!.pid, "^Export history$");
  /** Opens the save dialog from the focused "Export CSV" with Return, answers it with `key`. */
  async function answerDialog(key: string): Promise<void> {
    await x11("xdotool", ["key", "--clearmodifiers", "Return"]);
    const dialog = await waitFor("the save dialog", async () => (await dialogs())[0]);
    await x11("xdotool", ["windowactivate", "--sync", dialog]);
    await x11("xdotool", ["key", "--clearmodifiers", key]);
    await waitFor("the save dialog to close", async () => (await dialogs()).length === 0);
  }
  async function openReport(): Promise<void> {
    await openReportFromMenu(app!.driver);
    await waitFor(
      "the report to take the focus",
      async () =>
        (await app!.driver.executeScript("return document.activeElement?.getAttribute('aria-label')")) ===
        "Close",
    );
    await x11("xdotool", ["windowactivate", "--sync", app!.windowId]);
  }
  const focusedExport = () =>
    app!.driver.executeScript<boolean>(
      `const button = document.querySelector(".report-export__button");
       return document.hasFocus() && document.activeElement === button && button.matches(":focus-visible");`,
    );

  it("opens in the home folder when there is no Documents folder, and gives the focus back to Export CSV", async () => {
    const home = scratchDir("home-");
    app = await launchApp({ home });
    await openReport();
    // To "Export CSV" with Tab, as a person would.
    for (let stop = 0; stop < 20 && !(await focusedExport()); stop++) {
      await x11("xdotool", ["key", "--clearmodifiers", "Tab"]);
    }
    expect(await focusedExport()).toBe(true);

    await answerDialog("Escape");
    await waitFor("the focus back on Export CSV, with its ring", focusedExport);
    expect(await status()).toBe("");

    // Return works on it again at once: the dialog opens, and saves under its suggested name.
    await answerDialog("Return");
    await waitFor("the export to finish", async () => (await status()).startsWith("Saved to"));
    const saved = (await status()).slice("Saved to ".length);
    expect(path.dirname(saved)).toBe(home);
    expect(path.basename(saved)).toMatch(/^fokusari-history-\d{4}-\d\d-\d\d\.csv$/);
    expect(readFileSync(saved, "utf8")).toMatch(/^started_at_utc,/);
    await waitFor("the focus back on Export CSV, with its ring", focusedExport);
  }, 120_000);

  it("opens in the desktop's Documents folder when there is one", async () => {
    const home = scratchDir("home-");
    const dataHome = freshDataHome();
    mkdirSync(path.join(home, "Papers"));
    mkdirSync(path.join(dataHome, ".config"), { recursive: true });
    writeFileSync(path.join(dataHome, ".config", "user-dirs.dirs"), 'XDG_DOCUMENTS_DIR="$HOME/Papers"\n');
    app = await launchApp({ home, dataHome });
    await openReport();
    await app.driver.executeScript(`document.querySelector(".report-export__button").focus()`);
    await answerDialog("Return");
    await waitFor("the export to finish", async () => (await status()).startsWith("Saved to"));
    expect(path.dirname((await status()).slice("Saved to ".length))).toBe(path.join(home, "Papers"));
  }, 120_000);
});

describe("history under hostile and unlucky names", () => {
  let app: LaunchedApp | undefined;
  beforeAll(async () => {
    await startWindowManager();
  });
  afterAll(async () => {
    await app?.close();
  });

  const LONG = { ...TASK, id: "e2e-long", name: "é".repeat(8193) }; // 16,386 bytes of UTF-8
  const PLAIN = { ...TASK, id: "e2e-plain", name: "Plain" };
  const readAll = (driver: WebDriver) =>
    pageEval<{ periods: { mode: string; task: number | null }[]; tasks: { name: string }[] }>(
      driver,
      `return await fokusariHistory.call({ cmd: "read", from: Date.now() - 86400000, to: Date.now() + 1 });`,
    );

  /** Runs the shown period for a second or two, pauses it and skips it: a short period that is written. */
  async function runAndSkip(driver: WebDriver): Promise<void> {
    const before = await text(driver, '[role="timer"]');
    await (await waitForClickable(driver, ".play-button")).click();
    await waitFor("a second counted", async () => (await text(driver, '[role="timer"]')) !== before);
    await driver.findElement(By.css(".play-button")).click();
    await waitFor(
      "the pause",
      async () =>
        (await driver.findElement(By.css(".play-button")).getAttribute("aria-label")) === "Start timer",
    );
    await driver
      .findElement(By.xpath('//button[contains(@class,"control-tile-button")][normalize-space(.)="Skip"]'))
      .click();
    await waitFor("the next period", async () => (await text(driver, '[role="timer"]')) === "01:00");
  }

  it("drops a period the host refuses, shows the refusal once, and writes the periods after it", async () => {
    app = await launchApp({ dataHome: freshDataHome() });
    const { driver } = app;
    await pageEval(
      driver,
      `localStorage.setItem("timers", '{"Pomodoro":1,"Short Break":1,"Long Break":1,"LongBreakInterval":4}');
       localStorage.setItem("tasks", JSON.stringify(${JSON.stringify([LONG, PLAIN])}));
       localStorage.setItem("selectedTask", JSON.stringify(${JSON.stringify(LONG)}));`,
    );
    await driver.navigate().refresh();
    await waitFor("the stored minute", async () => (await text(driver, '[role="timer"]')) === "01:00");
    await runAndSkip(driver); // focus, with the name the host refuses
    await driver.executeScript(
      `[...document.querySelectorAll(".task-row")].find((row) => row.textContent.includes("Plain")).querySelector(".task-row__spacer").click()`,
    );
    await runAndSkip(driver); // the short break
    await runAndSkip(driver); // the next focus period

    await waitFor("two periods written", async () => (await readAll(driver)).periods.length === 2);
    const stored = await readAll(driver);
    expect(stored.periods.map((period) => period.mode)).toEqual(["Short Break", "Pomodoro"]);
    expect(stored.tasks.map((task) => task.name)).toEqual(["Plain"]);

    const notices = () =>
      driver.executeScript<string[]>(
        "return [...document.querySelectorAll('#reportModal .report-notice')].map((notice) => notice.textContent)",
      );
    const openReport = async () => {
      await openReportFromMenu(driver);
      await waitFor(
        "the report",
        async () => (await text(driver, "#report-today [data-figure=finished]")) !== "",
      );
    };
    await openReport();
    expect(await notices()).toEqual([expect.stringContaining("invalid `taskName`: too long")]);
    await driver.findElement(By.css("#reportModal [aria-label=Close]")).click();
    await waitFor(
      "the report to close",
      async () => (await text(driver, "#report-today [data-figure=finished]")) === "",
    );
    await openReport();
    expect(await notices()).toEqual([]);
    expect((await readAll(driver)).periods).toHaveLength(2);
  }, 120_000);

  it("answers a call whose text holds a lone surrogate, and keeps the name readable", async () => {
    const { driver } = app!;
    const answer = await pageEval(
      driver,
      `const now = Date.now();
       return await fokusariHistory.call({ cmd: "record", period: {
         key: "5e2e0000-0000-4000-8000-000000000001", mode: "Pomodoro", startedAt: now - 60000, endedAt: now,
         utcOffsetMinutes: 0, plannedSeconds: 60, countedSeconds: 60, outcome: "skipped",
         taskId: "half", taskName: "half \\ud83d of a pair" } });`,
    );
    expect(answer).toBe(true);
    const stored = await readAll(driver);
    expect(stored.tasks.map((task) => task.name)).toContain("half \ufffd of a pair");
  });
});
