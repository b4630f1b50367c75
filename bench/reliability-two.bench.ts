// SPDX-License-Identifier: MIT
// Two instances on one data folder for ten minutes of use: each in turn adds a task,
// plays a few seconds, pauses, and now and then ticks a task off or skips a period.
// After every round both must still answer and what each page reads from storage
// must be valid JSON of the stored forms; at the end a third start must load it.
//   RELIABILITY_MINUTES=10 npx vitest run --config bench/reliability.vitest.config.ts \
//     bench/reliability-two.bench.ts
import { copyFileSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { By, Key, type WebDriver } from "selenium-webdriver";
import { afterAll, expect, it } from "vitest";

import { automationBinary, freshDataHome, type LaunchedApp, launchApp, sleep, waitFor } from "../tests/e2e/harness";

const minutes = Number(process.env.RELIABILITY_MINUTES ?? 10);
// A private copy, so a rebuild during the run cannot fail a start.
const binary = path.join(mkdtempSync(path.join(tmpdir(), "fokusari-two-")), "fokusari-automation");
copyFileSync(automationBinary(), binary);
const apps: LaunchedApp[] = [];
afterAll(async () => {
  for (const app of apps) await app.close();
});

// Every stored key in the form the program writes, or a description of what is wrong.
const checkStorage = (driver: WebDriver) =>
  driver.executeScript<string[]>(`
    const problems = [];
    const read = (key) => {
      const text = localStorage.getItem(key);
      if (text === null) return undefined;
      try { return JSON.parse(text); } catch { problems.push(key + ": not JSON"); return undefined; }
    };
    const isTask = (t) => t && typeof t === "object" && typeof t.id === "string" && typeof t.name === "string" &&
      Number.isFinite(t.estimatedPomodoros) && typeof t.isCompleted === "boolean" && Number.isInteger(t.pomodoroCount);
    const timers = read("timers");
    if (!timers || ["Pomodoro", "Short Break", "Long Break", "LongBreakInterval"].some((k) => !Number.isInteger(timers[k])))
      problems.push("timers: " + JSON.stringify(timers));
    for (const key of ["autoStartPomodoros", "autoStartBreaks"])
      if (typeof read(key) !== "boolean") problems.push(key + ": " + localStorage.getItem(key));
    const tasks = read("tasks");
    if (!Array.isArray(tasks) || !tasks.every(isTask)) problems.push("tasks: not a list of tasks");
    const selected = read("selectedTask");
    if (!isTask(selected)) problems.push("selectedTask: " + localStorage.getItem("selectedTask"));
    for (let i = 0; i < localStorage.length; i++)
      if (localStorage.key(i).endsWith(".unreadable-backup")) problems.push("backup made: " + localStorage.key(i));
    return problems;`);

const time = (driver: WebDriver) => driver.findElement(By.css('[role="timer"]')).getText();

async function useOnce(driver: WebDriver, name: string, round: number): Promise<void> {
  if ((await driver.findElements(By.css(".task-card--add"))).length === 0) {
    await driver.findElement(By.css(".tasks-panel__add")).click();
  }
  await driver.findElement(By.css(".task-card--add .task-card__name")).sendKeys(name, Key.ENTER);
  await waitFor(`task ${name} in the list`, () =>
    driver.executeScript<boolean>(
      "return [...document.querySelectorAll('.task-row__name')].some((n) => n.textContent === arguments[0])",
      name,
    ),
  );
  if (round % 3 === 2) {
    const toggles = await driver.findElements(By.css(".task-row__toggle"));
    await toggles[0]?.click();
  }
  const play = driver.findElement(By.css(".play-button"));
  const before = await time(driver);
  await play.click();
  await waitFor("the count to move", async () => (await time(driver)) !== before);
  await play.click();
  await waitFor("the pause", async () => (await play.getAttribute("aria-label")) === "Start timer");
  if (round % 5 === 4) {
    await driver.findElement(By.xpath('//button[contains(@class,"control-tile-button")][normalize-space(.)="Skip"]')).click();
  }
}

it(`two instances on one data folder for ${minutes} minutes`, async () => {
  const dataHome = freshDataHome();
  apps.push(await launchApp({ dataHome, binary }), await launchApp({ dataHome, binary }));
  const [one, two] = apps as [LaunchedApp, LaunchedApp];
  const problems: string[] = [];
  let rounds = 0;
  const end = Date.now() + minutes * 60_000;
  while (Date.now() < end) {
    for (const [index, app] of [one, two].entries()) {
      await useOnce(app.driver, `instance ${index + 1} task ${rounds}`, rounds);
      for (const problem of await checkStorage(app.driver)) problems.push(`round ${rounds}, instance ${index + 1}: ${problem}`);
    }
    rounds += 1;
    await sleep(1000);
  }
  console.log(`${rounds} rounds; problems: ${problems.length ? problems.join("; ") : "none"}`);
  const lists = await Promise.all(
    [one, two].map((app) => app.driver.executeScript<number>("return document.querySelectorAll('.task-row').length")),
  );
  console.log(`tasks shown at the end: instance 1 ${lists[0]}, instance 2 ${lists[1]}`);
  for (const app of apps.splice(0)) await app.close();

  const third = await launchApp({ dataHome, binary });
  apps.push(third);
  await sleep(1500);
  const stored = await checkStorage(third.driver);
  const loaded = await third.driver.executeScript<number>("return document.querySelectorAll('.task-row').length");
  console.log(`third start: ${loaded} tasks loaded; storage problems: ${stored.length ? stored.join("; ") : "none"}`);
  expect(problems).toEqual([]);
  expect(stored).toEqual([]);
  expect(loaded).toBeGreaterThan(0);
});
