// SPDX-License-Identifier: MIT
// The panel item: a stand-in panel (org.kde.StatusNotifierWatcher on the private bus)
// takes the program's StatusNotifierItem; the test reads the item as a panel does and
// clicks its menu through com.canonical.dbusmenu, as a person would.
import { execFile } from "node:child_process";
import { promisify } from "node:util";

import { beforeAll, describe, expect, it } from "vitest";

import { By } from "selenium-webdriver";

import {
  automationBinary,
  environment,
  findWindow,
  openFromCornerMenu,
  panelItems,
  requestClose,
  reloadPage,
  spawnProgram,
  startPanel,
  useApp,
  waitFor,
  waitForExit,
  x11,
} from "./harness";

const execute = promisify(execFile);
const ITEM = "org.kde.StatusNotifierItem";

async function gdbus(args: string[]): Promise<string> {
  const env = { ...(await environment()).env, HOME: process.env.HOME ?? "/tmp" };
  const { stdout } = await execute("gdbus", ["call", "--session", ...args], { env, timeout: 60_000 });
  return stdout.trim();
}

interface Item {
  bus: string;
  path: string;
}

// A text or object path property of the item, from gdbus's printed form "(<'text'>,)".
async function property(item: Item, name: string): Promise<string> {
  const printed = await gdbus([
    "--dest",
    item.bus,
    "--object-path",
    item.path,
    "--method",
    "org.freedesktop.DBus.Properties.Get",
    ITEM,
    name,
  ]);
  const text = /<(?:objectpath )?'([^']*)'>/.exec(printed);
  if (!text) throw new Error(`${name}: unexpected answer ${printed}`);
  return text[1]!;
}

// The menu's entries by label, from its layout ("(id, {'label': <'Skip'>, ...}, ...)").
async function menuEntries(item: Item): Promise<Map<string, number>> {
  const menu = await property(item, "Menu");
  const layout = await gdbus([
    "--dest",
    item.bus,
    "--object-path",
    menu,
    "--method",
    "com.canonical.dbusmenu.GetLayout",
    "0",
    // A leading "-" would be read as an option of gdbus.
    "int32 -1",
    "[]",
  ]);
  const entries = new Map<string, number>();
  for (const match of layout.matchAll(/\((\d+), \{[^}]*?'label': <'([^']*)'>/g))
    entries.set(match[2]!, Number(match[1]));
  return entries;
}

async function click(item: Item, label: string): Promise<void> {
  const entries = await menuEntries(item);
  const id = entries.get(label);
  if (id === undefined) throw new Error(`no menu entry "${label}" in ${[...entries.keys()].join(", ")}`);
  await gdbus([
    "--dest",
    item.bus,
    "--object-path",
    await property(item, "Menu"),
    "--method",
    "com.canonical.dbusmenu.Event",
    String(id),
    "clicked",
    "<0>",
    "0",
  ]);
}

async function registeredItem(before: number): Promise<Item> {
  return waitFor("the item's registration with the panel", async () => (await panelItems())[before]);
}

describe("the panel item", () => {
  beforeAll(startPanel);
  const app = useApp();

  const shown = () =>
    app.driver.executeScript<{ time: string; running: boolean; mode: string }>(`return {
      time: document.querySelector(".time-display").textContent,
      running: document.querySelector(".play-button").getAttribute("aria-label") === "Pause timer",
      mode: document.querySelector("[role=progressbar]").getAttribute("aria-label").replace(/ progress$/, ""),
    };`);

  it("shows the mode and the minutes left, and its menu drives the timer", async () => {
    const item = await registeredItem(0);
    expect(await property(item, "Title")).toBe("Fokusari");
    expect(await property(item, "Status")).toBe("Active");
    await waitFor("the minutes left", async () => (await property(item, "XAyatanaLabel")) === "25 min");
    expect(await property(item, "IconName")).toBe("fokusari-pomodoro");
    expect([...(await menuEntries(item)).keys()]).toEqual(["Start", "Skip", "+5 min", "Show window", "Quit"]);

    await app.driver.executeScript(
      `localStorage.setItem("timers", '{"Pomodoro":2,"Short Break":1,"Long Break":1,"LongBreakInterval":4}')`,
    );
    await reloadPage(app.driver);
    await waitFor("the new length", async () => (await property(item, "XAyatanaLabel")) === "2 min");

    await click(item, "Start");
    await waitFor("the timer to run", async () => (await shown()).running);
    await waitFor("the entry to pause", async () => (await menuEntries(item)).has("Pause"));
    // The label turns with the minute while nothing else changes.
    await waitFor("the next minute", async () => (await property(item, "XAyatanaLabel")) === "1 min", {
      timeoutMs: 90_000,
      intervalMs: 500,
    });
    expect(await shown()).toMatchObject({ mode: "Pomodoro", running: true });

    // Skip is refused while running, as the button is.
    await click(item, "Skip");
    await click(item, "Pause");
    await waitFor("the pause", async () => !(await shown()).running);
    expect((await shown()).mode).toBe("Pomodoro");
    await click(item, "Skip");
    await waitFor(
      "the break's icon",
      async () => (await property(item, "IconName")) === "fokusari-short-break",
    );
    expect(await property(item, "XAyatanaLabel")).toBe("1 min");
    await click(item, "+5 min");
    await waitFor("the longer break", async () => (await property(item, "XAyatanaLabel")) === "6 min");
    expect(await shown()).toMatchObject({ mode: "Short Break", running: false, time: "06:00" });
  }, 180_000);

  it("keeps running in the panel when the window is closed, once the user turned that on", async () => {
    const item = (await panelItems())[0]!;
    const { driver } = app;
    const mapState = async (id: string) => /Map State: (\w+)/.exec(await x11("xwininfo", ["-id", id]))?.[1];
    await openFromCornerMenu(driver, "Preferences");
    const toggle = await driver.findElement(By.css("#keepRunningInPanel"));
    expect(await toggle.isSelected()).toBe(false);
    await driver.findElement(By.css('label[for="keepRunningInPanel"]')).click();
    expect(await toggle.isSelected()).toBe(true);
    expect(await driver.executeScript("return localStorage.getItem('keepRunningInPanel')")).toBe("true");

    const window = await findWindow(app.pid);
    await requestClose(window);
    await waitFor("the window to hide", async () => (await mapState(window)) === "IsUnMapped");
    // Still running: the page answers and the item is there.
    expect(await driver.executeScript("return 1 + 1")).toBe(2);
    await click(item, "Show window");
    await waitFor("the window again", async () => (await mapState(window)) === "IsViewable");
    expect(await toggle.isSelected()).toBe(true);
  }, 120_000);

  it("quits the program from its menu", async () => {
    const before = (await panelItems()).length;
    // The automation build, like the shared program, is an instance of its own.
    const program = await spawnProgram({ binary: automationBinary() });
    const item = await registeredItem(before);
    await waitFor("the program's item", async () => (await property(item, "Status")) === "Active");
    await click(item, "Quit");
    expect(await waitForExit(program)).toEqual({ code: 0, signal: null });
  }, 120_000);
});
