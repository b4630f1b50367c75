// SPDX-License-Identifier: MIT
// The settings dialog in the running program: closing is submitting, only valid fields
// let it close, what it saves reaches the clock and survives a restart.
import { By, Key, type WebDriver, type WebElement } from "selenium-webdriver";
import { afterEach, describe, expect, it } from "vitest";

import {
  freshDataHome,
  launchApp,
  eventually,
  pageEval,
  reloadPage,
  screenshot,
  useApp,
  waitFor,
  waitForStill,
} from "./harness";

const FIELDS = {
  Pomodoro: "settings-Pomodoro",
  "Short Break": "settings-ShortBreak",
  "Long Break": "settings-LongBreak",
  LongBreakInterval: "settings-LongBreakInterval",
  autoStartPomodoros: "settings-autoStartPomodoros",
  autoStartBreaks: "settings-autoStartBreaks",
} as const;
type FieldName = keyof typeof FIELDS;

const field = (driver: WebDriver, name: FieldName) => driver.findElement(By.id(FIELDS[name]));
const time = (driver: WebDriver) => driver.findElement(By.css('[role="timer"]')).getText();
const menuButton = (driver: WebDriver) => driver.findElement(By.xpath('//button[normalize-space(.)="Menu"]'));
const isOpen = (driver: WebDriver) =>
  driver.executeScript<boolean>("return document.getElementById('settingsModal')?.open === true");
const focusedId = (driver: WebDriver) =>
  driver.executeScript<string>("return document.activeElement?.id ?? ''");
const invalidFields = (driver: WebDriver) =>
  driver.executeScript<string[]>(
    "return [...document.querySelectorAll('#settingsModal [aria-invalid=\"true\"]')].map((input) => input.name)",
  );
const stored = (driver: WebDriver) =>
  driver.executeScript<Record<string, string | null>>(
    "return Object.fromEntries(['timers', 'autoStartPomodoros', 'autoStartBreaks'].map((key) => [key, localStorage.getItem(key)]))",
  );
const storedTimers = async (driver: WebDriver) => JSON.parse((await stored(driver)).timers ?? "null");

async function openSettings(driver: WebDriver): Promise<void> {
  await (await menuButton(driver)).click();
  await waitFor("the settings dialog to open", () => isOpen(driver));
}

async function waitClosed(driver: WebDriver): Promise<void> {
  await waitFor("the settings dialog to close", async () => !(await isOpen(driver)));
}

/** Replaces a number field's text as a person does: erase it, then type. */
async function typeInto(element: WebElement, text: string): Promise<void> {
  await element.click();
  const old = (await element.getAttribute("value")) ?? "";
  await element.sendKeys(Key.END, ...Array<string>(old.length).fill(Key.BACK_SPACE), text);
}

const pressEscape = (driver: WebDriver) => driver.actions().sendKeys(Key.ESCAPE).perform();

describe("settings dialog", () => {
  const app = useApp();
  afterEach(async () => {
    // A case that failed with the dialog open must not take the next ones with it.
    if (await isOpen(app.driver)) await reloadPage(app.driver);
  });

  it("cannot be closed while a field is invalid: the first invalid field takes the focus, and fields are checked as they change from then on", async () => {
    await openSettings(app.driver);
    await typeInto(await field(app.driver, "Pomodoro"), "");
    await typeInto(await field(app.driver, "Long Break"), "91");
    // Before the first submit nothing is marked.
    expect(await invalidFields(app.driver)).toEqual([]);

    await (await app.driver.findElement(By.css('#settingsModal [aria-label="Close"]'))).click();
    await eventually(() => invalidFields(app.driver)).toEqual(["Pomodoro", "Long Break"]);
    await eventually(() => focusedId(app.driver)).toBe(FIELDS.Pomodoro);
    expect(await isOpen(app.driver)).toBe(true);
    // The red border, once the field's 200 ms fade from the focus colour is over.
    await waitFor(
      "the invalid look",
      async () =>
        (await app.driver.executeScript<string>(
          `return getComputedStyle(document.getElementById('${FIELDS["Long Break"]}')).borderTopColor`,
        )) === "rgb(229, 62, 62)",
    );
    await screenshot("settings-dialog-invalid");

    // From now on a field is checked as it changes.
    await (await field(app.driver, "Pomodoro")).sendKeys("30");
    await eventually(() => invalidFields(app.driver)).toEqual(["Long Break"]);
    await pressEscape(app.driver);
    await eventually(() => focusedId(app.driver)).toBe(FIELDS["Long Break"]);
    expect(await isOpen(app.driver)).toBe(true);

    await typeInto(await field(app.driver, "Long Break"), "90");
    await eventually(() => invalidFields(app.driver)).toEqual([]);
    await pressEscape(app.driver);
    await waitClosed(app.driver);
    await eventually(() => time(app.driver)).toBe("30:00");
    await eventually(() => storedTimers(app.driver)).toEqual({
      Pomodoro: 30,
      "Short Break": 5,
      "Long Break": 90,
      LongBreakInterval: 4,
    });
  });

  it("opens on its close button, keeps Tab inside, and gives the focus back on closing", async () => {
    await openSettings(app.driver);
    await eventually(() =>
      app.driver.executeScript<string>("return document.activeElement.getAttribute('aria-label')"),
    ).toBe("Close");
    const values = await app.driver.executeScript<unknown[]>(
      "return [...document.querySelectorAll('#settingsModal input')].map((input) => input.type === 'checkbox' ? input.checked : input.value)",
    );
    // What the case before saved.
    expect(values).toEqual(["30", "5", "90", false, false, "4"]);

    // Seven stops (close button, six fields), then back to the start.
    const visited: string[] = [];
    const focused = () =>
      app.driver.executeScript<string>(
        "return document.activeElement.id || document.activeElement.getAttribute('aria-label')",
      );
    for (let i = 0; i < 8; i++) {
      const from = await focused();
      await app.driver.actions().sendKeys(Key.TAB).perform();
      visited.push(
        await waitFor("Tab to move the focus", async () => ((await focused()) !== from ? focused() : false)),
      );
    }
    expect(visited).toEqual([
      ...Object.values(FIELDS)
        .filter((id) => !id.includes("Interval"))
        .slice(0, 5),
      FIELDS.LongBreakInterval,
      "Close",
      FIELDS.Pomodoro,
    ]);
    await screenshot("settings-dialog");

    await pressEscape(app.driver);
    await waitClosed(app.driver);
    const menu = await menuButton(app.driver);
    await eventually(() =>
      app.driver.executeScript<boolean>("return document.activeElement === arguments[0]", menu),
    ).toBe(true);
  });

  it.each([
    ["an empty text", ""],
    ["a lone minus sign", "-"],
    ["a fraction", "2.5"],
    ["zero", "0"],
  ])("refuses %s as the interval", async (_name, text) => {
    await openSettings(app.driver);
    await typeInto(await field(app.driver, "LongBreakInterval"), text);
    await pressEscape(app.driver);
    await eventually(() => focusedId(app.driver)).toBe(FIELDS.LongBreakInterval);
    expect(await isOpen(app.driver)).toBe(true);
    await typeInto(await field(app.driver, "LongBreakInterval"), "4");
    await pressEscape(app.driver);
    await waitClosed(app.driver);
  });

  it("hands over a stepped value when Escape follows the stepper at once", async () => {
    await openSettings(app.driver);
    const up = await app.driver.findElement(
      By.css(`#${FIELDS["Short Break"]} + .number-field__steppers .number-field__stepper`),
    );
    await app.driver.actions().move({ origin: up }).press().release().sendKeys(Key.ESCAPE).perform();
    await waitClosed(app.driver);
    // At least the press's own step; a busy machine may hold the press past the 300 ms
    // after which a held stepper repeats (the unit tests count the steps).
    await eventually(async () => (await storedTimers(app.driver))["Short Break"]).toBeGreaterThanOrEqual(6);
  });

  it("stays open when a press inside the box is released on the backdrop; a click on the backdrop submits", async () => {
    await openSettings(app.driver);
    await (await field(app.driver, "autoStartBreaks")).click();
    const header = await app.driver.findElement(By.id("settingsModal-header"));
    await app.driver.actions().move({ origin: header }).press().move({ x: 8, y: 8 }).release().perform();
    // A click that needs the open dialog, after the release: had the release closed
    // it, this would not reach the box.
    const autoStartPomodoros = await field(app.driver, "autoStartPomodoros");
    await autoStartPomodoros.click();
    await waitFor("the box to take the click", () => autoStartPomodoros.isSelected());
    expect(await isOpen(app.driver)).toBe(true);
    await autoStartPomodoros.click();
    await waitFor("the box to take the click back", async () => !(await autoStartPomodoros.isSelected()));

    await app.driver.actions().move({ x: 8, y: 8 }).click().perform();
    await waitClosed(app.driver);
    await eventually(async () => (await stored(app.driver)).autoStartBreaks).toBe("true");
  });

  it("submits on Enter in the interval field", async () => {
    await openSettings(app.driver);
    const interval = await field(app.driver, "LongBreakInterval");
    await typeInto(interval, "2");
    await interval.sendKeys(Key.ENTER);
    await waitClosed(app.driver);
    await eventually(async () => (await storedTimers(app.driver)).LongBreakInterval).toBe(2);
  });

  it("leaves a running countdown alone and uses the new length at the next focus period", async () => {
    await (await app.driver.findElement(By.css(".play-button"))).click();
    await waitFor("the count to start", async () => (await time(app.driver)) !== "30:00");
    await openSettings(app.driver);
    await typeInto(await field(app.driver, "Pomodoro"), "45");
    await pressEscape(app.driver);
    await waitClosed(app.driver);
    // Still the 30-minute period, counted down by however long that took.
    expect(await time(app.driver)).toMatch(/^(2\d|30):\d\d$/);
    const play = await app.driver.findElement(By.css(".play-button"));
    await play.click();
    await eventually(() => play.getAttribute("aria-label")).toBe("Start timer");
    // Pausing and saving again (unchanged) sets the current period to the new length.
    await openSettings(app.driver);
    await pressEscape(app.driver);
    await waitClosed(app.driver);
    await eventually(() => time(app.driver)).toMatch(/^(44|45):\d\d$/);
  });
});

describe("settings across a restart", () => {
  it("shows what was saved in the dialog after the program starts again", async () => {
    const dataHome = freshDataHome();
    const first = await launchApp({ dataHome });
    try {
      await openSettings(first.driver);
      await typeInto(await field(first.driver, "Pomodoro"), "50");
      await typeInto(await field(first.driver, "Short Break"), "10");
      await (await field(first.driver, "autoStartBreaks")).click();
      await pressEscape(first.driver);
      await waitClosed(first.driver);
      await eventually(() => stored(first.driver)).toEqual({
        timers: '{"Pomodoro":50,"Short Break":10,"Long Break":15,"LongBreakInterval":4}',
        autoStartPomodoros: "false",
        autoStartBreaks: "true",
      });
    } finally {
      await first.close();
    }

    const second = await launchApp({ dataHome });
    try {
      expect(await time(second.driver)).toBe("50:00");
      await openSettings(second.driver);
      const values = await second.driver.executeScript<unknown[]>(
        "return [...document.querySelectorAll('#settingsModal input')].map((input) => input.type === 'checkbox' ? input.checked : input.value)",
      );
      expect(values).toEqual(["50", "10", "15", false, true, "4"]);
      await pressEscape(second.driver);
      await waitClosed(second.driver);
    } finally {
      await second.close();
    }
  });
});

describe("settings dialog look", () => {
  const app = useApp();

  const look = () =>
    pageEval<Record<string, unknown>>(
      app.driver,
      `
      const style = (selector) => getComputedStyle(document.querySelector(selector));
      const box = (selector) => document.querySelector(selector).getBoundingClientRect();
      const panel = style('#settingsModal-content');
      const header = style('#settingsModal-header');
      const time = style('#${FIELDS.Pomodoro}');
      const interval = style('#${FIELDS.LongBreakInterval}');
      const labels = ['${FIELDS.Pomodoro}', '${FIELDS["Short Break"]}', '${FIELDS["Long Break"]}'].map((id) => box('#' + id).top);
      return {
        panel: [box('#settingsModal-content').width, panel.backgroundColor, panel.borderRadius, panel.marginLeft],
        font: panel.fontFamily.split(',')[0],
        header: [header.color, header.fontSize, header.fontWeight, header.paddingTop, header.paddingLeft],
        backdrop: getComputedStyle(document.getElementById('settingsModal'), '::backdrop').backgroundColor,
        time: [box('#${FIELDS.Pomodoro}').height, time.backgroundColor, time.color, time.borderTopWidth, time.borderRadius, time.paddingLeft, time.paddingRight],
        timeMaxWidth: style('.number-field--time').maxWidth,
        interval: [interval.backgroundColor, interval.color, interval.borderTopColor, style('.number-field--interval').maxWidth],
        timesOnOneRow: labels.every((top) => top === labels[0]),
        pageFilter: style('#root').filter,
      };`,
    );

  it("has the stated look at the default width", async () => {
    await openSettings(app.driver);
    await waitForStill(app.driver);
    expect(await look()).toEqual({
      panel: [384, "rgb(13, 4, 4)", "16px", "16px"],
      font: "-apple-system",
      header: ["rgb(255, 255, 255)", "20px", "600", "16px", "24px"],
      backdrop: "rgba(0, 0, 0, 0.48)",
      time: [40, "rgb(13, 4, 4)", "rgb(255, 255, 255)", "2px", "6px", "16px", "32px"],
      timeMaxWidth: "100px",
      interval: ["rgb(237, 242, 247)", "rgb(26, 32, 44)", "rgb(255, 255, 255)", "80px"],
      timesOnOneRow: true,
      pageFilter: "blur(10px)",
    });
    // A focused field drops its fill and shows the blue border.
    await (await field(app.driver, "LongBreakInterval")).click();
    const focused = () =>
      app.driver.executeScript<string>(`const style = getComputedStyle(document.activeElement);
        return [style.backgroundColor, style.borderTopColor, style.color].join(" ")`);
    // After the field's 200 ms fade.
    await waitFor(
      "the focused look",
      async () => (await focused()) === "rgba(0, 0, 0, 0) rgb(49, 130, 206) rgb(255, 255, 255)",
    );
    await pressEscape(app.driver);
    await waitClosed(app.driver);
    await eventually(() =>
      app.driver.executeScript<string>("return getComputedStyle(document.getElementById('root')).filter"),
    ).toBe("none");
  });

  it("fills a narrow window and wraps the time fields", async () => {
    await app.driver.manage().window().setRect({ width: 360, height: 800 });
    await waitFor("a narrow page", () => app.driver.executeScript<boolean>("return innerWidth < 400"));
    const width = await app.driver.executeScript<number>("return innerWidth");
    await openSettings(app.driver);
    await waitForStill(app.driver);
    const narrow = await look();
    expect((narrow.panel as number[])[0]).toBe(width - 32);
    expect(narrow.timesOnOneRow).toBe(false);
    await screenshot("settings-dialog-narrow");
    await pressEscape(app.driver);
    await waitClosed(app.driver);
  });

  it("gives a focused time field the same look in every mode", async () => {
    const { driver } = app;
    const mode = () =>
      driver.executeScript<string>("return document.documentElement.getAttribute('data-mode')");
    const skip = async () => {
      const before = await mode();
      await (await driver.findElement(By.xpath('//button[normalize-space(.)="Skip"]'))).click();
      await waitFor("the next mode", async () => (await mode()) !== before);
    };
    const focusedLook = async (name: FieldName) => {
      await openSettings(driver);
      await (await field(driver, name)).click();
      // After the field's 200 ms fade: no fill, the blue border, white text.
      await waitFor(`the focused look of ${name} in ${await mode()}`, async () =>
        driver.executeScript<boolean>(`const style = getComputedStyle(document.activeElement);
          return [style.backgroundColor, style.borderTopColor, style.color].join(" ") ===
            "rgba(0, 0, 0, 0) rgb(49, 130, 206) rgb(255, 255, 255)";`),
      );
    };

    const close = async () => {
      await pressEscape(driver);
      await waitClosed(driver);
    };

    await focusedLook("Pomodoro");
    await close();
    await skip();
    expect(await mode()).toBe("short-break");
    await focusedLook("Short Break");
    await close();
    await skip();
    // An interval of 1 makes every focus period's end a long break.
    await openSettings(driver);
    await typeInto(await field(driver, "LongBreakInterval"), "1");
    await close();
    await skip();
    expect(await mode()).toBe("long-break");
    await focusedLook("Long Break");
    await typeInto(await field(driver, "LongBreakInterval"), "4");
    await close();
  });
});
