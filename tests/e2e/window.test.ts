// SPDX-License-Identifier: MIT
// The window as the desktop sees it, and how the program ends.
import { describe, expect, it } from "vitest";
import {
  APP_ORIGIN,
  WINDOW_TITLE,
  launchApp,
  requestClose,
  screenshot,
  spawnProgram,
  waitForExit,
  windowInfo,
  findWindow,
  productBinary,
} from "./harness";

describe("main window", () => {
  it("opens 1280 x 900 with the fixed title whatever the page's title, showing the page at the origin's root", async () => {
    const app = await launchApp();
    try {
      const info = await windowInfo(app.windowId);
      expect({ width: info.width, height: info.height }).toEqual({ width: 1280, height: 900 });
      expect(info.title).toBe(WINDOW_TITLE);
      expect(await app.driver.getCurrentUrl()).toBe(`${APP_ORIGIN}/`);

      await app.driver.executeScript("document.title = 'something else'");
      await new Promise((resolve) => setTimeout(resolve, 300));
      expect((await windowInfo(app.windowId)).title).toBe(WINDOW_TITLE);
      await screenshot("main-window");
    } finally {
      await app.close();
    }
  });
});

describe("ending", () => {
  it("exits with status 0 when the window is closed, without asking the page", async () => {
    const program = await spawnProgram();
    const windowId = await findWindow(program.pid);
    await requestClose(windowId);
    expect(await waitForExit(program)).toEqual({ code: 0, signal: null });
  });

  it.each(["SIGTERM", "SIGINT"] as const)("ends normally on %s", async (signal) => {
    const program = await spawnProgram();
    await findWindow(program.pid);
    program.child.kill(signal);
    expect(await waitForExit(program)).toEqual({ code: 0, signal: null });
  });

  it("reports a shell that cannot start and exits with 101", async () => {
    const program = await spawnProgram({ binary: productBinary(), env: { DISPLAY: "" } });
    expect(await waitForExit(program)).toEqual({ code: 101, signal: null });
    expect(program.stderr()).toMatch(/failed to run: cannot open display/);
  });
});
