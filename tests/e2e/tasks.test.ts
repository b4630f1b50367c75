// SPDX-License-Identifier: MIT
// The tasks panel as a person uses it: real clicks and keys in the running program,
// one day's list from the first task to a restart.
import { By, Key, type WebDriver, type WebElement } from "selenium-webdriver";
import { describe, expect, it } from "vitest";

import { eventually, screenshot, useApp, waitFor } from "./harness";

const css = (driver: WebDriver, selector: string) => driver.findElement(By.css(selector));
const button = (driver: WebDriver, label: string) =>
  driver.findElement(By.xpath(`//button[normalize-space(.)="${label}"]`));
const rowName = (driver: WebDriver, name: string) =>
  driver.findElement(By.xpath(`//button[contains(@class,"task-row__name")][.="${name}"]`));
const rowOf = (driver: WebDriver, name: string) =>
  driver.findElement(
    By.xpath(
      `//div[contains(concat(" ", @class, " "), " task-row ")][.//button[contains(@class,"task-row__name")][.="${name}"]]`,
    ),
  );
const nameInput = (driver: WebDriver) => css(driver, ".task-card--add .task-card__name");
const estimate = (driver: WebDriver) => css(driver, ".task-card--add .est-field__input");

/** What the list shows: name, count and whether the row is the current task. */
const rows = (driver: WebDriver) =>
  driver.executeScript<{ name: string; count: string; current: boolean; done: boolean }[]>(`
    return [...document.querySelectorAll('.task-row')].map((row) => ({
      name: row.querySelector('.task-row__name').textContent,
      count: row.querySelector('.task-row__count').textContent,
      current: getComputedStyle(row).borderLeftColor === 'rgb(255, 0, 0)',
      done: row.querySelector('.task-row__toggle').getAttribute('aria-checked') === 'true',
    }));`);
const focusedClass = (driver: WebDriver) =>
  driver.executeScript<string>("return document.activeElement.className");
const count = async (driver: WebDriver, selector: string) =>
  (await driver.findElements(By.css(selector))).length;

/** Empties a field the way a person does: select all, then delete. */
async function retype(field: WebElement, text: string): Promise<void> {
  await field.sendKeys(Key.END);
  const length = ((await field.getAttribute("value")) ?? "").length;
  for (let i = 0; i < length; i++) await field.sendKeys(Key.BACK_SPACE);
  if (text !== "") await field.sendKeys(text);
}

describe("tasks panel", () => {
  const app = useApp();

  it("adds tasks from the card: a blank name is refused, the first task becomes current, the estimate is kept in bounds", async () => {
    const { driver } = app;
    const empty = await css(driver, '[role="alert"]');
    expect(await empty.getText()).toBe("Tasks will be shown here");

    await css(driver, ".tasks-panel__add").click();
    await eventually(() => focusedClass(driver)).toContain("task-card__name");
    expect(await count(driver, '[role="alert"]')).toBe(0);
    expect(await estimate(driver).getAttribute("value")).toBe("1");

    // A blank name: the card keeps it and the focus, and adds nothing. The button's
    // own click is seen first, so a row that were added would be there by then.
    await nameInput(driver).sendKeys("   ");
    await driver.executeScript(
      `window.e2eSaveClicked = false;
       document.querySelector('.task-card--add').addEventListener('click', () => { window.e2eSaveClicked = true; }, { once: true });`,
    );
    await button(driver, "Save").click();
    await eventually(() => driver.executeScript("return window.e2eSaveClicked")).toBe(true);
    expect(await rows(driver)).toEqual([]);
    expect(await nameInput(driver).getAttribute("value")).toBe("   ");
    expect(await focusedClass(driver)).toContain("task-card__name");
    await retype(await nameInput(driver), "");

    // Out-of-range and fractional estimates are rewritten when the field is left.
    await retype(await estimate(driver), "25");
    await nameInput(driver).sendKeys("Write report", Key.ENTER);
    await eventually(() => rows(driver)).toHaveLength(1);
    expect(await estimate(driver).getAttribute("value")).toBe("20");
    expect(await nameInput(driver).getAttribute("value")).toBe("");
    await eventually(() => focusedClass(driver)).toContain("task-card__name");

    await retype(await estimate(driver), "0");
    await nameInput(driver).sendKeys("Review");
    await button(driver, "Save").click();
    await eventually(() => rows(driver)).toHaveLength(2);
    expect(await estimate(driver).getAttribute("value")).toBe("1");

    await retype(await estimate(driver), "1.5");
    await nameInput(driver).sendKeys("Plan");
    await button(driver, "Save").click();
    await eventually(() => rows(driver)).toHaveLength(3);
    expect(await estimate(driver).getAttribute("value")).toBe("1.5");

    expect(await rows(driver)).toEqual([
      { name: "Write report", count: "0/20", current: true, done: false },
      { name: "Review", count: "0/1", current: false, done: false },
      { name: "Plan", count: "0/1", current: false, done: false },
    ]);
    // The card stays open for the next task, with the focus in its empty name.
    expect(await nameInput(driver).getAttribute("value")).toBe("");
    await eventually(() => focusedClass(driver)).toContain("task-card__name");
    await screenshot("tasks-add-card");
  });

  it("starts a new empty card on 'Add Task', and closes the card when a task name is clicked", async () => {
    const { driver } = app;
    await nameInput(driver).sendKeys("half typed");
    await css(driver, ".tasks-panel__add").click();
    await eventually(() => nameInput(driver).getAttribute("value")).toBe("");
    expect(await count(driver, ".task-card--add")).toBe(1);
    expect(await estimate(driver).getAttribute("value")).toBe("1");

    await nameInput(driver).sendKeys("draft");
    await rowName(driver, "Review").click();
    await eventually(() => count(driver, ".task-card--add")).toBe(0);
    await eventually(async () => (await rows(driver)).map((row) => row.current)).toEqual([
      false,
      true,
      false,
    ]);
  });

  it("ticks a task off, selects another by its name, edits one and deletes one", async () => {
    const { driver } = app;
    await rowOf(driver, "Write report").findElement(By.css(".task-row__toggle")).click();
    await eventually(() => rowName(driver, "Write report").getCssValue("text-decoration-line")).toBe(
      "line-through",
    );
    await eventually(() => rowName(driver, "Write report").getCssValue("color")).toBe("rgb(187, 187, 187)");

    await rowName(driver, "Plan").click();
    await eventually(async () => (await rows(driver)).find((row) => row.current)?.name).toBe("Plan");
    await rowOf(driver, "Plan").findElement(By.css(".task-row__edit")).click();
    const editName = await waitFor("the edit card", () =>
      driver.findElement(By.css(".task-card--edit .task-card__name")),
    );
    await eventually(() => focusedClass(driver)).toContain("task-card__name");
    expect(await editName.getAttribute("value")).toBe("Plan");
    await editName.sendKeys(" the week");
    const editEstimate = await css(driver, ".task-card--edit .est-field__input");
    // Shift is pressed and released as its own key: WebKit's driver keeps a chord's
    // modifier held for the keys that follow.
    await editEstimate.click();
    await driver
      .actions()
      .sendKeys(Key.ARROW_UP)
      .keyDown(Key.SHIFT)
      .sendKeys(Key.ARROW_UP)
      .keyUp(Key.SHIFT)
      .sendKeys(Key.ARROW_DOWN)
      .perform();
    await eventually(() => editEstimate.getAttribute("value")).toBe("11");
    await retype(editEstimate, "5");
    await screenshot("tasks-edit-card");
    await button(driver, "Save").click();
    await eventually(() => count(driver, ".task-card--edit")).toBe(0);

    await rowOf(driver, "Review").findElement(By.css(".task-row__edit")).click();
    await (await waitFor("the edit card's Delete", () => button(driver, "Delete"))).click();

    await eventually(() => rows(driver)).toEqual([
      { name: "Write report", count: "0/20", current: false, done: true },
      { name: "Plan the week", count: "0/5", current: true, done: false },
    ]);
  });

  it("sums the estimates, completed tasks included, and gives the time they would be done", async () => {
    const { driver } = app;
    // The page's wall clock reads 10:00 local time from here on: only Date.now moves,
    // so timers, the countdown's clock and animation frames are untouched.
    await driver.executeScript(`
      const tenOClock = new Date();
      tenOClock.setHours(10, 0, 0, 0);
      const offset = tenOClock.getTime() - Date.now();
      const realNow = Date.now;
      Date.now = () => realNow() + offset;
      Date.now.real = realNow;`);
    // What the line shows.
    const summary = async () =>
      (await driver.executeScript<string>(`return document.querySelector('.tasks-summary').textContent`))
        .replace(/\s+/g, " ")
        .trim();
    const done = async () => (await rows(driver))[0]?.done;
    try {
      // Any change of the stores draws the line again; un-ticking and ticking again
      // also shows that a completed task still counts.
      const toggle = () => rowOf(driver, "Write report").findElement(By.css(".task-row__toggle"));
      await toggle().then((element) => element.click());
      await eventually(done).toBe(false);
      // 25 planned pomodoros of the default 25 minutes: 10:00 + 10 h 25 min.
      await eventually(summary).toMatch(/^Pomos: 1 \/ 25 ?Finish At: 20:25$/);
      await toggle().then((element) => element.click());
      await eventually(done).toBe(true);
      await eventually(summary).toMatch(/^Pomos: 1 \/ 25 ?Finish At: 20:25$/);
      await screenshot("tasks-panel");
    } finally {
      await driver.executeScript("Date.now = Date.now.real ?? Date.now;");
    }
  });

  it("clears finished tasks from the options menu, which also answers the keyboard", async () => {
    const { driver } = app;
    const active = () => driver.executeScript("return document.activeElement.textContent");
    const options = await css(driver, 'button[aria-label="Task options"]');
    await options.click();
    await waitFor("the menu to open", async () => (await count(driver, '[role="menu"]')) === 1);
    await screenshot("tasks-menu");
    await driver.actions().sendKeys(Key.ARROW_DOWN).perform();
    await eventually(active).toBe("Clear finished tasks");
    await driver.actions().sendKeys(Key.ARROW_DOWN).perform();
    await eventually(active).toBe("Clear all tasks");
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor("the menu to close", async () => (await count(driver, '[role="menu"]')) === 0);
    await eventually(() =>
      driver.executeScript("return document.activeElement.getAttribute('aria-label')"),
    ).toBe("Task options");

    await options.click();
    await (await waitFor("the menu's first item", () => button(driver, "Clear finished tasks"))).click();
    await waitFor("the menu to close", async () => (await count(driver, '[role="menu"]')) === 0);
    await eventually(() => rows(driver)).toEqual([
      { name: "Plan the week", count: "0/5", current: true, done: false },
    ]);
  });

  it("finds the tasks and the current task after a restart, then clears them all", async () => {
    await app.restart();
    const { driver } = app;

    expect(await rows(driver)).toEqual([{ name: "Plan the week", count: "0/5", current: true, done: false }]);
    expect(await count(driver, ".task-card")).toBe(0);

    // Saving the edit card with its estimate emptied keeps the task's estimate.
    await rowOf(driver, "Plan the week").findElement(By.css(".task-row__edit")).click();
    const editEstimate = await waitFor("the edit card", () =>
      driver.findElement(By.css(".task-card--edit .est-field__input")),
    );
    await retype(editEstimate, "");
    expect(await editEstimate.getAttribute("value")).toBe("");
    await button(driver, "Save").click();
    await eventually(() => count(driver, ".task-card--edit")).toBe(0);
    expect(await rows(driver)).toEqual([{ name: "Plan the week", count: "0/5", current: true, done: false }]);

    await css(driver, 'button[aria-label="Task options"]').click();
    await (await waitFor("the menu", () => button(driver, "Clear all tasks"))).click();
    await eventually(() => rows(driver)).toEqual([]);
    expect(await count(driver, ".tasks-summary")).toBe(0);
    expect(await css(driver, '[role="alert"]').getText()).toBe("Tasks will be shown here");
  });

  it("is used from the keyboard alone, with a visible ring on every button it reaches", async () => {
    const { driver } = app;
    const focused = () =>
      driver.executeScript<{ label: string; ring: string }>(`
        const element = document.activeElement;
        return { label: element.getAttribute('aria-label') ?? element.textContent.trim(), ring: getComputedStyle(element).boxShadow };`);
    const label = async () => (await focused()).label;
    const press = (...keys: string[]) =>
      driver
        .actions()
        .sendKeys(...keys)
        .perform();
    const shiftTab = () => driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();
    /** Tabs (or Shift-Tabs) until the control named `label` has the focus; its ring must show. */
    async function tabTo(target: string, backwards = false): Promise<void> {
      for (let i = 0; i < 30; i++) {
        const from = await label();
        if (backwards) await shiftTab();
        else await press(Key.TAB);
        const now = await waitFor("Tab to move the focus", async () => {
          const seen = await focused();
          return seen.label !== from && seen;
        });
        if (now.label === target) {
          // The ring fades in.
          await eventually(async () => (await focused()).ring, 5_000).toContain("rgba(66, 153, 225, 0.6)");
          return;
        }
      }
      throw new Error(`Tab never reached ${target}`);
    }

    await driver.executeScript("document.activeElement?.blur()");
    await tabTo("Add Task");
    await press(Key.ENTER);
    await waitFor("the add card", async () => (await focusedClass(driver)).includes("task-card__name"));
    await press("Read a chapter", Key.ENTER);
    await eventually(() => rows(driver)).toHaveLength(1);
    // On to the estimate and back: arrows step it, and it is kept for the next task.
    await press(Key.TAB, Key.ARROW_UP, Key.ARROW_UP);
    await eventually(() => estimate(driver).getAttribute("value")).toBe("3");
    await shiftTab();
    await eventually(() => focusedClass(driver)).toContain("task-card__name");
    await press("Answer mail", Key.ENTER);
    await eventually(() => rows(driver)).toHaveLength(2);
    await tabTo("Cancel");
    await press(Key.ENTER);
    await waitFor("the add card to close", async () => (await count(driver, ".task-card--add")) === 0);
    await eventually(label).toBe("Add Task");

    await tabTo("Completed: Read a chapter");
    await press(Key.SPACE);
    await eventually(async () => (await rows(driver))[0]?.done).toBe(true);
    await tabTo("Answer mail");
    await press(Key.ENTER);
    await eventually(async () => (await rows(driver))[1]?.current).toBe(true);
    await tabTo("Edit Answer mail");
    await press(Key.ENTER);
    await waitFor("the edit card", async () => (await focusedClass(driver)).includes("task-card__name"));
    await press(Key.END, " today");
    await tabTo("Save");
    await press(Key.ENTER);
    await eventually(() => rows(driver)).toEqual([
      { name: "Read a chapter", count: "0/1", current: false, done: true },
      { name: "Answer mail today", count: "0/3", current: true, done: false },
    ]);
    await eventually(label).toBe("Edit Answer mail today");

    await tabTo("Task options", true);
    // Arrow Down opens the menu, which then moves the focus to its first item.
    await press(Key.ARROW_DOWN);
    await eventually(label).toBe("Clear finished tasks");
    await press(Key.ARROW_DOWN, Key.ENTER);
    await waitFor("the list to empty", async () => (await rows(driver)).length === 0);
    await eventually(label).toBe("Task options");
  });

  it("hides the 'Add Task' label in a narrow window", async () => {
    const { driver } = app;
    const label = await css(driver, ".tasks-panel__add-label");
    expect(await label.isDisplayed()).toBe(true);
    await driver.manage().window().setRect({ width: 420, height: 900 });
    await waitFor("the narrow layout", async () => !(await label.isDisplayed()));
    const icon = await driver.executeScript<number>(
      "return [...document.querySelectorAll('.tasks-panel__add svg')].find((svg) => svg.getBoundingClientRect().width > 0).getBoundingClientRect().width",
    );
    expect(icon).toBe(24);
    await css(driver, ".tasks-panel__add").click();
    await eventually(() => focusedClass(driver)).toContain("task-card__name");
    // An emptied estimate field still saves a whole number: the card's starting 1.
    await retype(await estimate(driver), "");
    await nameInput(driver).sendKeys("Narrow", Key.ENTER);
    await eventually(() => rows(driver)).toEqual([
      { name: "Narrow", count: "0/1", current: true, done: false },
    ]);
    await screenshot("tasks-narrow");
  });
});
