// SPDX-License-Identifier: MIT
// The tasks summary and each row's count are text of the page: selected by dragging
// across them as a person does, they give what is shown.
import { By, type WebDriver } from "selenium-webdriver";
import { beforeAll, describe, expect, it } from "vitest";

import { pageEval, useApp, waitForClickable } from "./harness";

const app = useApp();

const TASKS = [
  { id: "text-1", name: "Write report", estimatedPomodoros: 3, isCompleted: false, pomodoroCount: 1 },
  { id: "text-2", name: "Review", estimatedPomodoros: 12, isCompleted: true, pomodoroCount: 0 },
];

/** Drags the pointer across the element from its left to its right edge; the selection's text. */
async function dragAcross(driver: WebDriver, selector: string): Promise<string> {
  const element = await driver.findElement(By.css(selector));
  await driver.executeScript(
    "arguments[0].scrollIntoView({ block: 'center' }); getSelection().removeAllRanges()",
    element,
  );
  const { width } = await element.getRect();
  await driver
    .actions()
    .move({ origin: element, x: -Math.floor(width / 2) + 1, y: 0 })
    .press()
    .move({ origin: element, x: Math.floor(width / 2) - 1, y: 0 })
    .release()
    .perform();
  return (await driver.executeScript<string>("return getSelection().toString()")).replace(/\s+/g, " ").trim();
}

describe("page text", () => {
  beforeAll(async () => {
    await pageEval(
      app.driver,
      `localStorage.setItem("tasks", ${JSON.stringify(JSON.stringify(TASKS))});
       localStorage.setItem("selectedTask", ${JSON.stringify(JSON.stringify(TASKS[0]))});`,
    );
    await app.driver.navigate().refresh();
    await waitForClickable(app.driver, ".tasks-summary");
  });

  it("selects the summary and a row's count as they are shown", async () => {
    const finish = await app.driver.executeScript<string>(
      "return document.querySelector('.tasks-summary__finish').textContent.trim()",
    );
    expect(finish).toMatch(/^\d\d:\d\d$/);
    expect(await dragAcross(app.driver, ".tasks-summary")).toBe(`Pomos: 1 / 15 Finish At: ${finish}`);
    expect(await dragAcross(app.driver, ".task-row:nth-child(1) .task-row__end")).toBe("1/3");
    expect(await dragAcross(app.driver, ".task-row:nth-child(2) .task-row__end")).toBe("0/12");
    // Across the whole row: the name, then the count.
    expect(await dragAcross(app.driver, ".task-row:nth-child(1)")).toBe("Write report 1/3");
  });
});
