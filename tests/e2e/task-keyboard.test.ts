// SPDX-License-Identifier: MIT
// The task cards and the options menu from the keyboard, in the running program: the
// add card stays in view while tasks are added one after another, Escape leaves a card
// as its Cancel does, the menu opened with Enter or Space is ready on its first item,
// and a name too long for the history is refused with a message.
import { By, Key, type WebDriver } from "selenium-webdriver";
import { beforeEach, describe, expect, it } from "vitest";

import { eventually, screenshot, useApp, waitFor } from "./harness";

const press = (driver: WebDriver, ...keys: string[]) =>
  driver
    .actions()
    .sendKeys(...keys)
    .perform();
const rowCount = (driver: WebDriver) =>
  driver.executeScript<number>("return document.querySelectorAll('.task-row').length");
const cardCount = (driver: WebDriver, kind: "add" | "edit") =>
  driver.executeScript<number>(`return document.querySelectorAll('.task-card--${kind}').length`);
/**
 * Puts the focus on the first element matching `selector` and presses `key` there,
 * as a person who tabbed to it does (the pointer is not used: in a narrow window the
 * corner's report button may lie over the tasks panel's buttons).
 */
async function keyPress(driver: WebDriver, selector: string, key: string) {
  await driver.executeScript("document.querySelector(arguments[0]).focus()", selector);
  await press(driver, key);
}
/** The focused element's accessible label, or its text. */
const focused = (driver: WebDriver) =>
  driver.executeScript<string>(
    "const e = document.activeElement; return e.getAttribute('aria-label') ?? e.textContent.trim()",
  );

async function resize(driver: WebDriver, width: number, height: number) {
  await driver.manage().window().setRect({ width, height });
  await waitFor(`a ${width} x ${height} page`, () =>
    driver.executeScript<boolean>(`return innerWidth === ${width} && innerHeight === ${height}`),
  );
}

/**
 * The parts of the add card a person needs next that lie outside the viewport, by
 * class; empty when name, estimate, Cancel and Save are all in view.
 */
const cutOffParts = (driver: WebDriver) =>
  driver.executeScript<string[]>(`
    const card = document.querySelector('.task-card--add');
    if (!card) return ['the card'];
    return ['.task-card__name', '.est-field__input', '.task-card__actions'].filter((selector) => {
      const box = card.querySelector(selector).getBoundingClientRect();
      return box.top < 0 || box.bottom > innerHeight || box.left < 0 || box.right > innerWidth;
    });`);

describe("task cards and the options menu from the keyboard", () => {
  const app = useApp();
  // Each case starts with no card open, whatever the one before left behind.
  beforeEach(async () => {
    await app.driver.executeScript(`
      for (const button of document.querySelectorAll('.task-card__button'))
        if (button.textContent.trim() === 'Cancel') button.click();`);
    await eventually(() =>
      app.driver.executeScript("return document.querySelectorAll('.task-card').length"),
    ).toBe(0);
  });

  it.each([
    [1280, 900],
    [360, 640],
  ])("keeps the add card in view after each of six saves at %i x %i", async (width, height) => {
    const { driver } = app;
    await resize(driver, width, height);
    await keyPress(driver, ".tasks-panel__add", Key.ENTER);
    const name = await driver.findElement(By.css(".task-card--add .task-card__name"));
    await eventually(() => focused(driver)).toBe("Task name");
    const before = await rowCount(driver);
    for (let i = 1; i <= 6; i++) {
      await press(driver, `Task ${width}-${i}`, Key.ENTER);
      await eventually(() => rowCount(driver)).toBe(before + i);
      expect(await name.getAttribute("value")).toBe("");
      await eventually(() => cutOffParts(driver)).toEqual([]);
    }
    await eventually(() => focused(driver)).toBe("Task name");
    await screenshot(`task-card-in-view-${width}x${height}`);
    await press(driver, Key.ESCAPE);
    await eventually(() => cardCount(driver, "add")).toBe(0);
  });

  it("cancels the add card and the edit card on Escape, dropping the changes, the focus back where it came from", async () => {
    const { driver } = app;
    await resize(driver, 1280, 900);
    await keyPress(driver, ".tasks-panel__add", Key.ENTER);
    await eventually(() => focused(driver)).toBe("Task name");
    // From the estimate field too, not only the name.
    await press(driver, "Half typed", Key.TAB, Key.ARROW_UP, Key.ESCAPE);
    await eventually(() => cardCount(driver, "add")).toBe(0);
    await eventually(() => focused(driver)).toBe("Add Task");
    await keyPress(driver, ".tasks-panel__add", Key.ENTER);
    await eventually(() => focused(driver)).toBe("Task name");
    expect(await driver.findElement(By.css(".task-card--add .task-card__name")).getAttribute("value")).toBe(
      "",
    );
    expect(await driver.findElement(By.css(".task-card--add .est-field__input")).getAttribute("value")).toBe(
      "1",
    );
    await press(driver, Key.ESCAPE);
    await eventually(() => cardCount(driver, "add")).toBe(0);

    const firstName = await driver.executeScript<string>(
      "return document.querySelector('.task-row__name').textContent",
    );
    await keyPress(driver, ".task-row__edit", Key.ENTER);
    await eventually(() => focused(driver)).toBe("Task name");
    await press(driver, Key.END, " renamed", Key.ESCAPE);
    await eventually(() => cardCount(driver, "edit")).toBe(0);
    expect(
      await driver.executeScript<string>("return document.querySelector('.task-row__name').textContent"),
    ).toBe(firstName);
    await eventually(() => focused(driver)).toBe(`Edit ${firstName}`);
  });

  it.each([
    ["Enter", Key.ENTER],
    ["Space", Key.SPACE],
  ])("opens the options menu with %s on its first item, where Enter chooses it", async (_, key) => {
    const { driver } = app;
    await keyPress(driver, 'button[aria-label="Task options"]', key);
    await eventually(() => focused(driver)).toBe("Clear finished tasks");
    const highlight = await driver.executeScript<string>(
      "return getComputedStyle(document.activeElement).backgroundColor",
    );
    expect(highlight).toBe("rgb(237, 242, 247)");
    await press(driver, Key.ESCAPE);
    await eventually(() => focused(driver)).toBe("Task options");
  });

  it("chooses the first item with Enter, Enter", async () => {
    const { driver } = app;
    // One finished task to clear.
    await keyPress(driver, ".task-row__toggle", Key.SPACE);
    const before = await rowCount(driver);
    await keyPress(driver, 'button[aria-label="Task options"]', Key.ENTER);
    await eventually(() => focused(driver)).toBe("Clear finished tasks");
    await press(driver, Key.ENTER);
    await eventually(() => rowCount(driver)).toBe(before - 1);
    await eventually(() => focused(driver)).toBe("Task options");
  });

  it("refuses a name longer than the history keeps with a message, and saves it once shortened", async () => {
    const { driver } = app;
    await keyPress(driver, ".tasks-panel__add", Key.ENTER);
    await eventually(() => focused(driver)).toBe("Task name");
    const before = await rowCount(driver);
    // 8,193 two-byte characters are 16,386 bytes, as a paste would put them there.
    await driver.executeScript(`
      const input = document.querySelector('.task-card--add .task-card__name');
      input.value = 'é'.repeat(8193);
      input.dispatchEvent(new Event('input', { bubbles: true }));`);
    const message = await waitFor("the message", async () => {
      const found = await driver.findElements(By.css(".task-card--add .task-card__message"));
      return found[0];
    });
    expect(await message.isDisplayed()).toBe(true);
    expect(await message.getText()).toBe(
      "This name is too long to keep: 16,386 bytes of text, and names are limited to 16,384.",
    );
    await press(driver, Key.ENTER);
    await keyPress(driver, ".task-card--add .task-card__button--save", Key.ENTER);
    await eventually(() => focused(driver)).toBe("Task name");
    expect(await rowCount(driver)).toBe(before);
    await screenshot("task-card-name-too-long");

    await press(driver, Key.BACK_SPACE);
    await eventually(async () => (await driver.findElements(By.css(".task-card__message"))).length).toBe(0);
    await press(driver, Key.ENTER);
    await eventually(() => rowCount(driver)).toBe(before + 1);
    await press(driver, Key.ESCAPE);
  });
});
