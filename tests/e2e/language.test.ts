// SPDX-License-Identifier: MIT
// The page in each language of po/: chosen in Preferences, shown after a restart in the
// first state, the settings dialog, the task list and the report, with the accessible
// names and the web engine's language agreeing, and the texts the program draws itself
// (notification buttons, the panel item's menu, the save dialog's title); "System
// language" under a German locale; the pseudo-language at four widths with no text cut;
// English as it was.
import { existsSync, mkdirSync, readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { By, until, type WebDriver } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

// @ts-expect-error: a plain script of the build, without types
import { compileCatalogue, readTranslations } from "../../scripts/i18n/po.mjs";
import {
  accessibleTree,
  findAccessible,
  hostRoundTrip,
  launchApp,
  openFromCornerMenu,
  pageEval,
  panelItems,
  reloadPage,
  requestClose,
  startNotificationServer,
  startPanel,
  stopNotificationServer,
  useApp,
  waitFor,
  waitForClickable,
  windowsOf,
  x11,
  type LaunchedApp,
} from "./harness";
import { menuEntries } from "./panel-item";

type Catalogue = { locale: string; messages: Record<string, string | Record<string, string>> };
interface Translation {
  tag: string;
  name: string;
  file: string;
  entries: unknown[];
}

const root = path.join(__dirname, "..", "..");
const poDir = path.join(root, "po");

/** The whole screen, for a person to look at, under build/language/. */
async function screenshot(name: string) {
  const folder = path.join(root, "build", "language");
  mkdirSync(folder, { recursive: true });
  await x11("import", ["-window", "root", path.join(folder, `${name}.png`)]);
}
const translations = (
  readTranslations(poDir, (file: string) => readFileSync(file, "utf8"), readdirSync) as Translation[]
).map((language) => ({
  ...language,
  catalogue: compileCatalogue(language.tag, language.entries, language.file) as Catalogue,
}));

const fill = (text: string, values: Record<string, string | number>) =>
  text.replace(/\{(\w+)\}/g, (whole, name: string) => (name in values ? String(values[name]) : whole));

/** The text a catalogue gives, read from the .po here and not through the page's code. */
function said(catalogue: Catalogue, source: string, values: Record<string, string | number> = {}) {
  const found = catalogue.messages[source];
  if (typeof found !== "string") throw new Error(`${catalogue.locale} lacks "${source}"`);
  return fill(found, values);
}
function saidFor(catalogue: Catalogue, n: number, one: string, values: Record<string, string | number> = {}) {
  const forms = catalogue.messages[one];
  if (typeof forms !== "object") throw new Error(`${catalogue.locale} lacks "${one}"`);
  const form = forms[new Intl.PluralRules(catalogue.locale).select(n)] ?? forms.other!;
  return fill(form, { n, ...values });
}

const TASKS = [
  { id: "lang-1", name: "Essay", estimatedPomodoros: 3, isCompleted: false, pomodoroCount: 1 },
  { id: "lang-2", name: "Review", estimatedPomodoros: 1, isCompleted: false, pomodoroCount: 0 },
];

/** What a person reads in the element, and what a catalogue says, as WebDriver gives text (no-break spaces as spaces). */
const text = (driver: WebDriver, selector: string) =>
  driver.findElement(By.css(selector)).then((element) => element.getText());
const visible = (said: string) => said.replace(/\u00a0/g, " ");
const attribute = (driver: WebDriver, selector: string, name: string) =>
  driver.findElement(By.css(selector)).then((element) => element.getAttribute(name));

/** The host's copy of the choice, which it reads at the next start. */
const hostChoice = (dataHome: string) => {
  const file = path.join(dataHome, "com.fokusari.dev", "language");
  return existsSync(file) ? readFileSync(file, "utf8").trim() : null;
};

async function chooseLanguage(app: LaunchedApp, value: string, menuEntry: string) {
  const { driver } = app;
  await openFromCornerMenu(driver, menuEntry);
  // The section may lie below the dialog's fold (the sections above it are taller in
  // some languages): waiting for it to take clicks scrolls it into view.
  const select = await waitForClickable(driver, "#preferences-language");
  await driver.executeScript(
    `const select = arguments[0];
     select.value = arguments[1];
     select.dispatchEvent(new Event("change", { bubbles: true }));`,
    select,
    value,
  );
  await waitFor("the choice to be stored", () =>
    pageEval<boolean>(driver, `return localStorage.getItem("language") === ${JSON.stringify(value)};`),
  );
  await waitFor("the host to keep the choice", () => hostChoice(app.dataHome) === value);
}

async function storeTasks(driver: WebDriver) {
  await pageEval(
    driver,
    `localStorage.setItem("tasks", ${JSON.stringify(JSON.stringify(TASKS))});
     localStorage.setItem("selectedTask", ${JSON.stringify(JSON.stringify(TASKS[0]))});`,
  );
  await reloadPage(driver);
}

describe("each translation, chosen in Preferences", () => {
  // A notification server that shows buttons and a panel, for the program's own texts.
  beforeAll(async () => {
    await stopNotificationServer();
    await startNotificationServer({ actions: true });
    await startPanel();
  });
  const app = useApp();
  let menuEntry = "Preferences";

  beforeAll(async () => {
    await storeTasks(app.driver);
  });

  it.each(translations.map((language) => [language.tag, language] as const))(
    "%s: the page, its dialogs and its accessible names speak it after a restart",
    async (tag, { catalogue }) => {
      await chooseLanguage(app, tag, menuEntry);
      const itemsBefore = (await panelItems()).length;
      await app.restart();
      const { driver } = app;
      menuEntry = said(catalogue, "Preferences");

      // What the program draws itself speaks the language too: a notification's
      // buttons and the panel item's menu.
      await waitFor("notification permission", () =>
        pageEval<boolean>(driver, `return Notification.permission === "granted";`),
      );
      await pageEval(
        driver,
        `new Notification("Fokusari", { body: "e2e", buttons: ["start-break", "extend-break"] });`,
      );
      const [notification] = await waitFor("the notification", () =>
        app.notifications().length > 0 ? app.notifications() : undefined,
      );
      expect(notification!.actions).toEqual([
        "start-break",
        said(catalogue, "Start break"),
        "extend-break",
        said(catalogue, "+5 min"),
      ]);
      const item = await waitFor("the panel item", async () => (await panelItems())[itemsBefore]);
      expect([...(await menuEntries(item)).keys()]).toEqual(
        ["Start", "Skip", "+5 min", "Show window", "Quit"].map((label) => said(catalogue, label)),
      );

      // The engine was told the language by the host, so the document, the page's
      // texts and navigator.language agree.
      const engine = await pageEval<{ lang: string; navigator: string }>(
        driver,
        `return { lang: document.documentElement.lang, navigator: navigator.language };`,
      );
      expect(engine.lang).toBe(tag);
      expect(engine.navigator.toLowerCase()).toBe(tag.toLowerCase());

      // The first state: the card, the task list with its current task, the summary.
      expect(await attribute(driver, ".play-button", "aria-label")).toBe(said(catalogue, "Start timer"));
      expect(await text(driver, ".mode-badge-label")).toBe(visible(said(catalogue, "Pomodoro")));
      expect(await text(driver, ".status-message")).toBe("Essay");
      expect(await text(driver, ".tasks-panel__add-label")).toBe(visible(said(catalogue, "Add Task")));
      expect(await text(driver, ".tasks-summary__label")).toBe(visible(said(catalogue, "Pomos:")));
      const count = saidFor(catalogue, 3, "{done} of {n} pomodoro", { done: 1 });
      expect(await attribute(driver, ".task-row--current", "aria-label")).toBe(
        said(catalogue, "{name}, current task, {count}", { name: "Essay", count }),
      );
      expect(await attribute(driver, ".task-row--current .task-row__toggle", "aria-label")).toBe(
        said(catalogue, "Completed: {task}", { task: "Essay" }),
      );
      expect(await driver.getTitle()).toContain("Essay");

      // The settings dialog.
      const menu = await driver.findElement(
        By.xpath(`//button[.//*[@class="visually-hidden"][normalize-space(.)="${said(catalogue, "Menu")}"]]`),
      );
      await menu.click();
      const settings = await driver.wait(until.elementLocated(By.css("#settingsModal")), 10_000);
      await waitFor("the settings dialog's texts", async () =>
        (await settings.getText()).includes(visible(said(catalogue, "Auto Start Pomodoros"))),
      );
      expect(await settings.getText()).toContain(visible(said(catalogue, "Short Break")));
      await screenshot(`language-${tag}-settings`);
      await (
        await waitForClickable(driver, `#settingsModal [aria-label="${said(catalogue, "Close")}"]`)
      ).click();
      await waitFor(
        "the settings dialog to close",
        async () => (await driver.findElements(By.css("#settingsModal .settings-heading"))).length === 0,
      );

      // The report, opened by its translated name.
      await openFromCornerMenu(driver, said(catalogue, "Focus report"));
      await waitFor("the report's figures", async () => {
        const report = await driver.findElements(By.css("#report-today"));
        return report.length > 0 && (await report[0]!.getText()).includes(visible(said(catalogue, "Today")));
      });
      expect(await text(driver, "#report-today")).toContain(visible(said(catalogue, "No focus time yet.")));
      expect(await text(driver, "#report-streak")).toBe(visible(saidFor(catalogue, 0, "Streak: {n} day")));
      await screenshot(`language-${tag}-report`);
      if (tag === "de") {
        // The save dialog's title, from the host's catalogue; closed as its close button does.
        await driver.findElement(By.css(".report-export__button")).click();
        const title = `^${said(catalogue, "Export history")}$`;
        const dialog = await waitFor("the save dialog", async () => (await windowsOf(app.pid, title))[0]);
        await requestClose(dialog);
        await waitFor("the save dialog to close", async () => (await windowsOf(app.pid, title)).length === 0);
      }
      await (
        await waitForClickable(driver, `#reportModal [aria-label="${said(catalogue, "Close")}"]`)
      ).click();
    },
  );
});

describe("System language", () => {
  let app: LaunchedApp | undefined;
  beforeAll(async () => {
    await stopNotificationServer();
    await startNotificationServer({ actions: true });
  });
  afterAll(async () => app?.close());

  it("follows a German locale, in the page and in the engine", async () => {
    const german = translations.find((language) => language.tag === "de")!;
    app = await launchApp({ extraEnv: { LANG: "de_DE.UTF-8", LANGUAGE: "", LC_ALL: "" } });
    await chooseLanguage(app, "system", "Preferences");
    const dataHome = app.dataHome;
    await app.close();
    app = await launchApp({
      dataHome,
      accessibility: true,
      extraEnv: { LANG: "de_DE.UTF-8", LANGUAGE: "", LC_ALL: "" },
    });
    expect(await attribute(app.driver, ".play-button", "aria-label")).toBe(
      said(german.catalogue, "Start timer"),
    );
    expect(await text(app.driver, ".status-message")).toBe(said(german.catalogue, "Time to focus!"));
    const engine = await pageEval<string[]>(app.driver, "return navigator.languages;");
    expect(engine[0]?.toLowerCase()).toMatch(/^de/);

    // The program's own texts follow the same locale.
    await waitFor("notification permission", () =>
      pageEval<boolean>(app!.driver, `return Notification.permission === "granted";`),
    );
    await pageEval(app.driver, `new Notification("Fokusari", { body: "e2e", buttons: ["start-focus"] });`);
    const [notification] = await waitFor("the notification", () =>
      app!.notifications().length > 0 ? app!.notifications() : undefined,
    );
    expect(notification!.actions).toEqual(["start-focus", said(german.catalogue, "Start focus")]);

    // What a screen reader reads: the controls by their German names.
    const pid = app.pid;
    const names = [
      said(german.catalogue, "Start timer"),
      said(german.catalogue, "More"),
      said(german.catalogue, "Skip"),
    ];
    await waitFor("the accessibility tree in German", async () => {
      const tree = await accessibleTree(pid);
      return names.every((name) => findAccessible(tree, (node) => node.name === name).length > 0);
    });
  });
});

describe("English, the default", () => {
  const app = useApp();

  it("shows today's texts and leaves the engine and the storage as they were", async () => {
    const { driver } = app;
    expect(await attribute(driver, ".play-button", "aria-label")).toBe("Start timer");
    expect(await text(driver, ".status-message")).toBe("Time to focus!");
    expect(await text(driver, ".tasks-panel")).toContain("Tasks will be shown here");
    await pageEval(driver, `localStorage.setItem("tasks", ${JSON.stringify(JSON.stringify(TASKS))});`);
    await reloadPage(driver);
    expect(await text(driver, ".tasks-summary")).toMatch(/^Pomos: \d+ \/ 4 Finish At: \d\d:\d\d$/);
    expect(await pageEval<string>(driver, "return document.documentElement.lang;")).toBe("en");
    expect(await pageEval<string | null>(driver, `return localStorage.getItem("language");`)).toBeNull();
    await hostRoundTrip(driver);
    expect(hostChoice(app.dataHome)).toBeNull();
  });

  it("puts English back in place of a damaged stored value", async () => {
    const { driver } = app;
    await pageEval(driver, `localStorage.setItem("language", "x\\u0000<script>");`);
    await reloadPage(driver);
    expect(await attribute(driver, ".play-button", "aria-label")).toBe("Start timer");
    expect(await pageEval<string | null>(driver, `return localStorage.getItem("language");`)).toBe("en");
  });
});

/** Each text whose box reaches past its element's, or past an ancestor that clips it, or off the page. */
const cutTexts = (driver: WebDriver) =>
  driver.executeScript<string[]>(
    `const faults = [];
     const width = document.documentElement.clientWidth;
     const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
     for (let node = walker.nextNode(); node; node = walker.nextNode()) {
       if (!node.data.trim()) continue;
       const parent = node.parentElement;
       // The countdown's digits are no text of any language (and wider than 320 px in English too).
       if (!parent || parent.closest(".visually-hidden, [hidden], title, script, style, option, .time-display")) continue;
       if (parent.getClientRects().length === 0) continue;
       const range = document.createRange();
       range.selectNodeContents(node);
       const text = range.getBoundingClientRect();
       if (text.width === 0) continue;
       const fault = (why) => faults.push(JSON.stringify(node.data.slice(0, 30)) + " " + why);
       if (text.left < -1 || text.right > width + 1) { fault("leaves the page"); continue; }
       for (let box = parent; box && box !== document.body; box = box.parentElement) {
         const style = getComputedStyle(box);
         const clips = style.overflowX !== "visible" || style.overflowY !== "visible";
         if (box !== parent && !clips) continue;
         const edge = box.getBoundingClientRect();
         if (text.left < edge.left - 1 || text.right > edge.right + 1) { fault("overflows " + (box.className || box.tagName)); break; }
         if (clips && (text.top < edge.top - 1 || text.bottom > edge.bottom + 1) && box.scrollHeight <= box.clientHeight) {
           fault("is cut by " + (box.className || box.tagName));
           break;
         }
       }
     }
     return faults;`,
  );

/**
 * Waits until nothing animates but the countdown's font size, naming what still does when
 * it times out. The digits' size follows the window's width with a transition, and at
 * some heights a scroll bar that comes and goes keeps restarting it; the digits are
 * left out of the measure anyway.
 */
async function settled(driver: WebDriver) {
  const moving = () =>
    driver.executeScript<string[]>(
      `return document.getAnimations()
         .map((a) => (a.transitionProperty || a.animationName) + " on " + (a.effect?.target?.className || a.effect?.target?.tagName))
         .filter((name) => name !== "font-size on time-display");`,
    );
  try {
    await waitFor("every animation but the digits' to end", async () => (await moving()).length === 0, {
      timeoutMs: 45_000,
    });
  } catch (error) {
    throw new Error(`${(error as Error).message}: ${(await moving()).join(", ")}`);
  }
}

describe("the pseudo-language", () => {
  const app = useApp();

  beforeAll(async () => {
    await pageEval(app.driver, `localStorage.setItem("language", "en-XA");`);
    await storeTasks(app.driver);
  });

  it.each([320, 480, 768, 1280])("cuts no text at %i px", async (width) => {
    const { driver } = app;
    await driver.manage().window().setRect({ width, height: 900 });
    await waitFor("the page at its new width", () =>
      driver.executeScript<boolean>(`return Math.abs(innerWidth - ${width}) < 40;`),
    );
    await settled(driver);
    expect(await text(driver, ".status-message")).toBe("Essay");
    expect(await attribute(driver, ".tasks-panel__add-label", "textContent")).toMatch(/^⟦/);
    expect(await cutTexts(driver)).toEqual([]);
    await screenshot(`language-pseudo-${width}`);

    // The first tile opens the settings; asked again while a resize still settles.
    await waitFor("the settings dialog", async () => {
      if ((await driver.findElements(By.css("#settingsModal .settings-heading"))).length > 0) return true;
      await (await waitForClickable(driver, ".control-tile-button")).click();
      return false;
    });
    await settled(driver);
    expect(await cutTexts(driver)).toEqual([]);
    await screenshot(`language-pseudo-${width}-settings`);
    await driver.executeScript(`document.querySelector("#settingsModal [aria-label^='⟦']").click();`);
    await waitFor(
      "the settings dialog to close",
      async () => (await driver.findElements(By.css("#settingsModal .settings-heading"))).length === 0,
    );
  });
});
