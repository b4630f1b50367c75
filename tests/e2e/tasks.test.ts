// SPDX-License-Identifier: MIT
// The tasks panel as a person uses it: real clicks and keys in the running program,
// one day's list from the first task to a restart.
import { By, Key, type WebDriver, type WebElement } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { type LaunchedApp, launchApp, screenshot, waitFor } from "./harness";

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

/** The loading overlay covers the page for a second; wait until a click reaches "Add Task". */
async function waitForPanel(driver: WebDriver): Promise<void> {
  await waitFor("the tasks panel to take clicks", () =>
    driver.executeScript<boolean>(`
      const button = document.querySelector('.tasks-panel__add');
      if (!button) return false;
      button.scrollIntoView({ block: 'center' });
      const box = button.getBoundingClientRect();
      return button.contains(document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2));`),
  );
}

/** Empties a field the way a person does: select all, then delete. */
async function retype(field: WebElement, text: string): Promise<void> {
  await field.sendKeys(Key.END);
  const length = ((await field.getAttribute("value")) ?? "").length;
  for (let i = 0; i < length; i++) await field.sendKeys(Key.BACK_SPACE);
  if (text !== "") await field.sendKeys(text);
}

describe("tasks panel", () => {
  let app: LaunchedApp;
  let driver: WebDriver;

  beforeAll(async () => {
    app = await launchApp();
    driver = app.driver;
    await waitForPanel(driver);
  });
  afterAll(async () => {
    await app?.close();
  });

  it("adds tasks from the card: a blank name is refused, the first task becomes current, the estimate is kept in bounds", async () => {
    const empty = await css(driver, '[role="alert"]');
    expect(await empty.getText()).toBe("Tasks will be shown here");

    await css(driver, ".tasks-panel__add").click();
    expect(await count(driver, '[role="alert"]')).toBe(0);
    expect(await focusedClass(driver)).toContain("task-card__name");
    expect(await estimate(driver).getAttribute("value")).toBe("1");

    await nameInput(driver).sendKeys("   ");
    await button(driver, "Save").click();
    expect(await rows(driver)).toEqual([]);
    expect(await nameInput(driver).getAttribute("value")).toBe("   ");
    expect(await focusedClass(driver)).toContain("task-card__name");
    await retype(await nameInput(driver), "");

    // Out-of-range and fractional estimates are rewritten when the field is left.
    await retype(await estimate(driver), "25");
    await nameInput(driver).sendKeys("Write report", Key.ENTER);
    expect(await estimate(driver).getAttribute("value")).toBe("20");
    expect(await nameInput(driver).getAttribute("value")).toBe("");
    expect(await focusedClass(driver)).toContain("task-card__name");

    await retype(await estimate(driver), "0");
    await nameInput(driver).sendKeys("Review");
    await button(driver, "Save").click();
    expect(await estimate(driver).getAttribute("value")).toBe("1");

    await retype(await estimate(driver), "1.5");
    await nameInput(driver).sendKeys("Plan");
    await button(driver, "Save").click();
    expect(await estimate(driver).getAttribute("value")).toBe("1.5");

    expect(await rows(driver)).toEqual([
      { name: "Write report", count: "0/20", current: true, done: false },
      { name: "Review", count: "0/1", current: false, done: false },
      { name: "Plan", count: "0/1", current: false, done: false },
    ]);
    // The card stays open for the next task, with the focus in its empty name.
    expect(await nameInput(driver).getAttribute("value")).toBe("");
    expect(await focusedClass(driver)).toContain("task-card__name");
    await screenshot("tasks-add-card");
  });

  it("starts a new empty card on 'Add Task', and closes the card when a task name is clicked", async () => {
    await nameInput(driver).sendKeys("half typed");
    await css(driver, ".tasks-panel__add").click();
    expect(await count(driver, ".task-card--add")).toBe(1);
    expect(await nameInput(driver).getAttribute("value")).toBe("");
    expect(await estimate(driver).getAttribute("value")).toBe("1");

    await nameInput(driver).sendKeys("draft");
    await rowName(driver, "Review").click();
    expect(await count(driver, ".task-card--add")).toBe(0);
    expect((await rows(driver)).map((row) => row.current)).toEqual([false, true, false]);
  });

  it("ticks a task off, selects another by its name, edits one and deletes one", async () => {
    await rowOf(driver, "Write report").findElement(By.css(".task-row__toggle")).click();
    const ticked = await rowName(driver, "Write report");
    expect(await ticked.getCssValue("text-decoration-line")).toBe("line-through");
    expect(await ticked.getCssValue("color")).toBe("rgb(187, 187, 187)");

    await rowName(driver, "Plan").click();
    await rowOf(driver, "Plan").findElement(By.css(".task-row__edit")).click();
    const editName = await css(driver, ".task-card--edit .task-card__name");
    expect(await focusedClass(driver)).toContain("task-card__name");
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
    expect(await editEstimate.getAttribute("value")).toBe("11");
    await retype(editEstimate, "5");
    await screenshot("tasks-edit-card");
    await button(driver, "Save").click();

    await rowOf(driver, "Review").findElement(By.css(".task-row__edit")).click();
    await button(driver, "Delete").click();

    expect(await rows(driver)).toEqual([
      { name: "Write report", count: "0/20", current: false, done: true },
      { name: "Plan the week", count: "0/5", current: true, done: false },
    ]);
  });

  it("sums the estimates, completed tasks included, and gives the time they would be done", async () => {
    // The page's clock reads 10:00 local time from here on: only the time origin moves,
    // so timers and animation frames are untouched.
    await driver.executeScript(`
      const tenOClock = new Date();
      tenOClock.setHours(10, 0, 0, 0);
      Object.defineProperty(performance, "timeOrigin", {
        value: tenOClock.getTime() - performance.now(),
        configurable: true,
      });`);
    const summary = async () => (await css(driver, ".tasks-summary").getText()).replace(/\s+/g, " ").trim();
    try {
      // Any change of the stores draws the line again; un-ticking and ticking again
      // also shows that a completed task still counts.
      const toggle = () => rowOf(driver, "Write report").findElement(By.css(".task-row__toggle"));
      await toggle().then((element) => element.click());
      // 25 planned pomodoros of the default 25 minutes: 10:00 + 10 h 25 min.
      expect(await summary()).toMatch(/^Pomos: 1 \/ 25 ?Finish At: 20:25$/);
      await toggle().then((element) => element.click());
      expect(await summary()).toMatch(/^Pomos: 1 \/ 25 ?Finish At: 20:25$/);
      await screenshot("tasks-panel");
    } finally {
      await driver.executeScript("delete performance.timeOrigin;");
    }
  });

  it("clears finished tasks from the options menu, which also answers the keyboard", async () => {
    const options = await css(driver, 'button[aria-label="Task options"]');
    await options.click();
    await waitFor("the menu to open", async () => (await count(driver, '[role="menu"]')) === 1);
    await screenshot("tasks-menu");
    await driver.actions().sendKeys(Key.ARROW_DOWN).perform();
    expect(await driver.executeScript("return document.activeElement.textContent")).toBe(
      "Clear finished tasks",
    );
    await driver.actions().sendKeys(Key.ARROW_DOWN).perform();
    expect(await driver.executeScript("return document.activeElement.textContent")).toBe("Clear all tasks");
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor("the menu to close", async () => (await count(driver, '[role="menu"]')) === 0);
    expect(await driver.executeScript("return document.activeElement.getAttribute('aria-label')")).toBe(
      "Task options",
    );

    await options.click();
    await button(driver, "Clear finished tasks").click();
    await waitFor("the menu to close", async () => (await count(driver, '[role="menu"]')) === 0);
    expect(await rows(driver)).toEqual([{ name: "Plan the week", count: "0/5", current: true, done: false }]);
  });

  it("finds the tasks and the current task after a restart, then clears them all", async () => {
    const dataHome = app.dataHome;
    await app.close();
    app = await launchApp({ dataHome });
    driver = app.driver;
    await waitForPanel(driver);

    expect(await rows(driver)).toEqual([{ name: "Plan the week", count: "0/5", current: true, done: false }]);
    expect(await count(driver, ".task-card")).toBe(0);

    // Saving the edit card with its estimate emptied keeps the task's estimate.
    await rowOf(driver, "Plan the week").findElement(By.css(".task-row__edit")).click();
    const editEstimate = await css(driver, ".task-card--edit .est-field__input");
    await retype(editEstimate, "");
    expect(await editEstimate.getAttribute("value")).toBe("");
    await button(driver, "Save").click();
    expect(await rows(driver)).toEqual([{ name: "Plan the week", count: "0/5", current: true, done: false }]);

    await css(driver, 'button[aria-label="Task options"]').click();
    await button(driver, "Clear all tasks").click();
    expect(await rows(driver)).toEqual([]);
    expect(await count(driver, ".tasks-summary")).toBe(0);
    expect(await css(driver, '[role="alert"]').getText()).toBe("Tasks will be shown here");
  });

  it("is used from the keyboard alone, with a visible ring on every button it reaches", async () => {
    const focused = () =>
      driver.executeScript<{ label: string; ring: string }>(`
        const element = document.activeElement;
        return { label: element.getAttribute('aria-label') ?? element.textContent.trim(), ring: getComputedStyle(element).boxShadow };`);
    const press = (...keys: string[]) =>
      driver
        .actions()
        .sendKeys(...keys)
        .perform();
    /** Tabs (or Shift-Tabs) until the control named `label` has the focus; its ring must show. */
    async function tabTo(label: string, backwards = false): Promise<void> {
      for (let i = 0; i < 30; i++) {
        if (backwards) await driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();
        else await press(Key.TAB);
        const now = await focused();
        if (now.label === label) {
          expect(now.ring, label).toContain("rgba(66, 153, 225, 0.6)");
          return;
        }
      }
      throw new Error(`Tab never reached ${label}`);
    }

    await driver.executeScript("document.activeElement?.blur()");
    await tabTo("Add Task");
    await press(Key.ENTER);
    await waitFor("the add card", async () => (await focusedClass(driver)).includes("task-card__name"));
    await press("Read a chapter", Key.ENTER);
    // On to the estimate and back: arrows step it, and it is kept for the next task.
    await press(Key.TAB, Key.ARROW_UP, Key.ARROW_UP);
    expect(await estimate(driver).getAttribute("value")).toBe("3");
    await driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();
    await press("Answer mail", Key.ENTER);
    await tabTo("Cancel");
    await press(Key.ENTER);
    await waitFor("the add card to close", async () => (await count(driver, ".task-card--add")) === 0);
    expect((await focused()).label).toBe("Add Task");

    await tabTo("Completed: Read a chapter");
    await press(Key.SPACE);
    await tabTo("Answer mail");
    await press(Key.ENTER);
    await tabTo("Edit Answer mail");
    await press(Key.ENTER);
    await waitFor("the edit card", async () => (await focusedClass(driver)).includes("task-card__name"));
    await press(Key.END, " today");
    await tabTo("Save");
    await press(Key.ENTER);
    expect(await rows(driver)).toEqual([
      { name: "Read a chapter", count: "0/1", current: false, done: true },
      { name: "Answer mail today", count: "0/3", current: true, done: false },
    ]);
    expect((await focused()).label).toBe("Edit Answer mail today");

    await tabTo("Task options", true);
    await press(Key.ARROW_DOWN);
    expect((await focused()).label).toBe("Clear finished tasks");
    await press(Key.ARROW_DOWN, Key.ENTER);
    await waitFor("the list to empty", async () => (await rows(driver)).length === 0);
    expect((await focused()).label).toBe("Task options");
  });

  it("hides the 'Add Task' label in a narrow window", async () => {
    const label = await css(driver, ".tasks-panel__add-label");
    expect(await label.isDisplayed()).toBe(true);
    await driver.manage().window().setRect({ width: 420, height: 900 });
    await waitFor("the narrow layout", async () => !(await label.isDisplayed()));
    const icon = await driver.executeScript<number>(
      "return [...document.querySelectorAll('.tasks-panel__add svg')].find((svg) => svg.getBoundingClientRect().width > 0).getBoundingClientRect().width",
    );
    expect(icon).toBe(24);
    await css(driver, ".tasks-panel__add").click();
    // An emptied estimate field still saves a whole number: the card's starting 1.
    await retype(await estimate(driver), "");
    await nameInput(driver).sendKeys("Narrow", Key.ENTER);
    expect(await rows(driver)).toEqual([{ name: "Narrow", count: "0/1", current: true, done: false }]);
    await screenshot("tasks-narrow");
  });
});
