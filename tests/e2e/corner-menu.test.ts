// SPDX-License-Identifier: MIT
// The corner menu in the running program: at every width it leaves each control of the
// page and both ends of the progress track to themselves, it works from the keyboard,
// and its report gives the focus back to it.
import { By, Key, type WebDriver } from "selenium-webdriver";
import { beforeAll, describe, expect, it } from "vitest";

import { pageEval, useApp, waitFor, waitForClickable } from "./harness";

const app = useApp();

const TASKS = [1, 2].map((n) => ({
  id: `corner-${n}`,
  name: `Task ${n}`,
  estimatedPomodoros: 2,
  isCompleted: false,
  pomodoroCount: 0,
}));

/** The page's own controls, by what they are; each selector may match several. */
const CONTROLS = [
  ".control-tile-button",
  ".play-button",
  ".tasks-panel__add",
  ".task-options__button",
  ".task-row__toggle",
  ".task-row__name",
  ".task-row__edit",
];

/**
 * Each control at its centre and the progress track at both ends, scrolled into view in
 * turn: what a hit test finds there, when it is not that control.
 */
const covered = (driver: WebDriver) =>
  driver.executeScript<string[]>(
    `const faults = [];
     const hit = (x, y) => document.elementFromPoint(x, y);
     const name = (el) => el ? el.className || el.tagName : "nothing";
     for (const selector of arguments[0]) {
       for (const control of document.querySelectorAll(selector)) {
         control.scrollIntoView({ block: "center", behavior: "instant" });
         const box = control.getBoundingClientRect();
         const found = hit(box.x + box.width / 2, box.y + box.height / 2);
         if (!control.contains(found)) faults.push(selector + " centre: " + name(found));
       }
     }
     scrollTo({ top: 0, behavior: "instant" });
     const track = document.querySelector(".progress-track");
     const box = track.getBoundingClientRect();
     for (const x of [box.left + 1, box.right - 1]) {
       const found = hit(x, box.top + 3);
       if (found !== track) faults.push("progress track at " + Math.round(x) + ": " + name(found));
     }
     return faults;`,
    CONTROLS,
  );

describe("corner menu", () => {
  beforeAll(async () => {
    await pageEval(app.driver, `localStorage.setItem("tasks", ${JSON.stringify(JSON.stringify(TASKS))});`);
    await app.driver.navigate().refresh();
    await waitForClickable(app.driver, ".task-row__edit");
  });

  it.each([320, 447, 480, 600, 768, 1280])("at %i px covers no control", async (width) => {
    await app.driver.manage().window().setRect({ width, height: 900 });
    await waitFor(`a ${width} px wide page`, () =>
      app.driver.executeScript<boolean>(`return innerWidth === ${width}`),
    );
    expect(await covered(app.driver)).toEqual([]);
    // And it is there to be clicked.
    await waitForClickable(app.driver, ".corner-menu__button");
  });

  it("opens with Enter or Space on its first item, moves with the arrows, closes with Escape", async () => {
    const driver = app.driver;
    const button = await driver.findElement(By.css(".corner-menu__button"));
    const active = () =>
      driver.executeScript<string>(
        "return document.activeElement.getAttribute('aria-label') || document.activeElement.textContent.trim()",
      );
    const menuShown = () =>
      driver.executeScript<boolean>("return document.querySelector('.corner-menu [role=menu]') !== null");

    for (const key of [Key.ENTER, Key.SPACE]) {
      await button.sendKeys(key);
      await waitFor("the menu to open", menuShown);
      expect(await active()).toBe("Focus report");
      await driver.actions().sendKeys(Key.ARROW_DOWN).perform();
      expect(await active()).toBe("Preferences");
      await driver.actions().sendKeys(Key.ARROW_DOWN).perform();
      expect(await active()).toBe("Keyboard shortcuts");
      await driver.actions().sendKeys(Key.ARROW_DOWN).perform();
      expect(await active()).toBe("Focus report");
      await driver.actions().sendKeys(Key.ESCAPE).perform();
      await waitFor("the menu to close", async () => !(await menuShown()));
      expect(await active()).toBe("More");
    }

    // Its entry opens the report; closing the report gives the focus back to the button.
    await button.sendKeys(Key.ENTER);
    await waitFor("the menu to open", menuShown);
    await driver.actions().sendKeys(Key.ENTER).perform();
    await waitFor("the report", () =>
      driver.executeScript<boolean>("return document.getElementById('reportModal')?.open === true"),
    );
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor("the report to close", () =>
      driver.executeScript<boolean>("return document.getElementById('reportModal')?.open === false"),
    );
    expect(await active()).toBe("More");
  });

  it("lists the keyboard shortcuts in a dialog reached from the keyboard", async () => {
    const driver = app.driver;
    const button = await driver.findElement(By.css(".corner-menu__button"));
    const active = () =>
      driver.executeScript<string>(
        "return document.activeElement.getAttribute('aria-label') || document.activeElement.textContent.trim()",
      );
    await button.sendKeys(Key.ENTER);
    // The menu opens on the next render: an arrow sent before would go to the button.
    await waitFor("the menu's first item", async () => (await active()) === "Focus report");
    await driver.actions().sendKeys(Key.ARROW_UP).perform();
    expect(await active()).toBe("Keyboard shortcuts");
    await driver.actions().sendKeys(Key.ENTER).perform();
    const shown = () =>
      driver.executeScript<{ open: boolean; name: string; terms: string[]; described: number } | null>(`
        const dialog = document.getElementById("shortcutsModal");
        if (!dialog) return null;
        const label = document.getElementById(dialog.getAttribute("aria-labelledby") ?? "");
        return {
          open: dialog.open,
          name: label ? label.textContent : "",
          terms: [...dialog.querySelectorAll("dt")].map((term) => term.textContent),
          described: dialog.querySelectorAll("dd").length,
        };`);
    await waitFor("the shortcuts", async () => (await shown())?.open === true);
    expect(await shown()).toEqual({
      open: true,
      name: "Keyboard shortcuts",
      terms: ["Space", "Tab, Shift+Tab", "Enter, Space", "Up, Down", "Escape"],
      described: 5,
    });
    // The dialog holds the focus (its close button) and gives it back on Escape.
    expect(await active()).not.toBe("More");
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor("the shortcuts to close", async () => (await shown())?.open === false);
    expect(await active()).toBe("More");
  });
});
