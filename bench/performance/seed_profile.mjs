// SPDX-License-Identifier: MIT
// Prepares the data folder the benchmark runs start from: starts the automation build
// under WebKitWebDriver, stores the benchmark's settings and three tasks in the page's
// local storage, reloads the page, reports where the play button is and where the
// page's background shows after loading, and ends the program the ordinary way (so
// storage is written).
// Usage (environment: DISPLAY, DBUS_SESSION_BUS_ADDRESS, XDG_* of the data folder):
//   node bench/performance/seed_profile.mjs <automation binary> [focus minutes, default 1] [--auto-start-focus]
// prints one JSON line on stdout.
import { spawn } from "node:child_process";
import { createServer } from "node:net";
import { Builder, Capabilities } from "selenium-webdriver";

const binary = process.argv[2];
const focusMinutes = Number(process.argv[3] ?? 1);
const autoStartFocus = process.argv[4] === "--auto-start-focus";
if (!binary || !Number.isInteger(focusMinutes) || focusMinutes < 1 || focusMinutes > 90) {
  console.error("usage: seed_profile.mjs <automation binary> [focus minutes 1-90]");
  process.exit(2);
}

// One-minute periods and breaks that start by themselves: a focus period pressed by
// play is followed by a short break that counts without a further press (and, with
// --auto-start-focus, by the next focus period, and so on).
const stored = {
  timers: `{"Pomodoro":${focusMinutes},"Short Break":1,"Long Break":1,"LongBreakInterval":4}`,
  autoStartBreaks: "true",
  autoStartPomodoros: String(autoStartFocus),
  tasks: JSON.stringify(
    ["Read chapter three", "Write the summary", "Review the exercises"].map((name, index) => ({
      id: `bench-task-${index + 1}`,
      name,
      estimatedPomodoros: index + 2,
      isCompleted: false,
      pomodoroCount: 0,
    })),
  ),
};

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(what, probe, timeoutMs = 20_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch {
      // not yet
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

const port = await new Promise((resolve, reject) => {
  const server = createServer();
  server.once("error", reject);
  server.listen(0, "127.0.0.1", () => {
    const { port } = server.address();
    server.close(() => resolve(port));
  });
});

const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
  stdio: ["ignore", "ignore", "inherit"],
});
let driver;
try {
  await until("WebKitWebDriver", async () => (await fetch(`http://127.0.0.1:${port}/status`)).ok);
  const capabilities = new Capabilities();
  capabilities.set("browserName", "Fokusari");
  capabilities.set("webkitgtk:browserOptions", { binary, args: [] });
  driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build();
  await until(
    "the page",
    async () => (await driver.executeScript("return document.readyState")) === "complete",
  );
  await driver.executeScript(
    "for (const [key, value] of Object.entries(arguments[0])) localStorage.setItem(key, value); location.reload();",
    stored,
  );
  await sleep(500);
  await until(
    "the page again",
    async () => (await driver.executeScript("return document.readyState")) === "complete",
  );
  // The overlay is gone and the three tasks are shown.
  const layout = await until("the timer card and the tasks", () =>
    driver.executeScript(`
      const play = document.querySelector(".play-button");
      const overlay = document.querySelector(".loading-overlay--shown");
      if (!play || overlay || document.body.innerText.indexOf("Review the exercises") < 0) return null;
      const rect = play.getBoundingClientRect();
      return {
        play: { x: Math.round(rect.x + rect.width / 2), y: Math.round(rect.y + rect.height / 2) },
        viewport: { width: innerWidth, height: innerHeight },
      };
    `),
  );
  console.log(JSON.stringify(layout));
} finally {
  // Ending the session closes the view, which ends the program normally.
  if (driver) await driver.quit().catch(() => undefined);
  await sleep(1000);
  driverProcess.kill("SIGTERM");
}
