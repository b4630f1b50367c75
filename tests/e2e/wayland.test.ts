// SPDX-License-Identifier: MIT
// The program as most Linux desktops now start it: a native Wayland client of a
// (headless) Weston compositor, with no X display to fall back on. It starts, shows its
// page, keeps what was stored across a restart, raises a notification at the end of a
// one-minute period and ends cleanly when its window's close button is pressed.
// The product is watched and driven through its accessibility tree, as nothing from
// outside can look into or click a Wayland window.
import { By, Key, type WebDriver } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import {
  type AccessibleNode,
  accessibleAction,
  accessibleTree,
  findAccessible,
  freshDataHome,
  launchApp,
  notificationsSoFar,
  type RunningProgram,
  spawnProgram,
  startAccessibilityBus,
  useWaylandDesktop,
  waitFor,
  waitForClickable,
  waitForExit,
} from "./harness";

const all = (tree: AccessibleNode, role: string, name?: string) =>
  findAccessible(tree, (node) => node.role === role && (name === undefined || node.name === name));
const textOf = (node: AccessibleNode): string =>
  [node.text ?? "", ...(node.children ?? []).map(textOf)].join(" ").replace(/\s+/g, " ").trim();

/** Reads the product's tree until it passes the check. */
async function treeWhere(
  program: RunningProgram,
  what: string,
  check: (tree: AccessibleNode) => boolean,
  timeoutMs = 30_000,
) {
  let last: AccessibleNode | undefined;
  try {
    return await waitFor(
      what,
      async () => {
        if (program.child.exitCode !== null) throw new Error(`the program ended: ${program.stderr()}`);
        last = await accessibleTree(program.pid);
        return check(last) && last;
      },
      { timeoutMs, intervalMs: 250 },
    );
  } catch (error) {
    throw new Error(`${(error as Error).message}\nlast tree: ${JSON.stringify(last)}\n${program.stderr()}`);
  }
}

/** What a Wayland session without input devices makes GTK print; nothing of the program's. */
const SEATLESS = /^.*gdk_seat_get_(keyboard|pointer): assertion 'GDK_IS_SEAT \(seat\)' failed$/;
/** Lines of warning and worse, left once the seatless compositor's are taken out. */
const complaints = (output: string) =>
  output
    .split("\n")
    .filter((line) => /CRITICAL|ERROR|WARNING|Error 71|[Pp]rotocol error|cannot open display/.test(line))
    .filter((line) => !SEATLESS.test(line))
    // The sandbox asks the desktop portal for settings; a bare session has none.
    .filter((line) => !/Failed to read portal settings/.test(line));

useWaylandDesktop();

describe("under Wayland (headless Weston)", () => {
  beforeAll(async () => {
    await startAccessibilityBus();
  });

  let product: RunningProgram | undefined;
  afterAll(async () => {
    if (product && product.child.exitCode === null) product.child.kill("SIGTERM");
  });

  it("starts natively, shows its page, keeps its values across a restart, notifies at a period's end and ends cleanly on close", async () => {
    const dataHome = freshDataHome();

    // First run, driven by WebDriver: the settings take a one-minute period and the
    // list a task. Without DISPLAY, GTK has only the compositor to draw on.
    const first = await launchApp({ dataHome });
    const driver: WebDriver = first.driver;
    try {
      expect(
        await driver.executeScript("return [document.visibilityState, innerWidth > 0, innerHeight > 0]"),
      ).toEqual(["visible", true, true]);
      await waitForClickable(driver, ".play-button");
      // The page is drawn frame after frame, not left blank: the badge's entrance runs
      // on animation frames, which come only as the compositor takes the frames drawn.
      await waitFor("the mode badge to fade in", () =>
        driver.executeScript<boolean>(
          "return document.querySelector('.mode-badge-layer')?.style.opacity === '1'",
        ),
      );
      await (await driver.findElement(By.xpath('//button[normalize-space(.)="Menu"]'))).click();
      const pomodoro = await waitFor("the settings dialog", async () => {
        const fields = await driver.findElements(By.id("settings-Pomodoro"));
        return fields.length === 1 && (await fields[0]!.isDisplayed()) && fields[0];
      });
      await pomodoro.click();
      await pomodoro.sendKeys(Key.END, Key.BACK_SPACE, Key.BACK_SPACE, "1");
      await driver.actions().sendKeys(Key.ESCAPE).perform();
      await waitFor(
        "the one-minute period",
        async () => (await driver.findElement(By.css('[role="timer"]')).getText()) === "01:00",
      );
      await (await driver.findElement(By.css(".tasks-panel__add"))).click();
      await (
        await driver.findElement(By.css(".task-card--add .task-card__name"))
      ).sendKeys("Write report", Key.ENTER);
      await waitFor("the task and the settings to be stored", () =>
        driver.executeScript<boolean>(
          `return JSON.parse(localStorage.getItem('timers') ?? '{}').Pomodoro === 1 &&
             (localStorage.getItem('tasks') ?? '').includes('Write report')`,
        ),
      );
    } finally {
      await first.close();
    }

    // Second run: the product itself, on the same data folder. Its page shows what the
    // first stored.
    product = await spawnProgram({ accessibility: true, dataHome });
    const program = product;
    const shown = await treeWhere(
      program,
      "the page with the stored period and task",
      (tree) =>
        all(tree, "timer").some((timer) => textOf(timer) === "01:00") &&
        all(tree, "list item", "Write report, current task, 0 of 1 pomodoro").length === 1,
    );
    expect(all(shown, "frame", "Fokusari | by Kelvane").map((frame) => frame.states)).toEqual([
      expect.arrayContaining(["showing", "visible"]),
    ]);

    // One real minute: the end of the period raises the notification through the
    // private bus and says the same words in the page's live region.
    const before = (await notificationsSoFar()).length;
    await accessibleAction(program.pid, "push button", "Start timer");

    // Meanwhile, the message box: a skip while the timer runs is refused by a modal
    // dialog over the window, which its OK button closes; the period runs on.
    await treeWhere(
      program,
      "the timer to run",
      (tree) => all(tree, "push button", "Pause timer").length === 1,
    );
    await accessibleAction(program.pid, "push button", "Skip");
    const refused = await treeWhere(program, "the message box", (tree) =>
      (tree.children ?? []).some(
        (window) => window.role !== "frame" && textOf(window).includes("Please stop the timer"),
      ),
    );
    const box = refused.children!.find((window) => window.role !== "frame")!;
    expect([box.role, box.states]).toEqual(["alert", expect.arrayContaining(["modal", "showing"])]);
    await accessibleAction(program.pid, "push button", "OK");
    await treeWhere(program, "the message box to close", (tree) => (tree.children ?? []).length === 1);
    const notification = await waitFor(
      "the notification at the end of the period",
      async () => (await notificationsSoFar()).slice(before).find((sent) => sent.appName === "Fokusari"),
      { timeoutMs: 120_000, intervalMs: 500 },
    );
    expect([notification.summary, notification.body]).toEqual(["Fokusari", "Time for a short break!"]);
    const ended = await treeWhere(program, "the period's end to be said", (tree) =>
      all(tree, "status bar").some((region) => textOf(region) === notification.body),
    );
    expect(all(ended, "list item", "Write report, current task, 1 of 1 pomodoro")).toHaveLength(1);

    // The close button of the window's title bar, which GTK draws itself under Weston.
    await accessibleAction(program.pid, "push button", "Close");
    expect(await waitForExit(program)).toEqual({ code: 0, signal: null });
    expect(complaints(program.stderr())).toEqual([]);
  }, 240_000);
});
