// SPDX-License-Identifier: MIT
// End-to-end harness: runs the real program on a virtual display with a private
// session bus and a recording notification server, and drives it with WebDriver.
//
// Each test file gets one environment (tests/desktop/desktop.py: Xvfb, dbus-daemon,
// notification server), started on first use and stopped after the file. Each launch
// gets its own WebKitWebDriver (one session per driver) and, unless told otherwise,
// its own fresh data folder. Every wait has a timeout; every process started here is
// ended here.
//
// Program paths: FOKUSARI_AUTOMATION_BINARY (the build WebDriver may drive) and
// FOKUSARI_BINARY (the product); both default to build/default/host/.

import { type ChildProcess, execFile, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { createInterface } from "node:readline";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { Builder, By, Capabilities, type WebDriver, type WebElement } from "selenium-webdriver";
import { afterAll, beforeAll, expect, vi } from "vitest";
import { SCRATCH_VARIABLE } from "./scratch";

const run = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));
const sourceRoot = path.resolve(here, "..", "..");
export const artifactsDir = path.join(here, "artifacts");
// Debian's own interpreter: another python3 first on PATH may lack the GObject bindings.
const python = existsSync("/usr/bin/python3") ? "/usr/bin/python3" : "python3";

export const WINDOW_TITLE = "Fokusari | by Kelvane";
export const APP_ORIGIN = "fokusari://app";

// A page-side expression for the stored text of 10,000 tasks ("Task 0" to "Task 9999",
// ids t0 to t9999), shared by the damaged-storage test and the bench of long lists so
// both measure the same list. Built in the page: the text is too big to send.
export const MANY_TASKS_JS = `JSON.stringify(Array.from({ length: 10000 }, (_, i) =>
  ({ id: "t" + i, name: "Task " + i, estimatedPomodoros: 1 + (i % 20), isCompleted: i % 3 === 0, pomodoroCount: i % 5 })))`;

export function automationBinary(): string {
  return path.resolve(
    sourceRoot,
    process.env.FOKUSARI_AUTOMATION_BINARY ?? "build/default/host/fokusari-automation",
  );
}

export function productBinary(): string {
  return path.resolve(sourceRoot, process.env.FOKUSARI_BINARY ?? "build/default/host/fokusari");
}

// ---------------------------------------------------------------------------
// Waiting

export function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Polls `probe` until it returns something other than undefined/false, or fails
// with `what` after `timeoutMs`. The polling is vitest's own (vi.waitFor, like
// expect.poll below); this only turns "not yet" into a value to wait for.
export async function waitFor<T>(
  what: string,
  probe: () => T | undefined | false | Promise<T | undefined | false>,
  { timeoutMs = 15_000, intervalMs = 100 } = {},
): Promise<T> {
  let lastError: unknown;
  const notYet = new Error(`not yet: ${what}`);
  try {
    return await vi.waitFor(
      async () => {
        let value: T | undefined | false;
        try {
          value = await probe();
        } catch (error) {
          lastError = error;
          throw error;
        }
        if (value === undefined || value === false) throw notYet;
        return value as T;
      },
      { timeout: timeoutMs, interval: intervalMs },
    );
  } catch {
    const cause = lastError instanceof Error ? ` (last error: ${lastError.message})` : "";
    throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}${cause}`);
  }
}

// An expectation on what an action leads to a moment later (a render, a moved focus,
// a stored value): polls the probe until the matcher holds, failing with the last value.
export const eventually = <T>(probe: () => T | Promise<T>, timeoutMs = 15_000) =>
  expect.poll(probe, { timeout: timeoutMs, interval: 50 });

function withTimeout<T>(promise: Promise<T>, ms: number, what: string): Promise<T> {
  let timer: NodeJS.Timeout | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out after ${ms} ms: ${what}`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

// ---------------------------------------------------------------------------
// Processes

const started = new Set<ChildProcess>();

// Each helper process leads its own process group, so ending it also ends what it
// started (the program under WebKitWebDriver, the web processes).
function start(command: string, args: string[], env: NodeJS.ProcessEnv, stdio: "pipe" | "ignore" = "pipe") {
  const child = spawn(command, args, { env, detached: true, stdio: ["ignore", stdio, stdio] });
  started.add(child);
  child.once("exit", () => started.delete(child));
  return child;
}

function alive(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

function signalGroup(child: ChildProcess, signal: NodeJS.Signals) {
  if (child.pid === undefined) return;
  try {
    process.kill(-child.pid, signal);
  } catch {
    // already gone
  }
}

// Asks politely, then insists.
async function stop(child: ChildProcess, graceMs = 5_000): Promise<void> {
  if (child.pid === undefined || child.exitCode !== null || child.signalCode !== null) {
    signalGroup(child, "SIGKILL");
    return;
  }
  const exited = new Promise<void>((resolve) => child.once("exit", () => resolve()));
  signalGroup(child, "SIGTERM");
  await Promise.race([exited, sleep(graceMs)]);
  signalGroup(child, "SIGKILL");
}

function stopAllNow() {
  for (const child of started) signalGroup(child, "SIGKILL");
}
process.once("exit", stopAllNow);

// Processes whose stat fields (after the command name) pass the test.
function processesWhere(test: (fields: string[]) => boolean): number[] {
  const found: number[] = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      // The command name may hold spaces; the fields after it are plain.
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (fields[0] !== "Z" && test(fields)) found.push(Number(entry));
    } catch {
      // process ended while we looked
    }
  }
  return found;
}

// Parent id is the second field after the name, process group the third.
const childrenOf = (pid: number) => processesWhere((fields) => Number(fields[1]) === pid);
const groupMembers = (pgid: number) => processesWhere((fields) => Number(fields[2]) === pgid);

// The program's helper processes (web, network), by their command names.
export function childProcessNames(pid: number): string[] {
  return childrenOf(pid).map((child) => {
    try {
      return readFileSync(`/proc/${child}/comm`, "utf8").trim();
    } catch {
      return "";
    }
  });
}

// The environment of the program's web process; it runs inside the sandbox's
// launcher, a few levels below the program.
export function webProcessEnvironment(pid: number): Map<string, string> {
  const below = [pid];
  // The loop also visits what is pushed while it runs.
  for (const parent of below) {
    for (const child of childrenOf(parent)) {
      try {
        if (!readFileSync(`/proc/${child}/comm`, "utf8").startsWith("WebKitWebProces")) {
          below.push(child);
          continue;
        }
        const entries = readFileSync(`/proc/${child}/environ`, "utf8").split("\0").filter(Boolean);
        return new Map(
          entries.map((entry) => [entry.slice(0, entry.indexOf("=")), entry.slice(entry.indexOf("=") + 1)]),
        );
      } catch {
        // process ended while we looked
      }
    }
  }
  throw new Error(`no web process below process ${pid}`);
}

async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      server.close(() =>
        typeof address === "object" && address ? resolve(address.port) : reject(new Error("no port")),
      );
    });
  });
}

// ---------------------------------------------------------------------------
// Environment: display, bus, notification server
//
// tests/desktop/desktop.py starts them (the benches use the same module) and answers
// commands on its standard input; it stops everything when that input closes.

export interface Environment {
  root: string;
  display: string;
  busAddress: string;
  notificationsFile: string;
  // Where the stand-in panel records the status items that register with it.
  panelFile: string;
  // Where the stand-in portal backend records the global shortcuts bound through it.
  portalFile: string;
  runtimeDir: string;
  // What a program on this desktop needs: display, bus, runtime folder.
  env: Record<string, string>;
}

let environmentPromise: Promise<Environment> | undefined;
let displayServer: "xvfb" | "weston" = "xvfb";
let desktop: ChildProcess | undefined;
let desktopLines: AsyncIterator<string> | undefined;

async function nextDesktopLine(what: string): Promise<string> {
  const next = await withTimeout(desktopLines!.next(), 60_000, what);
  if (next.done) throw new Error(`the desktop ended while ${what}`);
  return next.value;
}

async function startEnvironment(): Promise<Environment> {
  const script = path.join(sourceRoot, "tests", "desktop", "desktop.py");
  const child = spawn(python, [script, "serve", "--display", displayServer], {
    detached: true,
    stdio: ["pipe", "pipe", "inherit"],
  });
  desktop = child;
  started.add(child);
  child.once("exit", () => started.delete(child));
  desktopLines = createInterface({ input: child.stdout! })[Symbol.asyncIterator]();
  const ready = JSON.parse(await nextDesktopLine("starting the desktop")) as {
    display: string;
    bus: string;
    runtimeDir: string;
    notificationsFile: string;
    panelFile: string;
    portalFile: string;
    root: string;
    env: Record<string, string>;
  };
  return {
    root: ready.root,
    display: ready.display,
    busAddress: ready.bus,
    notificationsFile: ready.notificationsFile,
    panelFile: ready.panelFile,
    portalFile: ready.portalFile,
    runtimeDir: ready.runtimeDir,
    env: ready.env,
  };
}

// One command to the desktop; fails with its answer unless that is "ok".
async function desktopCommand(command: string): Promise<void> {
  await environment();
  desktop!.stdin!.write(`${command}\n`);
  const answer = await nextDesktopLine(command);
  if (answer !== "ok") throw new Error(`desktop: ${command}: ${answer}`);
}

// For a file whose programs run as native Wayland clients: its desktop has a headless
// Weston compositor in place of the X display (nothing to fall back on). Call it at the
// top of the file, before anything starts the desktop.
export function useWaylandDesktop(): void {
  if (environmentPromise) throw new Error("the desktop has started already");
  displayServer = "weston";
}

export function environment(): Promise<Environment> {
  environmentPromise ??= startEnvironment();
  return environmentPromise;
}

function baseEnv(env: Environment): NodeJS.ProcessEnv {
  return { ...env.env, HOME: process.env.HOME ?? env.root };
}

// `neverAnswer`: the server records each notification and never replies (a hung server).
// `actions`: the server lists the "actions" capability (it shows buttons).
export async function startNotificationServer({ neverAnswer = false, actions = false } = {}): Promise<void> {
  await desktopCommand(
    neverAnswer
      ? "notifications start never-answer"
      : actions
        ? "notifications start actions"
        : "notifications start",
  );
}

// For tests of a desktop without a notification server.
export async function stopNotificationServer(): Promise<void> {
  await desktopCommand("notifications stop");
}

// A stand-in panel (org.kde.StatusNotifierWatcher) for programs started afterwards.
export async function startPanel(): Promise<void> {
  await desktopCommand("panel start");
}

export async function stopPanel(): Promise<void> {
  await desktopCommand("panel stop");
}

// The status items registered with the stand-in panel so far, oldest first.
export async function panelItems(): Promise<{ bus: string; path: string }[]> {
  const { panelFile } = await environment();
  if (!existsSync(panelFile)) return [];
  return readFileSync(panelFile, "utf8")
    .split("\n")
    .filter((line) => line !== "")
    .map((line) => JSON.parse(line) as { bus: string; path: string });
}

// The real desktop portal with a stand-in backend for global shortcuts, for programs
// started afterwards.
export async function startPortal(): Promise<void> {
  await desktopCommand("portal start");
}

// The global shortcuts bound through the stand-in portal backend so far, oldest first.
export async function boundShortcuts(): Promise<
  { session: string; shortcuts: [string, Record<string, string>][] }[]
> {
  const { portalFile } = await environment();
  if (!existsSync(portalFile)) return [];
  return readFileSync(portalFile, "utf8")
    .split("\n")
    .filter((line) => line !== "")
    .map((line) => JSON.parse(line) as { session: string; shortcuts: [string, Record<string, string>][] });
}

// A sound server whose default output is a null sink, for programs started afterwards;
// tests/e2e/sound.ts records what they play.
export async function startSoundServer(): Promise<void> {
  await desktopCommand("sound start");
}

// A window manager, for tests that need one (decorations, Alt+F4, minimize).
export async function startWindowManager(): Promise<void> {
  await desktopCommand("window-manager start");
}

export interface RecordedNotification {
  // When it arrived: the monotonic clock, in seconds (CLOCK_MONOTONIC, as process.hrtime).
  at: number;
  appName: string;
  replacesId: number;
  appIcon: string;
  summary: string;
  body: string;
  actions: string[];
  // The id the server answered with.
  id: number;
  hints: Record<string, unknown>;
  timeout: number;
}

function recordedNotifications(env: Environment): RecordedNotification[] {
  if (!existsSync(env.notificationsFile)) return [];
  return readFileSync(env.notificationsFile, "utf8")
    .split("\n")
    .filter((line) => line.length > 0)
    .map((line) => JSON.parse(line) as RecordedNotification);
}

// Every notification the recording server has received in this file's environment.
export async function notificationsSoFar(): Promise<RecordedNotification[]> {
  return recordedNotifications(await environment());
}

async function stopEnvironment() {
  if (!environmentPromise) return;
  await environmentPromise.catch(() => undefined);
  environmentPromise = undefined;
  for (const child of [...started]) if (child !== desktop) await stop(child, 3_000);
  if (desktop) {
    // Closing its input is the desktop's signal to stop everything it started.
    const running = desktop.exitCode === null && desktop.signalCode === null;
    const ended = running
      ? new Promise<void>((resolve) => desktop!.once("exit", () => resolve()))
      : Promise.resolve();
    desktop.stdin!.end();
    await withTimeout(ended, 20_000, "the desktop to stop").catch(() => stop(desktop!));
    desktop = desktopLines = undefined;
  }
}

afterAll(stopEnvironment, 30_000);

// ---------------------------------------------------------------------------
// X11 helpers

export async function x11(command: string, args: string[], timeoutMs = 10_000): Promise<string> {
  const env = await environment();
  const { stdout } = await run(command, args, { env: baseEnv(env), timeout: timeoutMs });
  return stdout;
}

// The windows an `xdotool search` finds. Finding none is an empty list; a search that
// fails (no display, a bad argument) fails the caller rather than reading as "none".
export async function searchWindows(args: string[]): Promise<string[]> {
  const env = await environment();
  try {
    const { stdout } = await run("xdotool", ["search", ...args], { env: baseEnv(env), timeout: 10_000 });
    return stdout.split("\n").flatMap((line) => (line.trim() ? [line.trim()] : []));
  } catch (error) {
    const failure = error as { code?: unknown; stdout?: string; stderr?: string; message: string };
    // xdotool says nothing and exits with 1 when no window matches.
    if (failure.code === 1 && !failure.stdout?.trim() && !failure.stderr?.trim()) return [];
    throw new Error(`xdotool search ${args.join(" ")} failed: ${failure.stderr?.trim() || failure.message}`);
  }
}

// The visible windows of a process whose title matches a regular expression.
export const windowsOf = (pid: number, title: string) =>
  searchWindows(["--all", "--onlyvisible", "--pid", String(pid), "--name", title]);

// The program's message boxes: its dialogs carry the bare name as their title.
export const messageBoxes = (pid: number) => windowsOf(pid, "^Fokusari$");

// The visible top-level window of a process with the program's title.
export async function findWindow(pid: number, timeoutMs = 30_000): Promise<string> {
  return waitFor(`the window of process ${pid}`, async () => (await windowsOf(pid, "^Fokusari"))[0], {
    timeoutMs,
  });
}

export interface WindowInfo {
  width: number;
  height: number;
  title: string;
}

export async function windowInfo(windowId: string): Promise<WindowInfo> {
  const out = await x11("xwininfo", ["-id", windowId]);
  const number = (label: string) => Number(new RegExp(`${label}:\\s+(\\d+)`).exec(out)?.[1]);
  const title = /xwininfo: Window id: \S+ "(.*)"/.exec(out)?.[1] ?? "";
  return { width: number("Width"), height: number("Height"), title };
}

// The close button's request (WM_DELETE_WINDOW), as a window manager sends it.
export async function requestClose(windowId: string): Promise<void> {
  await x11(python, [path.join(here, "helpers", "x11_close.py"), windowId]);
}

// The whole virtual screen, saved under tests/e2e/artifacts/<name>.png.
export async function screenshot(name: string): Promise<string> {
  mkdirSync(artifactsDir, { recursive: true });
  const file = path.join(artifactsDir, `${name}.png`);
  await x11("import", ["-window", "root", file]);
  return file;
}

// ---------------------------------------------------------------------------
// The program

// A new folder under the run's scratch folder (see scratch.ts), which goes when the run ends.
export function scratchDir(prefix: string): string {
  const root = process.env[SCRATCH_VARIABLE];
  if (root === undefined) throw new Error(`${SCRATCH_VARIABLE} is not set: run the e2e files through vitest`);
  return mkdtempSync(path.join(root, prefix));
}

export function freshDataHome(): string {
  return scratchDir("data-");
}

function programEnv(
  env: Environment,
  dataHome: string,
  {
    accessibility = false,
    home,
    extraEnv = {},
  }: { accessibility?: boolean; home?: string; extraEnv?: Record<string, string> } = {},
): NodeJS.ProcessEnv {
  const result: NodeJS.ProcessEnv = {
    ...baseEnv(env),
    ...(home === undefined ? {} : { HOME: home }),
    XDG_DATA_HOME: dataHome,
    XDG_CACHE_HOME: path.join(dataHome, ".cache"),
    XDG_CONFIG_HOME: path.join(dataHome, ".config"),
    ...extraEnv,
  };
  if (accessibility) delete result.NO_AT_BRIDGE;
  return result;
}

export interface LaunchOptions {
  // Reuse a data folder (to see what an earlier run stored); fresh when absent.
  dataHome?: string;
  binary?: string;
  // Wait until the page is ready for a person (default true): see waitForReady.
  ready?: boolean;
  // Start with the accessibility bridge on, as under a screen reader (see startAccessibilityBus).
  accessibility?: boolean;
  // The program's home folder (the desktop's own when absent).
  home?: string;
  // Set in the program's environment on top of the desktop's (LANG, for one).
  extraEnv?: Record<string, string>;
}

export interface LaunchedApp {
  driver: WebDriver;
  dataHome: string;
  pid: number;
  windowId: string;
  // Notifications the recording server received since this launch.
  notifications(): RecordedNotification[];
  // What the driver and the program wrote to standard output and error so far.
  output(): string;
  // Resolves when the program has ended (by any path).
  exited(): Promise<void>;
  // Ends the WebDriver session, which closes the window; then ends the driver.
  close(): Promise<void>;
}

// Ready for a person: the document has loaded and the loading overlay, which covers
// everything for the page's first second, is gone.
export async function waitForReady(driver: WebDriver, timeoutMs = 30_000): Promise<void> {
  await waitFor(
    "the page to be ready (loaded, loading overlay gone)",
    () =>
      driver.executeScript<boolean>(
        `const overlay = document.querySelector(".loading-overlay");
         return document.readyState === "complete" && overlay !== null && getComputedStyle(overlay).display === "none";`,
      ),
    { timeoutMs },
  );
}

// Loads the page again and waits until the new document is ready. The old document
// is marked first: it may still answer as loaded and ready for a moment after the
// reload was asked for.
export async function reloadPage(driver: WebDriver, timeoutMs = 30_000): Promise<void> {
  await driver.executeScript("window.fokusariBeforeReload = true; location.reload();");
  await waitFor(
    "the old document to go",
    () => driver.executeScript<boolean>("return window.fokusariBeforeReload !== true"),
    { timeoutMs },
  );
  await waitForReady(driver, timeoutMs);
}

// Waits until nothing animates: every transition and animation has ended (reading
// the list brings the page's styles up to date first, so one just started counts).
export async function waitForStill(driver: WebDriver, timeoutMs = 15_000): Promise<void> {
  await waitFor(
    "every animation and transition to end",
    () => driver.executeScript<boolean>("return document.getAnimations().length === 0"),
    { timeoutMs },
  );
}

// Starts the automation build under its own WebKitWebDriver with a fresh session.
export async function launchApp(options: LaunchOptions = {}): Promise<LaunchedApp> {
  const env = await environment();
  const dataHome = options.dataHome ?? freshDataHome();
  const binary = options.binary ?? automationBinary();
  if (!existsSync(binary)) throw new Error(`program not built: ${binary}`);

  const port = await freePort();
  if (options.accessibility) await startAccessibilityBus();
  const driverProcess = start(
    "WebKitWebDriver",
    [`--port=${port}`, "--host=127.0.0.1"],
    programEnv(env, dataHome, options),
  );
  let driverLog = "";
  driverProcess.stdout?.on("data", (chunk: Buffer) => (driverLog += chunk.toString()));
  driverProcess.stderr?.on("data", (chunk: Buffer) => (driverLog += chunk.toString()));
  const notificationsBefore = recordedNotifications(env).length;

  try {
    await waitFor("WebKitWebDriver", async () => {
      const response = await fetch(`http://127.0.0.1:${port}/status`);
      return response.ok;
    });
    const capabilities = new Capabilities();
    capabilities.set("browserName", "Fokusari");
    capabilities.set("webkitgtk:browserOptions", { binary, args: [] });
    const driver = await withTimeout(
      new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build(),
      30_000,
      "starting a WebDriver session",
    );
    const pid = await waitFor("the program's process", () => childrenOf(driverProcess.pid!)[0]);
    // A Wayland window has no id an outside program can use.
    const windowId = env.env.WAYLAND_DISPLAY ? "" : await findWindow(pid);
    if (options.ready ?? true) await waitForReady(driver);

    const exited = () =>
      waitFor("the program to end", () => !alive(pid), { timeoutMs: 20_000 }).then(() => undefined);
    return {
      driver,
      dataHome,
      pid,
      windowId,
      notifications: () => recordedNotifications(env).slice(notificationsBefore),
      output: () => driverLog,
      exited,
      async close() {
        if (alive(pid)) await withTimeout(driver.quit(), 15_000, "ending the session").catch(() => undefined);
        await exited().catch(() => undefined);
        // The web and network processes outlive the host for a moment while the
        // network process writes local storage; ending the group now would lose it.
        await waitFor(
          "the program's helper processes to end",
          () => groupMembers(driverProcess.pid!).every((member) => member === driverProcess.pid),
          { timeoutMs: 10_000 },
        ).catch(() => undefined);
        await stop(driverProcess);
      },
    };
  } catch (error) {
    await stop(driverProcess);
    throw new Error(`launching ${binary} failed: ${(error as Error).message}\n${driverLog}`);
  }
}

export interface SharedApp extends LaunchedApp {
  // Closes the program and starts it again on the same data folder.
  restart(): Promise<void>;
}

// One program for the tests of the enclosing describe block (or file): started and
// ready before the first test, closed after the last. Reads go to the program of the
// moment, so a restart is seen by every test that follows.
export function useApp(options: LaunchOptions = {}): SharedApp {
  let current: LaunchedApp | undefined;
  beforeAll(async () => {
    current = await launchApp(options);
  });
  afterAll(async () => {
    await current?.close();
    current = undefined;
  });
  const restart = async () => {
    const { dataHome } = running();
    await running().close();
    current = undefined;
    current = await launchApp({ ...options, dataHome });
  };
  const running = () => {
    if (!current) throw new Error("no program: useApp's program lives from its beforeAll to its afterAll");
    return current;
  };
  return new Proxy({} as SharedApp, {
    get: (_, key) => (key === "restart" ? restart : running()[key as keyof LaunchedApp]),
  });
}

export interface RunningProgram {
  child: ChildProcess;
  pid: number;
  dataHome: string;
  stderr(): string;
  // Exit status (or signal name) once the program has ended.
  exit: Promise<{ code: number | null; signal: NodeJS.Signals | null }>;
}

// Starts a program directly (no WebDriver), e.g. the product, to see its exit status.
export async function spawnProgram(
  options: {
    binary?: string;
    dataHome?: string;
    env?: NodeJS.ProcessEnv;
    accessibility?: boolean;
  } = {},
): Promise<RunningProgram> {
  const env = await environment();
  const dataHome = options.dataHome ?? freshDataHome();
  if (options.accessibility) await startAccessibilityBus();
  const child = start(options.binary ?? productBinary(), [], {
    ...programEnv(env, dataHome, options),
    ...options.env,
  });
  let stderr = "";
  child.stderr?.on("data", (chunk: Buffer) => (stderr += chunk.toString()));
  child.stdout?.resume();
  const exit = new Promise<{ code: number | null; signal: NodeJS.Signals | null }>((resolve) =>
    child.once("exit", (code, signal) => resolve({ code, signal })),
  );
  return { child, pid: child.pid!, dataHome, stderr: () => stderr, exit };
}

export async function waitForExit(program: RunningProgram, timeoutMs = 20_000) {
  return withTimeout(program.exit, timeoutMs, "the program to end");
}

// The window of a started program; fails at once, with what the program printed,
// when it ends before showing one.
export async function programWindow(program: RunningProgram): Promise<string> {
  const ended = program.exit.then((status) => {
    throw new Error(
      `the program ended before showing its window (${JSON.stringify(status)}): ${program.stderr()}`,
    );
  });
  return Promise.race([findWindow(program.pid), ended]);
}

// The visible main windows of a program.
export const programWindows = (pid: number) => windowsOf(pid, `^${WINDOW_TITLE.replace(/[|]/g, "\\|")}$`);

// Starts the product and a second start of it on one data folder: one program, two windows.
export async function startTwoWindows(dataHome: string) {
  const program = await spawnProgram({ dataHome });
  const firstWindow = await programWindow(program);
  const second = await spawnProgram({ dataHome });
  const status = await waitForExit(second);
  if (status.code !== 0)
    throw new Error(`the second start ended with ${JSON.stringify(status)}: ${second.stderr()}`);
  const windows = await waitFor("a second window in the first program", async () => {
    const ids = await programWindows(program.pid);
    return ids.length === 2 && ids;
  });
  return { program, firstWindow, otherWindow: windows.find((id) => id !== firstWindow)! };
}

// The colour of one pixel of a window, as "#rrggbb".
async function pixelOf(window: string, at: { x: number; y: number }): Promise<string> {
  const out = await x11("import", ["-window", window, "-crop", `1x1+${at.x}+${at.y}`, "+repage", "txt:-"]);
  return /#[0-9A-Fa-f]{6}/.exec(out)?.[0]?.toLowerCase() ?? out;
}

// Two windows of one program on a fresh data folder under a window manager, each with
// its add card open and its name field focused: ready to type tasks into in turn.
export async function twoWindowsReadyToAdd(dataHome: string) {
  // Where "Add Task" is at the window's opening size and how it looks once it takes
  // clicks, measured in an automation session.
  const probe = await launchApp();
  let addAt: { x: number; y: number };
  let ready: string;
  try {
    await waitForClickable(probe.driver, ".tasks-panel__add");
    addAt = await probe.driver.executeScript(
      `const box = document.querySelector(".tasks-panel__add").getBoundingClientRect();
       return { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) };`,
    );
    ready = await pixelOf(probe.windowId, addAt);
  } finally {
    await probe.close();
  }

  await startWindowManager();
  const { program, firstWindow, otherWindow } = await startTwoWindows(dataHome);
  const windows = [firstWindow, otherWindow];
  for (const window of windows) {
    // Raised, so its pixels are its own, and the pointer off the button, so it shows
    // without its hover colour. The loading overlay covers the button for the page's
    // first second, and a busy machine may take longer to load the page.
    await x11("xdotool", ["windowactivate", "--sync", window]);
    await x11("xdotool", ["mousemove", "0", "0"]);
    let seen = "";
    await waitFor(
      "the add button to show in the product's window",
      async () => (seen = await pixelOf(window, addAt)) === ready,
      { timeoutMs: 30_000 },
    ).catch((error: Error) => {
      throw new Error(`${error.message}: ${seen} where the automation build showed ${ready}`);
    });
    await x11("xdotool", ["mousemove", "--window", window, String(addAt.x), String(addAt.y), "click", "1"]);
  }
  return { program, windows };
}

// Types a task's name into a window whose add card has its name field focused, and adds it.
export async function typeTask(window: string, name: string): Promise<void> {
  await x11("xdotool", ["windowactivate", "--sync", window]);
  await x11("xdotool", ["type", "--delay", "15", name]);
  await x11("xdotool", ["key", "Return"]);
}

// The storage database as it is on disk, read without the program.
export async function readStorageOnDisk(
  dataHome: string,
): Promise<{ integrity: string; items: Record<string, string> }> {
  return JSON.parse(
    await x11(python, [
      path.join(here, "helpers", "read_storage.py"),
      path.join(dataHome, "com.fokusari.dev"),
    ]),
  );
}

// Runs a script in the page and returns its result. Scripts with `await` resolve
// through WebDriver's async callback.
export async function pageEval<T>(driver: WebDriver, body: string): Promise<T> {
  return (await driver
    .executeAsyncScript(
      `const done = arguments[arguments.length - 1];
     (async () => { ${body} })().then((value) => done({ value }), (error) => done({ error: String(error) }));`,
    )
    .then((result) => {
      const outcome = result as { value?: T; error?: string };
      if (outcome.error !== undefined) throw new Error(`page script failed: ${outcome.error}`);
      return outcome.value as T;
    })) as T;
}

// Returns once the host has handled everything the page asked of it so far. The page's
// requests (bridge messages, navigations, window title) reach the host in order, and
// the host decides each as it arrives; a request sent after them and answered proves
// they were handled. The zero timeout first lets a navigation the page has scheduled
// (location.href = ...) be asked for.
export async function hostRoundTrip(driver: WebDriver): Promise<void> {
  const answer = await pageEval(
    driver,
    "await new Promise((resolve) => setTimeout(resolve)); return await Notification.requestPermission();",
  );
  if (answer !== "granted") throw new Error(`the host's round trip answered ${String(answer)}`);
}

// Waits until a click in the middle of the element would reach it (the page's loading
// overlay covers everything for its first second; an element out of view or below the
// fold of a scrolling box is scrolled to), then gives the element back.
export async function waitForClickable(
  driver: WebDriver,
  selector: string,
  timeoutMs = 20_000,
): Promise<WebElement> {
  await waitFor(
    `${selector} to take clicks`,
    () =>
      driver.executeScript<boolean>(
        `const element = document.querySelector(arguments[0]);
         if (!element) return false;
         const box = element.getBoundingClientRect();
         if (box.width > 0 && element.contains(document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2)))
           return true;
         // Out of view, or below the fold of a box that scrolls: scrolled to, as a person would.
         element.scrollIntoView({ block: "nearest" });
         return false;`,
        selector,
      ),
    { timeoutMs },
  );
  return driver.findElement(By.css(selector));
}

/** Opens the report as a person does: the corner menu, then its "Focus report" entry. */
export async function openReportFromMenu(driver: WebDriver): Promise<void> {
  await openFromCornerMenu(driver, "Focus report");
}

/**
 * Chooses an entry of the corner menu as a person does: the button, then the entry; and
 * waits for its dialog, which at its first opening joins the document a frame later.
 */
export async function openFromCornerMenu(driver: WebDriver, entry: string): Promise<void> {
  await (await waitForClickable(driver, ".corner-menu__button")).click();
  await driver.findElement(By.xpath(`//*[@role="menuitem"][normalize-space(.)="${entry}"]`)).click();
  await waitFor(`the dialog of "${entry}"`, () =>
    driver.executeScript<boolean>("return document.querySelector('dialog[open] > .modal__panel') !== null"),
  );
}

// ---------------------------------------------------------------------------
// Accessibility: the program's tree as a screen reader reads it (AT-SPI)

const atspiHelper = path.join(here, "helpers", "atspi.py");

// The accessibility bus of the private desktop (see tests/desktop/desktop.py); programs
// started afterwards with `accessibility` join it.
export async function startAccessibilityBus(): Promise<void> {
  await desktopCommand("accessibility start");
}

// One node of the tree; see helpers/atspi.py for what is kept.
export interface AccessibleNode {
  role: string;
  name: string;
  states: string[];
  description?: string;
  attributes?: Record<string, string>;
  value?: { now: number; min: number; max: number };
  text?: string;
  children?: AccessibleNode[];
}

// The accessible tree of a program's windows, read through the accessibility bus.
export async function accessibleTree(pid: number): Promise<AccessibleNode> {
  const env = await environment();
  const { stdout } = await run(python, [atspiHelper, "tree", String(pid)], {
    env: baseEnv(env),
    timeout: 30_000,
    maxBuffer: 16 * 1024 * 1024,
  });
  return JSON.parse(stdout) as AccessibleNode;
}

// Runs an action (by default the first: a button's press) of the showing node with
// this role and name, as a screen reader's command does.
export async function accessibleAction(pid: number, role: string, name: string, action?: string) {
  const env = await environment();
  await run(python, [atspiHelper, "do", String(pid), role, name, ...(action ? [action] : [])], {
    env: baseEnv(env),
    timeout: 30_000,
  });
}

// Every node below `node` (itself included) that passes the test, in document order.
export function findAccessible(
  node: AccessibleNode,
  test: (candidate: AccessibleNode) => boolean,
): AccessibleNode[] {
  const found = test(node) ? [node] : [];
  for (const child of node.children ?? []) found.push(...findAccessible(child, test));
  return found;
}

// ---------------------------------------------------------------------------
// Keyboard

/** The page's node that holds the focus, as "role: name"; empty when none does. */
function focusedInPage(tree: AccessibleNode): string {
  const page = findAccessible(tree, (node) => node.role === "document web");
  const held = page.flatMap((doc) =>
    findAccessible(doc, (node) => node !== doc && node.states.includes("focused")),
  );
  return held.map((node) => `${node.role}: ${node.name}`).join(" / ");
}

// Presses Tab in a program's window as a person does, through GTK, and returns each
// stop: the page's node that took the focus ("nothing" when the focus left the page,
// read from the accessibility tree, so the program needs `accessibility`) and whether
// the window's pixels changed, which is whether the stop shows where the focus is.
export async function tabStops(
  pid: number,
  window: string,
  presses: number,
): Promise<{ stop: string; shown: boolean }[]> {
  const pixels = () => x11("sh", ["-c", `import -window ${window} rgb:- | md5sum`]);
  await x11("xdotool", ["windowfocus", "--sync", window]);
  const stops: { stop: string; shown: boolean }[] = [];
  let before = await pixels();
  let last = focusedInPage(await accessibleTree(pid));
  for (let i = 0; i < presses; i++) {
    await x11("xdotool", ["key", "Tab"]);
    // A stop outside the page never shows in the page's tree: it times out as "nothing".
    const stop = await waitFor(
      "the focus to move in the page",
      async () => {
        const now = focusedInPage(await accessibleTree(pid));
        return now !== "" && now !== last && now;
      },
      { timeoutMs: 4000 },
    ).catch(() => "nothing");
    const shown =
      stop !== "nothing" &&
      (await waitFor("the focus to be drawn", async () => (await pixels()) !== before, {
        timeoutMs: 4000,
      }).catch(() => false));
    stops.push({ stop, shown });
    last = stop === "nothing" ? "" : stop;
    before = await pixels();
  }
  return stops;
}

// ---------------------------------------------------------------------------
// The task list sync: a CalDAV server and the desktop's password store

// The stand-in Secret Service on the file's bus (tests/desktop/secret_service.py).
export async function startSecretService(): Promise<void> {
  await desktopCommand("secrets start");
}

export interface CalDavServer {
  url: string;
  /** Ends the server; `start` brings it back on the same port and folder. */
  stop(): Promise<void>;
  start(): Promise<void>;
}

/**
 * Radicale on 127.0.0.1 with a folder of its own, user `alice` with `password`; ended
 * with the file's other processes.
 */
export async function startRadicale(password: string): Promise<CalDavServer> {
  const folder = scratchDir("radicale-");
  const users = path.join(folder, "users");
  writeFileSync(users, `alice:${password}\n`);
  const port = await freePort();
  const args = [
    "--server-hosts",
    `127.0.0.1:${port}`,
    "--storage-filesystem-folder",
    path.join(folder, "collections"),
    "--auth-type",
    "htpasswd",
    "--auth-htpasswd-filename",
    users,
    "--auth-htpasswd-encryption",
    "plain",
    "--logging-level",
    "warning",
  ];
  const url = `http://127.0.0.1:${port}/`;
  let child: ChildProcess | undefined;
  const server: CalDavServer = {
    url,
    async start() {
      child = start("radicale", args, { PATH: process.env.PATH ?? "/usr/bin:/bin" }, "ignore");
      await waitFor("Radicale to answer", async () => {
        try {
          return (await fetch(url)).status > 0;
        } catch {
          return false;
        }
      });
    },
    async stop() {
      if (child) await stop(child, 3_000);
      child = undefined;
    },
  };
  await server.start();
  return server;
}

/**
 * tests/sync/hostile_dav_server.py on 127.0.0.1: a server that answers badly on purpose,
 * one way per first path segment (`malformed`, `huge`, `redirect`, `unauthorized`, …).
 */
export async function startHostileDavServer(): Promise<{ url: string; stop(): Promise<void> }> {
  const script = path.join(here, "..", "sync", "hostile_dav_server.py");
  const child = start("python3", [script], { PATH: process.env.PATH ?? "/usr/bin:/bin" });
  const lines = createInterface({ input: child.stdout! })[Symbol.asyncIterator]();
  const first = await lines.next();
  const port = /^listening (\d+)$/.exec(first.done ? "" : first.value)?.[1];
  if (port === undefined) {
    await stop(child);
    throw new Error("the hostile server did not start");
  }
  return { url: `http://127.0.0.1:${port}/`, stop: () => stop(child) };
}
