// SPDX-License-Identifier: MIT
// Control from outside the window: GLib's own gapplication and gdbus tools against the
// running program on the private session bus, as a key binding or a launcher calls it.
import { type ChildProcess, execFile, spawn } from "node:child_process";
import path from "node:path";
import { createInterface } from "node:readline";
import { promisify } from "node:util";

import { By, Key } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import {
  environment,
  freshDataHome,
  hostRoundTrip,
  messageBoxes,
  pageEval,
  requestClose,
  startTwoWindows,
  startWindowManager,
  useApp,
  waitFor,
  waitForClickable,
  waitForExit,
  x11,
} from "./harness";

const execute = promisify(execFile);
const helper = path.join(import.meta.dirname, "helpers", "bus_control.py");
const python = "/usr/bin/python3";

interface Outcome {
  ok: boolean;
  stdout: string;
  stderr: string;
}

async function onBus(command: string, args: string[]): Promise<Outcome> {
  const env = { ...(await environment()).env, HOME: process.env.HOME ?? "/tmp" };
  try {
    const { stdout, stderr } = await execute(command, args, { env, timeout: 60_000 });
    return { ok: true, stdout, stderr };
  } catch (error) {
    const failure = error as { stdout?: string; stderr?: string; killed?: boolean };
    if (failure.killed) throw error;
    return { ok: false, stdout: failure.stdout ?? "", stderr: failure.stderr ?? "" };
  }
}

const action = (...args: string[]) => onBus("gapplication", ["action", "com.fokusari.dev", ...args]);

interface TimerProperties {
  Mode: string;
  Running: boolean;
  RemainingSeconds: number;
  PomodoroCount: number;
  CurrentTask: string;
}

async function properties(): Promise<TimerProperties> {
  const { ok, stdout, stderr } = await onBus(python, [
    "-c",
    `import json
from gi.repository import Gio
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
answer = bus.call_sync("com.fokusari.dev", "/com/fokusari/dev", "org.freedesktop.DBus.Properties",
    "GetAll", __import__("gi.repository.GLib", fromlist=["GLib"]).Variant("(s)", ("com.fokusari.dev.Timer",)),
    None, Gio.DBusCallFlags.NONE, -1, None)
print(json.dumps(answer.unpack()[0]))`,
  ]);
  if (!ok) throw new Error(`reading the timer's properties failed: ${stderr}`);
  return JSON.parse(stdout) as TimerProperties;
}

describe("control from outside the window", () => {
  const app = useApp();
  let watcher: ChildProcess | undefined;
  const signals: Record<string, unknown>[] = [];

  // What the page shows: the time, whether it runs, and the period.
  const shown = () =>
    app.driver.executeScript<{ time: string; running: boolean; mode: string }>(`return {
      time: document.querySelector(".time-display").textContent,
      running: document.querySelector(".play-button").getAttribute("aria-label") === "Pause timer",
      mode: document.querySelector("[role=progressbar]").getAttribute("aria-label").replace(/ progress$/, ""),
    };`);
  const seconds = (time: string) => {
    const [minutes, rest] = time.split(":").map(Number);
    return minutes! * 60 + rest!;
  };
  // Every report the page sent so far has reached the host.
  const settled = () => hostRoundTrip(app.driver);

  beforeAll(async () => {
    const env = { ...(await environment()).env, HOME: process.env.HOME ?? "/tmp" };
    await waitFor("the program's name on the bus", async () => {
      const { stdout } = await onBus("gdbus", [
        "call",
        "--session",
        "--dest",
        "org.freedesktop.DBus",
        "--object-path",
        "/org/freedesktop/DBus",
        "--method",
        "org.freedesktop.DBus.NameHasOwner",
        "com.fokusari.dev",
      ]);
      return stdout.includes("true");
    });
    watcher = spawn(python, [helper, "watch"], { env, stdio: ["ignore", "pipe", "inherit"] });
    const lines = createInterface({ input: watcher.stdout! })[Symbol.asyncIterator]();
    const first = await lines.next();
    expect(first.value).toBe("ready");
    void (async () => {
      for await (const line of { [Symbol.asyncIterator]: () => lines }) signals.push(JSON.parse(line));
    })();
  });
  afterAll(() => {
    watcher?.kill();
  });

  it("starts, extends and pauses the timer, with the properties right after each", async () => {
    expect(await properties()).toEqual({
      Mode: "Pomodoro",
      Running: false,
      RemainingSeconds: 1500,
      PomodoroCount: 1,
      CurrentTask: "",
    });

    expect((await action("toggle")).ok).toBe(true);
    await waitFor("the timer to run", async () => (await shown()).running);
    await settled();
    expect(await properties()).toMatchObject({ Mode: "Pomodoro", Running: true });
    await waitFor("one change told", () => signals.length === 1);
    expect(signals[0]).toMatchObject({ interface: "com.fokusari.dev.Timer", changed: { Running: true } });

    // A quiet stretch across a minute of the display: the seconds count, nothing is told.
    await waitFor("the display to pass 24:55", async () => seconds((await shown()).time) <= 24 * 60 + 55, {
      timeoutMs: 20_000,
    });
    expect(signals).toHaveLength(1);

    const before = seconds((await shown()).time);
    expect((await action("extend", "5")).ok).toBe(true);
    await waitFor("five more minutes", async () => seconds((await shown()).time) > 29 * 60);
    await settled();
    const left = (await properties()).RemainingSeconds;
    expect(left).toBeGreaterThan(before + 300 - 5);
    expect(left).toBeLessThanOrEqual(before + 300);

    expect((await action("toggle")).ok).toBe(true);
    await waitFor("the timer to pause", async () => !(await shown()).running);
    await settled();
    const paused = await shown();
    expect(await properties()).toMatchObject({ Running: false, RemainingSeconds: seconds(paused.time) });
    // While paused an extension adds to the time left as well.
    expect((await action("extend", "1")).ok).toBe(true);
    await waitFor("one more minute", async () => seconds((await shown()).time) === seconds(paused.time) + 60);
    await settled();
    expect((await properties()).RemainingSeconds).toBe(seconds(paused.time) + 60);
    // The bar runs over the 31 minutes the period now has, not over its planned 25.
    const fill = await app.driver.executeScript<string>(
      `return document.querySelector(".progress-fill").style.width;`,
    );
    const gone = 31 * 60 - (seconds(paused.time) + 60);
    // The page serialises the width to six significant digits.
    expect(Number.parseFloat(fill)).toBeCloseTo((100 * gone) / (31 * 60), 3);
    await waitFor("the pause told", () => signals.length === 2);
    expect(signals[1]).toMatchObject({ changed: { Running: false } });
  });

  it("refuses a skip while running with an error and no message box, and skips when paused", async () => {
    await action("toggle");
    await waitFor("the timer to run", async () => (await shown()).running);
    await settled();
    const refused = await action("skip");
    expect(refused.ok).toBe(false);
    expect(refused.stderr).toContain("pause it before skipping");
    await settled();
    expect(await messageBoxes(app.pid)).toEqual([]);
    expect((await shown()).mode).toBe("Pomodoro");

    await action("toggle");
    await waitFor("the timer to pause", async () => !(await shown()).running);
    await settled();
    const told = signals.length;
    expect((await action("skip")).ok).toBe(true);
    await waitFor("the short break", async () => (await shown()).mode === "Short Break");
    await settled();
    expect(await properties()).toMatchObject({ Mode: "Short Break", Running: false, RemainingSeconds: 300 });
    await waitFor("the change of period told", () => signals.length === told + 1);
    expect(signals[told]).toMatchObject({ changed: { Mode: "Short Break" } });
  });

  it("answers bad calls with an error and changes nothing", async () => {
    const before = await properties();
    const shownBefore = await shown();
    const told = signals.length;
    const calls = [
      ["extend", "0"],
      ["extend", "61"],
      ["extend", "-3"],
      ["extend", "'five'"],
      ["extend"],
      ["extend", "5", "6"],
      ["toggle", "1"],
      ["quit"],
      ["launch-missiles"],
    ];
    for (const call of calls) {
      const outcome = await action(...call);
      expect({ call, ok: outcome.ok }).toEqual({ call, ok: false });
    }
    await settled();
    expect(await properties()).toEqual(before);
    expect(await shown()).toEqual(shownBefore);
    expect(signals).toHaveLength(told);
  });

  it("takes a flood of a thousand toggles to one consistent state, losing nothing stored", async () => {
    const storedBefore = await pageEval<string>(app.driver, "return JSON.stringify({ ...localStorage });");
    const flood = await onBus(python, [helper, "flood", "1000"]);
    expect(JSON.parse(flood.stdout)).toEqual({ ok: 1000, failed: 0, errors: [] });
    await settled();
    const after = await shown();
    // An even number of toggles: paused as before, and the bus reads what the page shows.
    expect(after.running).toBe(false);
    const read = await properties();
    expect(read).toMatchObject({ Running: false, Mode: after.mode, RemainingSeconds: seconds(after.time) });
    const storedAfter = await pageEval<string>(app.driver, "return JSON.stringify({ ...localStorage });");
    expect(JSON.parse(storedAfter)).toEqual(JSON.parse(storedBefore));
    expect(await messageBoxes(app.pid)).toEqual([]);
  });

  it("writes an extended period to the history with its planned length and the extension", async () => {
    const { mode, time } = await shown();
    const length = { Pomodoro: 25, "Short Break": 5, "Long Break": 15 }[mode]! * 60;
    await action("toggle");
    await waitFor("a second counted", async () => seconds((await shown()).time) < seconds(time));
    expect((await action("extend", "2")).ok).toBe(true);
    await action("toggle");
    await waitFor("the timer to pause", async () => !(await shown()).running);
    await settled();
    expect((await action("skip")).ok).toBe(true);
    const periods = await waitFor("the period in the history", async () => {
      const answer = await pageEval<{ periods: { mode: string; plannedSeconds: number; outcome: string }[] }>(
        app.driver,
        "return await window.fokusariHistory.call({ cmd: 'read', from: Date.now() - 3600000, to: Date.now() + 1 });",
      );
      return answer.periods.length > 0 && answer.periods;
    });
    expect(periods.at(-1)).toMatchObject({ mode, plannedSeconds: length + 120, outcome: "skipped" });
  });

  it("starts and pauses with Space where the focus takes no Space of its own", async () => {
    const { driver } = app;
    await waitForClickable(driver, ".time-display");
    await driver.findElement(By.css(".time-display")).click();
    const running = (await shown()).running;
    await driver.actions().sendKeys(Key.SPACE).perform();
    await waitFor("Space to start or pause", async () => (await shown()).running !== running);
    await driver.actions().sendKeys(Key.SPACE).perform();
    await waitFor("Space to toggle back", async () => (await shown()).running === running);

    // In a text field Space is typed, and the timer stays as it is.
    await driver.findElement(By.css(".tasks-panel__add")).click();
    const name = driver.findElement(By.css(".task-card--add .task-card__name"));
    await waitFor("the name field to take the focus", () =>
      driver.executeScript<boolean>("return document.activeElement?.classList.contains('task-card__name')"),
    );
    await name.sendKeys("a b");
    expect(await name.getAttribute("value")).toBe("a b");
    await settled();
    expect((await shown()).running).toBe(running);
  });
});

describe("control of the product with two windows", () => {
  it("sends each command to the window focused last, and reads that window's timer", async () => {
    await startWindowManager();
    const { program, firstWindow, otherWindow } = await startTwoWindows(freshDataHome());
    const focus = (window: string) => x11("xdotool", ["windowactivate", "--sync", window]);
    const running = async (expected: boolean) =>
      waitFor(`Running to read ${expected}`, async () => (await properties()).Running === expected);
    try {
      // Both pages report their state once loaded; the focused one's is read.
      await focus(firstWindow);
      await waitFor("the first page's state", async () => (await properties()).RemainingSeconds === 1500);
      expect((await action("toggle")).ok).toBe(true);
      await running(true);

      // The other window's timer was never started.
      await focus(otherWindow);
      await running(false);
      expect((await action("skip")).ok).toBe(true);
      await waitFor(
        "the other window's short break",
        async () => (await properties()).Mode === "Short Break",
      );

      // The first window's timer runs on, in its focus period.
      await focus(firstWindow);
      await running(true);
      expect(await properties()).toMatchObject({ Mode: "Pomodoro" });
      expect((await action("skip")).ok).toBe(false);
    } finally {
      await requestClose(firstWindow).catch(() => undefined);
      await requestClose(otherWindow).catch(() => undefined);
      await waitForExit(program).catch(() => program.child.kill("SIGTERM"));
    }
  });
});

describe("show from outside the window", () => {
  const app = useApp();

  it("brings a minimised window back", async () => {
    await startWindowManager();
    const hidden = () => app.driver.executeScript<boolean>("return document.visibilityState === 'hidden'");
    await x11("xdotool", ["windowminimize", app.windowId]);
    await waitFor("the page to be hidden", hidden);
    await waitFor("the program's name on the bus", async () => (await action("show")).ok);
    await waitFor("the page to be shown again", async () => !(await hidden()));
  });
});
