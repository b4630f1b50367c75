// SPDX-License-Identifier: MIT
// The panel item: a stand-in panel (org.kde.StatusNotifierWatcher on the private bus)
// takes the program's StatusNotifierItem; the test reads the item as a panel does and
// clicks its menu through com.canonical.dbusmenu, as a person would.
import { beforeAll, describe, expect, it } from "vitest";

import { By } from "selenium-webdriver";

import {
  automationBinary,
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
import { type Item, click, disabledEntries, menuEntries, property } from "./panel-item";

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
    expect(await disabledEntries(item)).toEqual(new Set(["Skip"]));
    // The label turns with the minute while nothing else changes.
    await waitFor("the next minute", async () => (await property(item, "XAyatanaLabel")) === "1 min", {
      timeoutMs: 90_000,
      intervalMs: 500,
    });
    expect(await shown()).toMatchObject({ mode: "Pomodoro", running: true });

    // Skip is refused while running, as the button is: a click on its greyed entry too.
    await click(item, "Skip");
    await click(item, "Pause");
    await waitFor("the pause", async () => !(await shown()).running);
    expect((await shown()).mode).toBe("Pomodoro");
    await waitFor("Skip to be offered again", async () => (await disabledEntries(item)).size === 0);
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
