// SPDX-License-Identifier: MIT
// Tab in the product as a person presses it, through GTK: on the page, in the settings
// and in the report, every stop is in the page and shows where the focus is; none
// leaves the focus on the window around the page.
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import {
  accessibleAction,
  accessibleTree,
  findAccessible,
  programWindow,
  type RunningProgram,
  spawnProgram,
  tabStops,
  waitFor,
  x11,
} from "./harness";

describe("Tab stops", () => {
  let program: RunningProgram;
  let window: string;

  const showing = (role: string, name: string) =>
    waitFor(
      `${role} "${name}"`,
      async () =>
        findAccessible(
          await accessibleTree(program.pid),
          (node) => node.role === role && node.name === name && node.states.includes("showing"),
        ).length > 0,
    );
  const gone = (role: string, name: string) =>
    waitFor(
      `${role} "${name}" to go`,
      async () =>
        findAccessible(await accessibleTree(program.pid), (node) => node.role === role && node.name === name)
          .length === 0,
    );

  beforeAll(async () => {
    program = await spawnProgram({ accessibility: true });
    window = await programWindow(program);
    // Past the loading overlay: the page's buttons are showing.
    await showing("push button", "Add Task");
  }, 60_000);
  afterAll(() => {
    program?.child.kill();
  });

  it("go round the page's six stops and on, each in the page and shown", async () => {
    const stops = await tabStops(program.pid, window, 8);
    expect(stops.filter((stop) => !stop.shown)).toEqual([]);
    expect(new Set(stops.map((stop) => stop.stop)).size).toBe(6);
  }, 90_000);

  it("go round the settings' seven stops and on, each in the page and shown", async () => {
    await accessibleAction(program.pid, "push button", "Menu");
    await showing("dialog", "Settings");
    const stops = await tabStops(program.pid, window, 9);
    expect(stops.filter((stop) => !stop.shown)).toEqual([]);
    await x11("xdotool", ["key", "Escape"]);
    await gone("dialog", "Settings");
  }, 90_000);

  it("go round the report's stops and on, each in the page and shown", async () => {
    await accessibleAction(program.pid, "combo box", "More");
    await showing("menu item", "Focus report");
    await accessibleAction(program.pid, "menu item", "Focus report");
    await showing("push button", "Export CSV");
    const stops = await tabStops(program.pid, window, 4);
    expect(stops.filter((stop) => !stop.shown)).toEqual([]);
    await x11("xdotool", ["key", "Escape"]);
  }, 90_000);
});
