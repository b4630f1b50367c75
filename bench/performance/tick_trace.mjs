// SPDX-License-Identifier: MIT
// Where a period's time goes: starts the automation build on a data folder prepared by
// seed_profile.mjs, presses play through WebDriver and records, inside the page, the
// moment each second of the time display appears (a MutationObserver on the document
// title, which follows every tick). Prints the press, each tick's interval and the sum.
// Usage (environment as for seed_profile.mjs): node bench/performance/tick_trace.mjs <automation binary>
import { spawn } from "node:child_process";
import { createServer } from "node:net";
import { Builder, By, Capabilities } from "selenium-webdriver";

const binary = process.argv[2];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function until(probe, timeoutMs = 30_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe().catch(() => undefined);
    if (value) return value;
    if (Date.now() > deadline) throw new Error("timed out");
    await sleep(100);
  }
}
const port = await new Promise((resolve) => {
  const server = createServer();
  server.listen(0, "127.0.0.1", () => {
    const { port } = server.address();
    server.close(() => resolve(port));
  });
});
const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
  stdio: "ignore",
});
let driver;
try {
  await until(async () => (await fetch(`http://127.0.0.1:${port}/status`)).ok);
  const capabilities = new Capabilities();
  capabilities.set("browserName", "Fokusari");
  capabilities.set("webkitgtk:browserOptions", { binary, args: [] });
  driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build();
  await until(() =>
    driver.executeScript(
      "return !document.querySelector('.loading-overlay--shown') && !!document.querySelector('.play-button')",
    ),
  );
  await sleep(1000);
  await driver.executeScript(`
    window.__ticks = [];
    new MutationObserver(() => window.__ticks.push([performance.now(), document.title]))
      .observe(document.querySelector("title"), { childList: true, characterData: true, subtree: true });
    document.querySelector(".play-button").addEventListener("click", () => { window.__pressed = performance.now(); }, { capture: true });
  `);
  await driver.findElement(By.css(".play-button")).click();
  await sleep(63_000);
  const { pressed, ticks } = await driver.executeScript(
    "return { pressed: window.__pressed, ticks: window.__ticks }",
  );
  let last = pressed;
  const intervals = [];
  for (const [at, title] of ticks) {
    intervals.push([Math.round(at - last), title.slice(0, 5)]);
    last = at;
  }
  console.log(JSON.stringify(intervals));
  const periodEnd = ticks.find(([, title]) => title.startsWith("00:00"));
  if (periodEnd) console.log(`play → 00:00: ${((periodEnd[0] - pressed) / 1000).toFixed(3)} s`);
} finally {
  if (driver) await driver.quit().catch(() => undefined);
  await sleep(500);
  driverProcess.kill("SIGTERM");
}
