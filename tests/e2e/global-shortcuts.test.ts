// SPDX-License-Identifier: MIT
// Global shortcuts through the desktop portal: the real xdg-desktop-portal on the private
// bus, pointed at a stand-in backend that confirms each binding and emits Activated as
// a person pressing the keys would.
import { execFile } from "node:child_process";
import { promisify } from "node:util";

import { beforeAll, describe, expect, it } from "vitest";

import { boundShortcuts, environment, startPortal, useApp, waitFor } from "./harness";

const execute = promisify(execFile);

async function activate(session: string, id: string): Promise<void> {
  const env = { ...(await environment()).env, HOME: process.env.HOME ?? "/tmp" };
  await execute(
    "gdbus",
    [
      "call",
      "--session",
      "--dest",
      "com.fokusari.test.PortalBackend",
      "--object-path",
      "/org/freedesktop/portal/desktop",
      "--method",
      "com.fokusari.test.PortalBackend.Activate",
      session,
      id,
    ],
    { env, timeout: 60_000 },
  );
}

describe("global shortcuts", () => {
  beforeAll(startPortal);
  const app = useApp();

  const shown = () =>
    app.driver.executeScript<{ running: boolean; mode: string }>(`return {
      running: document.querySelector(".play-button").getAttribute("aria-label") === "Pause timer",
      mode: document.querySelector("[role=progressbar]").getAttribute("aria-label").replace(/ progress$/, ""),
    };`);

  it("binds start-or-pause and skip through the portal, and each activation acts", async () => {
    const [binding] = await waitFor("the shortcuts bound through the portal", async () => {
      const bound = await boundShortcuts();
      return bound.length > 0 ? bound : undefined;
    });
    expect(binding!.shortcuts).toEqual([
      ["toggle", { description: "Start or pause" }],
      ["skip", { description: "Skip" }],
    ]);
    const session = binding!.session;

    await activate(session, "toggle");
    await waitFor("the timer to run", async () => (await shown()).running);
    // Skip is refused while running, as the button is; no message box comes up.
    await activate(session, "skip");
    await activate(session, "toggle");
    await waitFor("the pause", async () => !(await shown()).running);
    expect((await shown()).mode).toBe("Pomodoro");
    // An id it never bound, and another session's activation, do nothing.
    await activate(session, "quit");
    await activate("/org/freedesktop/portal/desktop/session/1_999/other", "toggle");
    await activate(session, "skip");
    await waitFor("the break", async () => (await shown()).mode === "Short Break");
    expect((await shown()).running).toBe(false);
  }, 120_000);
});
