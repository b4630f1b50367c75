// SPDX-License-Identifier: MIT
// The window as the desktop sees it, and how the program ends.
import { copyFileSync, mkdirSync, symlinkSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import {
  APP_ORIGIN,
  WINDOW_TITLE,
  hostRoundTrip,
  launchApp,
  productBinary,
  programWindow,
  programWindows,
  requestClose,
  scratchDir,
  screenshot,
  spawnProgram,
  waitFor,
  waitForClickable,
  waitForExit,
  webProcessEnvironment,
  windowInfo,
  x11,
} from "./harness";

const here = path.dirname(fileURLToPath(import.meta.url));
const python = "/usr/bin/python3";

// XDG data folders whose hicolor theme holds only the 48 px program icon, so a
// window icon taken from the theme is told apart from the bundle's 256 px picture.
function dataDirsWithIcon(): string {
  const root = scratchDir("icons-");
  const apps = path.join(root, "icons", "hicolor", "48x48", "apps");
  mkdirSync(apps, { recursive: true });
  copyFileSync(
    path.join(here, "../../packaging/icons/hicolor/48x48/apps/com.fokusari.dev.png"),
    path.join(apps, "com.fokusari.dev.png"),
  );
  copyFileSync("/usr/share/icons/hicolor/index.theme", path.join(root, "icons", "hicolor", "index.theme"));
  // GTK tells a PNG by its media type, which needs the system's MIME database.
  symlinkSync("/usr/share/mime", path.join(root, "mime"));
  return root;
}

// The window's class and the size of the first picture of its icon.
async function desktopIdentity(windowId: string): Promise<{ wmClass: string; icon: string }> {
  const wmClass = (await x11("xprop", ["-id", windowId, "-notype", "WM_CLASS"])).trim();
  const icon = (
    await x11("xprop", ["-id", windowId, "-notype", "-f", "_NET_WM_ICON", "32c", " = $0x$1", "_NET_WM_ICON"])
  ).trim();
  return { wmClass, icon };
}

describe("main window", () => {
  it("opens 1280 x 900 with the fixed title whatever the page's title, showing the page at the origin's root", async () => {
    const app = await launchApp();
    try {
      const info = await windowInfo(app.windowId);
      expect({ width: info.width, height: info.height }).toEqual({ width: 1280, height: 900 });
      expect(info.title).toBe(WINDOW_TITLE);
      expect(await app.driver.getCurrentUrl()).toBe(`${APP_ORIGIN}/`);

      await app.driver.executeScript("document.title = 'something else'");
      // The web view has told the host of the new title by the time it answers this.
      await hostRoundTrip(app.driver);
      expect((await windowInfo(app.windowId)).title).toBe(WINDOW_TITLE);
      await screenshot("main-window");
    } finally {
      await app.close();
    }
  });
});

describe("web process", () => {
  it("starts the script engine without its compiler and with an 8 MiB heap floor, unless the environment says otherwise", async () => {
    const engine = (pid: number) => {
      const environment = webProcessEnvironment(pid);
      return {
        JSC_useJIT: environment.get("JSC_useJIT"),
        JSC_largeHeapSize: environment.get("JSC_largeHeapSize"),
      };
    };
    // One after the other: a second start on the same bus would open its window in the first.
    for (const [env, expected] of [
      [{}, { JSC_useJIT: "false", JSC_largeHeapSize: "8388608" }],
      [
        { JSC_useJIT: "true", JSC_largeHeapSize: "16777216" },
        { JSC_useJIT: "true", JSC_largeHeapSize: "16777216" },
      ],
    ] as const) {
      const program = await spawnProgram({ env });
      try {
        await programWindow(program);
        expect(await waitFor("the web process", () => engine(program.pid))).toEqual(expected);
      } finally {
        program.child.kill("SIGTERM");
        expect(await waitForExit(program)).toEqual({ code: 0, signal: null });
      }
    }
  });
});

describe("desktop identity", () => {
  it.each([
    ["the bundle's picture when no icon theme has the program", () => scratchDir("empty-"), "256x256"],
    ["the installed icon by its theme name", dataDirsWithIcon, "48x48"],
  ])("WM class com.fokusari.dev and, as window icon, %s", async (_, dataDirs, size) => {
    const program = await spawnProgram({ env: { XDG_DATA_DIRS: dataDirs() } });
    try {
      const identity = await desktopIdentity(await programWindow(program));
      expect(identity).toEqual({
        wmClass: 'WM_CLASS = "com.fokusari.dev", "com.fokusari.dev"',
        icon: `_NET_WM_ICON = ${size}`,
      });
    } finally {
      program.child.kill("SIGTERM");
      expect(await waitForExit(program), program.stderr()).toEqual({ code: 0, signal: null });
    }
  });
});

describe("first frames", () => {
  it("shows the page's dark colour from the first frame on screen, never a light one", async () => {
    // The screen is read from before the window is mapped until well after the loading overlay.
    const sampling = x11(python, [path.join(here, "helpers", "first_frames.py"), WINDOW_TITLE, "4"], 60_000);
    const program = await spawnProgram();
    try {
      const { frames } = JSON.parse(await sampling) as {
        frames: { at: number; light: number; corner: string }[];
      };
      expect(frames.length).toBeGreaterThan(10);
      expect(frames.filter((frame) => frame.light > 0.2)).toEqual([]);
      // The page's own colour, before it paints and after.
      expect(new Set(frames.map((frame) => frame.corner))).toEqual(new Set(["#0d0404"]));
    } finally {
      program.child.kill("SIGTERM");
      await waitForExit(program);
    }
  });
});

describe("file drop", () => {
  it("takes a file dropped on the window without opening it or handing it to the page", async () => {
    const app = await launchApp();
    try {
      await app.driver.executeScript(`
        window.e2eDragEvents = [];
        for (const type of ["dragenter", "dragover", "drop"])
          window.addEventListener(type, (event) => window.e2eDragEvents.push(type), true);`);
      const file = path.join(app.dataHome, "dropped.txt");
      writeFileSync(file, "dropped on the window\n");
      const geometry = await x11("xdotool", ["getwindowgeometry", app.windowId]);
      const [, x, y] = /Position: (\d+),(\d+)/.exec(geometry)!.map(Number);
      const result = await x11(
        python,
        [path.join(here, "helpers", "drag_file.py"), `file://${file}`, String(x! + 640), String(y! + 450)],
        40_000,
      );
      // The window took the drop ...
      expect(result.trim()).toBe("dropped");
      // ... and neither the page nor the web view did anything with it.
      expect(await app.driver.executeScript("return window.e2eDragEvents")).toEqual([]);
      expect(await app.driver.getCurrentUrl()).toBe(`${APP_ORIGIN}/`);
    } finally {
      await app.close();
    }
  });
});

describe("ending", () => {
  it("closes at once while a period runs, without the leave-page prompt; the next start finds the timer stopped", async () => {
    const app = await launchApp();
    const shown = () =>
      app.driver.executeScript<string>("return document.querySelector('[role=\"timer\"]').textContent");
    try {
      await (await waitForClickable(app.driver, 'button[aria-label="Start timer"]')).click();
      await waitFor("the countdown to run", async () => (await shown()) !== "25:00");
      await requestClose(app.windowId);
      await app.exited();
    } finally {
      await app.close();
    }

    const again = await launchApp({ dataHome: app.dataHome });
    try {
      await waitForClickable(again.driver, 'button[aria-label="Start timer"]');
      expect(
        await again.driver.executeScript("return document.querySelector('[role=\"timer\"]').textContent"),
      ).toBe("25:00");
    } finally {
      await again.close();
    }
  });

  it("exits with status 0 when the window is closed, without asking the page", async () => {
    const program = await spawnProgram();
    const windowId = await programWindow(program);
    await requestClose(windowId);
    expect(await waitForExit(program)).toEqual({ code: 0, signal: null });
  });

  it.each(["SIGTERM", "SIGINT"] as const)("ends normally on %s", async (signal) => {
    const program = await spawnProgram();
    await programWindow(program);
    program.child.kill(signal);
    expect(await waitForExit(program)).toEqual({ code: 0, signal: null });
  });

  it("ends normally on SIGTERM with the window of a second start open too", async () => {
    const program = await spawnProgram();
    await programWindow(program);
    expect(await waitForExit(await spawnProgram({ dataHome: program.dataHome }))).toEqual({
      code: 0,
      signal: null,
    });
    await waitFor("the second window", async () => (await programWindows(program.pid)).length === 2);
    program.child.kill("SIGTERM");
    expect(await waitForExit(program)).toEqual({ code: 0, signal: null });
  });

  it.each([
    ["there is no display", { DISPLAY: "" }, /failed to run: cannot open display\n/],
    [
      "the data folder cannot be created",
      { XDG_DATA_HOME: "/dev/null/data" },
      /failed to run: cannot create the data folder \/dev\/null\/data\/com\.fokusari\.dev: Not a directory\n/,
    ],
  ])("reports that the shell cannot start when %s, and exits with 101", async (_, env, message) => {
    const program = await spawnProgram({ binary: productBinary(), env });
    expect(await waitForExit(program)).toEqual({ code: 101, signal: null });
    expect(program.stderr()).toMatch(message);
  });
});
