// SPDX-License-Identifier: MIT
// The running program as a screen reader meets it: its accessibility tree read through
// AT-SPI on a private accessibility bus, as Orca reads it, in the first state, with a
// task list and a current task, with the settings dialog and with the options menu.
import { By, Key, type WebDriver } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import {
  type AccessibleNode,
  accessibleTree,
  findAccessible,
  type LaunchedApp,
  launchApp,
  waitFor,
  waitForClickable,
} from "./harness";

/** The nodes with this role (and name, when given) in the tree. */
const all = (tree: AccessibleNode, role: string, name?: string) =>
  findAccessible(tree, (node) => node.role === role && (name === undefined || node.name === name));

/** The one node with this role and name; fails when there is none or more than one. */
function one(tree: AccessibleNode, role: string, name: string): AccessibleNode {
  const found = all(tree, role, name);
  if (found.length !== 1) {
    const seen = findAccessible(tree, (node) => node.role === role).map((node) => node.name);
    throw new Error(
      `${found.length} nodes are ${role} "${name}"; the ${role} nodes are ${JSON.stringify(seen)}`,
    );
  }
  return found[0]!;
}

/** What a screen reader says for a node's content: its text and its children's, in order. */
function spokenText(node: AccessibleNode): string {
  return [node.text ?? "", ...(node.children ?? []).map(spokenText)].join(" ").replace(/\s+/g, " ").trim();
}

/** Reads the tree until it passes the check: the web process updates it after the DOM. */
async function treeWhere(pid: number, what: string, check: (tree: AccessibleNode) => boolean) {
  let last: AccessibleNode | undefined;
  try {
    return await waitFor(what, async () => {
      last = await accessibleTree(pid);
      return check(last) && last;
    });
  } catch (error) {
    throw new Error(`${(error as Error).message}\nlast tree: ${JSON.stringify(last)}`);
  }
}

/** Adds a task from the open add card; Home sets the estimate to 1, each Up adds one. */
async function addTask(driver: WebDriver, name: string, estimate: number) {
  const input = await driver.findElement(By.css(".task-card--add .task-card__name"));
  await input.sendKeys(name);
  const field = await driver.findElement(By.css(".task-card--add .est-field__input"));
  await field.sendKeys(Key.HOME, ...Array<string>(estimate - 1).fill(Key.ARROW_UP));
  await input.sendKeys(Key.ENTER);
  await waitFor(`the task ${name}`, () =>
    driver.executeScript<boolean>(
      `return [...document.querySelectorAll('.task-row__name')].some((name) => name.textContent === arguments[0])`,
      name,
    ),
  );
}

const names = (nodes: AccessibleNode[]) => nodes.map((node) => node.name);
/** The page's nodes that hold the keyboard focus (the web view's widget holds it too). */
const focused = (tree: AccessibleNode) =>
  all(tree, "document web").flatMap((page) =>
    findAccessible(page, (node) => node !== page && node.states.includes("focused")),
  );

describe("accessibility tree", () => {
  let app: LaunchedApp;
  let driver: WebDriver;

  beforeAll(async () => {
    app = await launchApp({ accessibility: true });
    driver = app.driver;
    await waitForClickable(driver, ".tasks-panel__add");
  });
  afterAll(async () => {
    await app?.close();
  });

  it("names the window, the timer, its controls, the tasks landmark and the live region on the first page", async () => {
    const tree = await treeWhere(
      app.pid,
      "the page after its loader",
      (tree) => all(tree, "document web", "25:00 | Time to focus!").length === 1,
    );
    expect(one(tree, "frame", "Fokusari | by Kelvane").states).toContain("showing");

    const card = one(tree, "article", "Timer");
    // The bar along the card's top edge, with how much of the period is gone.
    expect(one(card, "progress bar", "Pomodoro progress").value).toEqual({ now: 0, min: 0, max: 100 });
    expect(all(card, "timer").map(spokenText)).toEqual(["25:00"]);
    expect(names(all(card, "push button"))).toEqual(["Menu", "Start timer", "Skip"]);
    expect(spokenText(one(tree, "article", "Status"))).toBe("#1 Time to focus!");

    const panel = one(tree, "landmark", "Tasks");
    expect(one(panel, "heading", "Tasks").attributes?.level).toBe("2");
    expect(one(panel, "push button", "Add Task").states).toContain("focusable");
    // A button that opens a menu, and says whether it is open (a combo box would not).
    const options = one(panel, "push button", "Task options");
    expect(options.states).toContain("expandable");
    expect(options.states).not.toContain("expanded");
    expect(all(panel, "notification").map(spokenText)).toEqual(["Tasks will be shown here"]);

    // Where the end of a period is said; empty until one ends.
    const live = all(tree, "status bar");
    expect(live.map((node) => node.attributes?.live)).toEqual(["polite"]);
    expect(spokenText(live[0]!)).toBe("");
  });

  it("names each task by its name, whether it is current and its count, and reads the summary as words", async () => {
    await (await driver.findElement(By.css(".tasks-panel__add"))).click();
    await addTask(driver, "Write report", 2);
    await addTask(driver, "Review", 1);
    await (await driver.findElement(By.css(".task-row__toggle"))).click();
    await (await driver.findElement(By.xpath('//button[normalize-space(.)="Review"]'))).click();

    const tree = await treeWhere(
      app.pid,
      "Review to be the current task",
      (tree) => all(tree, "list item", "Review, current task, 0 of 1 pomodoro").length === 1,
    );
    const list = one(one(tree, "landmark", "Tasks"), "list", "");
    const items = all(list, "list item");
    expect(names(items)).toEqual([
      "Write report, completed, 0 of 2 pomodoros",
      "Review, current task, 0 of 1 pomodoro",
    ]);
    expect(items.map((item) => item.attributes?.current)).toEqual([undefined, "true"]);
    // The count reads as words, never as "zero slash two".
    expect(items.map(spokenText)).toEqual(["0 of 2 pomodoros", "0 of 1 pomodoro"]);
    expect(one(items[0]!, "check box", "Completed: Write report").states).toContain("checked");
    expect(one(items[1]!, "check box", "Completed: Review").states).not.toContain("checked");
    expect(names(all(items[1]!, "push button"))).toEqual(["Review", "Edit Review"]);

    const summary = findAccessible(one(tree, "landmark", "Tasks"), (node) =>
      /Pomodoro \d/.test(node.text ?? ""),
    );
    expect(summary.map(spokenText)).toEqual([
      expect.stringMatching(/^Pomodoro 1 of 3 planned, finish at \d\d:\d\d$/),
    ]);
    expect(spokenText(one(tree, "article", "Status"))).toBe("#1 Review");
  });

  it("holds the settings dialog as a modal dialog with named fields, the focus on its close button", async () => {
    await (await driver.findElement(By.xpath('//button[normalize-space(.)="Menu"]'))).click();
    // The dialog shows before it moves the focus into itself.
    const tree = await treeWhere(app.pid, "the settings dialog with the focus in it", (tree) =>
      all(tree, "dialog", "Settings").some((dialog) =>
        focused(tree).some((node) => findAccessible(dialog, (n) => n === node).length > 0),
      ),
    );
    const dialog = one(tree, "dialog", "Settings");
    expect(dialog.states).toContain("modal");
    expect(focused(tree).map((node) => [node.role, node.name])).toEqual([["push button", "Close"]]);
    const fields = all(dialog, "spin button");
    expect(fields.map((field) => [field.name, field.value])).toEqual([
      ["Pomodoro", { now: 25, min: 1, max: 90 }],
      ["Short Break", { now: 5, min: 1, max: 90 }],
      ["Long Break", { now: 15, min: 1, max: 90 }],
      ["Long Break interval", { now: 4, min: 1, max: 90 }],
    ]);
    expect(fields.map((field) => field.description)).toEqual([undefined, undefined, undefined, undefined]);
    expect(names(all(dialog, "toggle button"))).toEqual(["Auto Start Pomodoros", "Auto Start Breaks"]);

    // A refused value: the field says the range it takes, to the ear and, as its
    // tooltip, to the eye; the dialog's layout stays as it was.
    const pomodoro = await driver.findElement(By.id("settings-Pomodoro"));
    const layout = () =>
      driver.executeScript<number[]>(
        "const box = document.getElementById('settingsModal-content').getBoundingClientRect(); return [box.width, box.height]",
      );
    const before = await layout();
    await pomodoro.sendKeys(Key.END, Key.BACK_SPACE, Key.BACK_SPACE, "91");
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    const refused = await treeWhere(app.pid, "the refused Pomodoro field", (tree) =>
      all(tree, "spin button", "Pomodoro").some((field) => field.description !== undefined),
    );
    expect(one(refused, "spin button", "Pomodoro").description).toBe("Enter a whole number from 1 to 90.");
    expect(await pomodoro.getAttribute("title")).toBe("Enter a whole number from 1 to 90.");
    expect(await layout()).toEqual(before);

    await pomodoro.sendKeys(Key.BACK_SPACE, Key.BACK_SPACE, "25");
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await treeWhere(app.pid, "the settings dialog to close", (tree) => all(tree, "dialog").length === 0);
  });

  it("opens the options menu with its two items and moves the focus through them", async () => {
    await (await driver.findElement(By.css('button[aria-label="Task options"]'))).click();
    const open = await treeWhere(
      app.pid,
      "the options menu",
      (tree) => all(tree, "menu", "Task options").length === 1,
    );
    expect(names(all(one(open, "menu", "Task options"), "menu item"))).toEqual([
      "Clear finished tasks",
      "Clear all tasks",
    ]);
    expect(one(open, "push button", "Task options").states).toContain("expanded");

    await driver.actions().sendKeys(Key.ARROW_DOWN).perform();
    await treeWhere(app.pid, "the focus on the first item", (tree) =>
      focused(tree).some((node) => node.role === "menu item" && node.name === "Clear finished tasks"),
    );
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    const closed = await treeWhere(app.pid, "the menu to close", (tree) => all(tree, "menu").length === 0);
    expect(names(focused(closed))).toEqual(["Task options"]);
    expect(one(closed, "push button", "Task options").states).not.toContain("expanded");
  });
});
