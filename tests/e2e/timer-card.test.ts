// SPDX-License-Identifier: MIT
// The timer card as a person uses it: real clicks and keys in the running program.
import { By, Key, type WebDriver } from "selenium-webdriver";
import { beforeAll, describe, expect, it } from "vitest";

import {
  eventually,
  pageEval,
  reloadPage,
  requestClose,
  screenshot,
  startWindowManager,
  useApp,
  waitFor,
  waitForStill,
  windowsOf,
  x11,
} from "./harness";

const css = (driver: WebDriver, selector: string) => driver.findElement(By.css(selector));
const text = async (driver: WebDriver, selector: string) => (await css(driver, selector)).getText();
const time = (driver: WebDriver) => text(driver, '[role="timer"]');
const tileButton = (driver: WebDriver, label: "Menu" | "Skip") =>
  driver.findElement(
    By.xpath(`//button[contains(@class,"control-tile-button")][normalize-space(.)="${label}"]`),
  );
/** What the badge holder shows once its transition is over. */
const badges = (driver: WebDriver) =>
  driver.executeScript<string[]>(
    "return [...document.querySelectorAll('.mode-badge-layer')].map((layer) => layer.textContent)",
  );

async function settledBadge(driver: WebDriver, mode: string): Promise<void> {
  await waitFor(`the badge to settle on ${mode}`, async () => {
    const shown = await badges(driver);
    return shown.length === 1 && shown[0] === mode;
  });
}

/** Puts values into the page's storage and starts the page again with them. */
async function restartWith(driver: WebDriver, values: Record<string, string>): Promise<void> {
  await driver.executeScript(
    "for (const [key, value] of Object.entries(arguments[0])) localStorage.setItem(key, value);",
    values,
  );
  await reloadPage(driver);
}

const visibleWindows = (pid: number) => windowsOf(pid, ".");

/**
 * Records every change of the digits from now on and lets the page's own timers run
 * for `ms`: a tick due in that span runs before the last of them, so an empty record
 * means the digits did not change.
 */
const changesOverPageTime = (driver: WebDriver, ms: number) =>
  pageEval<string[]>(
    driver,
    `const changes = [];
     const timer = document.querySelector('[role="timer"]');
     const observer = new MutationObserver(() => changes.push(timer.textContent));
     observer.observe(timer, { childList: true, characterData: true, subtree: true });
     await new Promise((resolve) => setTimeout(resolve, ${ms}));
     observer.disconnect();
     return changes;`,
  );

/**
 * The status line's two lines as a person reads them: each line's text, after checking
 * that the second one is drawn below the first.
 */
async function statusLines(driver: WebDriver): Promise<string[]> {
  const lines = await driver.executeScript<{ text: string; top: number; bottom: number }[]>(`
    return [...document.querySelectorAll('.status-line > *')].map((line) => {
      const box = line.getBoundingClientRect();
      return { text: line.textContent, top: box.top, bottom: box.bottom };
    });`);
  for (let i = 1; i < lines.length; i++) expect(lines[i]!.top).toBeGreaterThanOrEqual(lines[i - 1]!.bottom);
  return lines.map((line) => line.text);
}

const fillWidth = (driver: WebDriver) =>
  driver.executeScript<number>(
    "return document.querySelector('.progress-fill').getBoundingClientRect().width",
  );

describe("timer card", () => {
  const app = useApp();

  it("plays a second after the press, pauses on the time shown and resumes", async () => {
    expect(await time(app.driver)).toBe("25:00");
    expect(await fillWidth(app.driver)).toBe(0);
    const play = await css(app.driver, ".play-button");
    expect(await play.getAttribute("aria-label")).toBe("Start timer");

    // The page notes when the press arrives and when the digits first change: the
    // app.driver's own round trips are too slow to see a one-second delay from outside.
    await app.driver.executeScript(`
      const seen = (window.playTiming = {});
      document.querySelector('.play-button').addEventListener('click', () => { seen.pressed = performance.now(); }, { capture: true, once: true });
      const timer = document.querySelector('[role="timer"]');
      new MutationObserver((_, observer) => {
        seen.changed = performance.now();
        seen.text = timer.textContent;
        observer.disconnect();
      }).observe(timer, { childList: true, characterData: true, subtree: true });`);
    await play.click();
    await eventually(() => play.getAttribute("aria-label")).toBe("Pause timer");
    await waitFor("24:59", async () => (await time(app.driver)) === "24:59");
    const timing = await app.driver.executeScript<{ pressed: number; changed: number; text: string }>(
      "return window.playTiming",
    );
    expect(timing.text).toBe("24:59");
    // One second after the press: not at once, and not a tick late (a loaded machine
    // may be slow to run the timer).
    expect(timing.changed - timing.pressed).toBeGreaterThanOrEqual(990);
    expect(timing.changed - timing.pressed).toBeLessThan(1900);
    expect(await fillWidth(app.driver)).toBeGreaterThan(0);
    // The outline has grown in after its one-second transition.
    await waitFor("the outline", () =>
      app.driver.executeScript<boolean>(
        "return getComputedStyle(document.querySelector('.time-display')).textShadow.includes('-2px -2px 0px')",
      ),
    );
    await screenshot("timer-card-pomodoro-running");

    await play.click();
    await eventually(() => play.getAttribute("aria-label")).toBe("Start timer");
    const paused = await time(app.driver);
    // A span longer than a tick, on the page's own timers.
    expect(await changesOverPageTime(app.driver, 1500)).toEqual([]);
    expect(await time(app.driver)).toBe(paused);

    await play.click();
    await waitFor("the count to go on", async () => (await time(app.driver)) !== paused);
  });

  it("refuses a skip while running with the native message box, changing nothing", async () => {
    // Still running from the test before, for as long as that took.
    const play = await css(app.driver, ".play-button");
    expect(await play.getAttribute("aria-label")).toBe("Pause timer");
    const before = await visibleWindows(app.pid);
    const seconds = (shown: string) => Number(shown.slice(0, 2)) * 60 + Number(shown.slice(3));
    const shownBefore = seconds(await time(app.driver));
    await (await tileButton(app.driver, "Skip")).click();
    const dialog = await waitFor("the message box", async () => {
      const now = await visibleWindows(app.pid);
      return now.find((id) => !before.includes(id));
    });
    // The message box comes from the skip's handler, after anything it changed.
    await waitForStill(app.driver);
    await screenshot("timer-card-skip-refused");
    // The same period counts on from where it was: neither back to 25:00 nor on to the break.
    expect(await badges(app.driver)).toEqual(["Pomodoro"]);
    expect(await play.getAttribute("aria-label")).toBe("Pause timer");
    const shownAfter = seconds(await time(app.driver));
    expect(shownAfter).toBeLessThanOrEqual(shownBefore);
    expect(shownAfter).toBeGreaterThan(5 * 60);
    expect(await fillWidth(app.driver)).toBeGreaterThan(0);
    await requestClose(dialog);
    await waitFor("the message box to close", async () => !(await visibleWindows(app.pid)).includes(dialog));
  });

  it("skips a stopped period to the next break at its full length, and the badge changes", async () => {
    const play = await css(app.driver, ".play-button");
    await play.click();
    await eventually(() => play.getAttribute("aria-label")).toBe("Start timer");
    await (await tileButton(app.driver, "Skip")).click();
    await waitFor("05:00", async () => (await time(app.driver)) === "05:00");
    expect(await fillWidth(app.driver)).toBe(0);
    await settledBadge(app.driver, "Short Break");
    expect(await statusLines(app.driver)).toEqual(["#1", "Time for a break"]);
    await waitForStill(app.driver); // the page background's fade to the new colour
    await screenshot("timer-card-short-break");
  });

  it("opens the settings from a click on the menu tile's padding, and from the keyboard", async () => {
    const tile = await app.driver.findElement(By.xpath('//button[normalize-space(.)="Menu"]/parent::*'));
    const box = await tile.getRect();
    // 6 px inside the tile's left edge: the padding, not the button.
    await app.driver
      .actions()
      .move({ origin: tile, x: Math.round(-box.width / 2) + 6, y: 0 })
      .click()
      .perform();
    const dialog = await css(app.driver, "#settingsModal");
    await waitFor("the settings dialog", () => dialog.getAttribute("open").then((open) => open !== null));
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor("the dialog to close", () => dialog.getAttribute("open").then((open) => open === null));

    const menu = await tileButton(app.driver, "Menu");
    await app.driver.executeScript("arguments[0].focus()", menu);
    await app.driver.actions().sendKeys(Key.ENTER).perform();
    await waitFor("the settings dialog", () => dialog.getAttribute("open").then((open) => open !== null));
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor("the dialog to close", () => dialog.getAttribute("open").then((open) => open === null));
  });

  it("is driven from the keyboard alone: Tab reaches each control with a visible ring", async () => {
    await app.driver.executeScript("document.activeElement?.blur(); window.scrollTo(0, 0)");
    const focused = () =>
      app.driver.executeScript<{ name: string; ring: string }>(`
        const element = document.activeElement;
        return { name: element.getAttribute('aria-label') ?? element.textContent.trim(), ring: getComputedStyle(element).boxShadow };`);
    const reached: { name: string; ring: string }[] = [];
    for (let i = 0; i < 6 && !reached.some((step) => step.name === "Skip"); i++) {
      const from = (await focused()).name;
      await app.driver.actions().sendKeys(Key.TAB).perform();
      const now = await waitFor("Tab to move the focus", async () => {
        const seen = await focused();
        return seen.name !== from && seen;
      });
      // The ring fades in.
      await waitForStill(app.driver);
      reached.push({ name: now.name, ring: (await focused()).ring });
    }
    const names = reached.map((step) => step.name);
    const at = names.indexOf("Menu");
    expect(names.slice(at, at + 3)).toEqual(["Menu", "Start timer", "Skip"]);
    for (const step of reached.slice(at)) expect(step.ring).toContain("rgba(66, 153, 225, 0.6)");

    await app.driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();
    await eventually(async () => (await focused()).name).toBe("Start timer");
    const play = await css(app.driver, ".play-button");
    await app.driver.actions().sendKeys(Key.SPACE).perform();
    await waitFor("the timer to run", async () => (await play.getAttribute("aria-label")) === "Pause timer");
    await app.driver.actions().sendKeys(Key.ENTER).perform();
    await waitFor("the timer to stop", async () => (await play.getAttribute("aria-label")) === "Start timer");
  });

  it("asks for no animation frames and runs no animation once the badge is at rest", async () => {
    // Counts what the page asks for from here on.
    await app.driver.executeScript(`
      const calls = (window.frameRequests = { count: 0 });
      const request = window.requestAnimationFrame.bind(window);
      window.requestAnimationFrame = (callback) => { calls.count++; return request(callback); };`);
    // Over a span of 1.5 s of the page's own time.
    const idle = async () => {
      const before = await app.driver.executeScript<number>("return window.frameRequests.count");
      await pageEval(app.driver, "await new Promise((resolve) => setTimeout(resolve, 1500));");
      return {
        frames: (await app.driver.executeScript<number>("return window.frameRequests.count")) - before,
        running: await app.driver.executeScript<string[]>(
          "return document.getAnimations().filter((a) => a.playState === 'running').map((a) => a.animationName ?? a.transitionProperty ?? String(a))",
        ),
      };
    };
    // A change of mode animates for about 0.7 s, then everything rests.
    await (await tileButton(app.driver, "Skip")).click();
    await settledBadge(app.driver, "Pomodoro");
    await waitForStill(app.driver); // the page background's colour fade
    expect(await idle()).toEqual({ frames: 0, running: [] });

    // Counting changes the digits once a second without animating anything.
    const play = await css(app.driver, ".play-button");
    await play.click();
    await eventually(() => play.getAttribute("aria-label")).toBe("Pause timer");
    await waitForStill(app.driver); // the outline's one-second fade-in
    expect(await idle()).toEqual({ frames: 0, running: [] });
    await play.click();
    await waitFor("the timer to stop", async () => (await play.getAttribute("aria-label")) === "Start timer");
  });

  it("has the stated sizes at the default width", async () => {
    const sizes = await pageEval<Record<string, unknown>>(
      app.driver,
      `
      const rect = (selector) => { const r = document.querySelector(selector).getBoundingClientRect(); return [r.width, r.height]; };
      return {
        time: getComputedStyle(document.querySelector('.time-display')).fontSize,
        play: rect('.play-button'),
        tile: rect('.control-tile'),
        card: rect('.timer-card')[0],
      };`,
    );
    expect(sizes).toEqual({ time: "170px", play: [140, 90], tile: [88, 64], card: 600 });
  });
});

describe("timer card in other states", () => {
  const app = useApp();

  const task = (id: string, name: string) => ({
    id,
    name,
    estimatedPomodoros: 1,
    isCompleted: false,
    pomodoroCount: 0,
  });

  it("shows the task or the prompt on the status line, wrapping a long name within 500 px", async () => {
    expect(await statusLines(app.driver)).toEqual(["#1", "Time to focus!"]);

    await restartWith(app.driver, { tasks: JSON.stringify([task("a", "Write the report")]) });
    expect(await statusLines(app.driver)).toEqual(["#1", "No task selected"]);

    const long = "Supercalifragilisticexpialidocious".repeat(6);
    await restartWith(app.driver, {
      tasks: JSON.stringify([task("a", "Write the report"), task("b", long)]),
      selectedTask: JSON.stringify(task("b", long)),
    });
    expect(await statusLines(app.driver)).toEqual(["#1", long]);
    const width = await app.driver.executeScript<number>(
      "return document.querySelector('.status-line').getBoundingClientRect().width",
    );
    expect(width).toBeLessThanOrEqual(500);
  });

  it("reaches a long break with its badge", async () => {
    // With an interval of 1 every focus period is followed by a long break.
    await restartWith(app.driver, {
      tasks: "[]",
      selectedTask: JSON.stringify(task("", "")),
      timers: JSON.stringify({
        Pomodoro: 25,
        "Short Break": 5,
        "Long Break": 15,
        LongBreakInterval: 1,
      }),
    });
    await (await tileButton(app.driver, "Skip")).click();
    await waitFor("15:00", async () => (await time(app.driver)) === "15:00");
    await settledBadge(app.driver, "Long Break");
    await waitForStill(app.driver);
    await screenshot("timer-card-long-break");
  });

  it("steps its sizes down in a window narrower than 30em", async () => {
    await app.driver.manage().window().setRect({ width: 440, height: 900 });
    await waitFor("the narrow layout", () => app.driver.executeScript<boolean>("return innerWidth < 480"));
    // The time display takes a second to follow a change of size.
    await waitForStill(app.driver);
    const sizes = await pageEval<Record<string, unknown>>(
      app.driver,
      `
      const rect = (selector) => { const r = document.querySelector(selector).getBoundingClientRect(); return [r.width, r.height]; };
      return {
        time: getComputedStyle(document.querySelector('.time-display')).fontSize,
        play: rect('.play-button'),
        tilePadding: getComputedStyle(document.querySelector('.control-tile')).padding,
        icon: getComputedStyle(document.querySelector('.control-tile-button')).fontSize,
      };`,
    );
    expect(sizes).toEqual({ time: "115px", play: [120, 70], tilePadding: "8px", icon: "25px" });
    await screenshot("timer-card-narrow");
  });
});

describe("timer card in a minimised window", () => {
  // Minimising needs a window manager; started before this block's program.
  beforeAll(startWindowManager);
  const app = useApp();

  const seconds = (shown: string) => {
    const [minutes, secs] = shown.split(":").map(Number);
    return minutes! * 60 + secs!;
  };

  it("changes nothing in the page while minimised, counts on, and shows the right time when restored", async () => {
    const play = await css(app.driver, ".play-button");
    await play.click();
    await waitFor("24:59", async () => (await time(app.driver)) === "24:59");
    const before = await app.driver.executeScript<{ shown: string; at: number }>(
      `return { shown: document.querySelector('[role="timer"]').textContent, at: performance.now() }`,
    );

    await x11("xdotool", ["windowminimize", app.windowId]);
    await waitFor("the page to be hidden", () =>
      app.driver.executeScript<boolean>("return document.visibilityState === 'hidden'"),
    );
    // Every change to the document (the title included) over three ticks of the page's
    // own timers, and the moment the page is shown again.
    const changes = await pageEval<number>(
      app.driver,
      `let changes = 0;
       const observer = new MutationObserver((records) => { changes += records.length; });
       observer.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
       await new Promise((resolve) => setTimeout(resolve, 3500));
       observer.disconnect();
       // What the page shows once it is visible again and its views have had their turn.
       document.addEventListener("visibilitychange", () => setTimeout(() => {
         window.onShown = { shown: document.querySelector('[role="timer"]').textContent, at: performance.now() };
       }), { once: true });
       return changes;`,
    );
    expect(changes).toBe(0);

    await x11("xdotool", ["windowactivate", "--sync", app.windowId]);
    const shown = await waitFor("the page to be shown", () =>
      app.driver.executeScript<{ shown: string; at: number } | false>("return window.onShown ?? false"),
    );
    // The count went on while hidden: one second a second, give or take the tick
    // under way at either end.
    const passed = (shown.at - before.at) / 1000;
    const counted = seconds(before.shown) - seconds(shown.shown);
    expect(passed).toBeGreaterThan(3.5);
    expect(counted).toBeGreaterThanOrEqual(Math.floor(passed) - 1);
    expect(counted).toBeLessThanOrEqual(Math.ceil(passed) + 1);
    // The title caught up with it.
    const [title, now] = await app.driver.executeScript<string[]>(
      `return [document.title, document.querySelector('[role="timer"]').textContent]`,
    );
    expect(title).toBe(`${now} | Time to focus!`);
  });
});
