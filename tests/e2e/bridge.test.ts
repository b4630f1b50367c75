// SPDX-License-Identifier: MIT
// The page's host services: the message box and desktop notifications.
import { describe, expect, it } from "vitest";
import {
  hostRoundTrip,
  messageBoxes,
  pageEval,
  reloadPage,
  screenshot,
  startNotificationServer,
  stopNotificationServer,
  useApp,
  waitFor,
  waitForClickable,
  x11,
} from "./harness";

const app = useApp();

/** Answers the open message box with Return (OK is its default) and waits until it is gone. */
async function answerMessageBox(dialog: string): Promise<void> {
  await x11("xdotool", ["windowfocus", "--sync", dialog]);
  await x11("xdotool", ["key", "--clearmodifiers", "Return"]);
  await waitFor("the message box to close", async () => (await messageBoxes(app.pid)).length === 0);
}

describe("message box", () => {
  it("shows alert() text in a modal dialog over the window, without blocking the page", async () => {
    const result = await app.driver.executeScript(
      "alert('Please stop the timer'); return 'returned at once';",
    );
    expect(result).toBe("returned at once");

    const dialog = await waitFor("the message box", async () => (await messageBoxes(app.pid))[0]);
    expect(await x11("xprop", ["-id", dialog, "WM_TRANSIENT_FOR"])).toContain(
      `window id # 0x${Number(app.windowId).toString(16)}`,
    );
    // It carries the program's icon, like the window it belongs to.
    expect(
      await x11("xprop", ["-id", dialog, "-notype", "-f", "_NET_WM_ICON", "32c", " = $0x$1", "_NET_WM_ICON"]),
    ).toMatch(/_NET_WM_ICON = \d+x\d+/);
    await screenshot("message-box");
    const text = await x11("xwininfo", ["-id", dialog]);
    expect(text).toMatch(/Map State: IsViewable/);

    // OK is the default: Return answers it.
    await answerMessageBox(dialog);
    // The page keeps working afterwards.
    expect(await app.driver.executeScript("return 1 + 1")).toBe(2);
  });
});

describe("notifications", () => {
  it("reads permission 'default' at first, then 'granted' without a prompt; the property is read-only", async () => {
    await app.driver.navigate().refresh();
    const early = await app.driver.executeScript("return Notification.permission");
    expect(["default", "granted"]).toContain(early);
    await waitFor(
      "permission granted",
      async () => (await app.driver.executeScript("return Notification.permission")) === "granted",
    );
    // On a reload the page's half of the bridge starts before the host's; its first
    // requests wait for the host's half and are answered all the same.
    await waitFor(
      "every request of the reloaded page to be answered",
      async () =>
        (await app.driver.executeScript(
          "return Object.keys(window).filter((key) => /^_\\d+$/.test(key)).length",
        )) === 0,
    );

    const outcome = await app.driver.executeScript(`
      const descriptor = Object.getOwnPropertyDescriptor(Notification, "permission");
      let message = "no error";
      try { Notification.permission = "denied"; } catch (error) { message = error.message; }
      return { enumerable: descriptor.enumerable, message, after: Notification.permission };`);
    expect(outcome).toEqual({ enumerable: true, message: "Readonly property", after: "granted" });

    expect(await pageEval(app.driver, "return await Notification.requestPermission(() => {});")).toBe(
      "granted",
    );
  });

  it("sends a notification to the desktop with the title, the escaped body and the hints", async () => {
    const before = app.notifications().length;
    const page = await app.driver.executeScript(`
      const options = { body: "Time for a short break!", icon: "/favicon-focus-128x128.png" };
      const notification = new Notification("Fokusari", options);
      notification.onclick = () => {};
      return { own: Object.keys(notification).filter((key) => key !== "onclick"), close: typeof notification.close,
               frozen: Object.isFrozen(options), title: options.title,
               callbacks: Object.keys(window).filter((key) => /^_\\d+$/.test(key)).length };`);
    expect(page).toMatchObject({ own: [], close: "undefined", frozen: true, title: "Fokusari" });

    await app.driver.executeScript(`new Notification("Fokusari", { body: "<b>&" })`);
    const recorded = await waitFor("two notifications", () => {
      const all = app.notifications().slice(before);
      return all.length >= 2 && all;
    });
    expect(recorded[0]).toMatchObject({
      appName: "Fokusari",
      appIcon: "",
      summary: "Fokusari",
      body: "Time for a short break!",
      actions: [],
      hints: { "desktop-entry": "com.fokusari.dev", "suppress-sound": true },
      timeout: -1,
    });
    expect(recorded[1]?.body).toBe("&lt;b&gt;&amp;");
    // Each one-shot pair is gone once its answer has arrived.
    await waitFor(
      "the answer functions to be deleted",
      async () =>
        (await app.driver.executeScript(
          "return Object.keys(window).filter((key) => /^_\\d+$/.test(key)).length",
        )) === 0,
    );
  });

  it("refuses a notification without a text title through the page's promise", async () => {
    const before = app.notifications().length;
    const refusal = await pageEval(
      app.driver,
      `return await new Promise((resolve) => {
         window.addEventListener("unhandledrejection", (event) => resolve(String(event.reason)), { once: true });
         new Notification(undefined, { body: "no title" });
       });`,
    );
    expect(refusal).toBe("missing field `title`");
    // The host handles requests in order: once a good one sent after it has arrived,
    // the refused one would have too.
    await app.driver.executeScript(`new Notification("Fokusari", { body: "after the refusal" })`);
    await waitFor("the notification sent after the refusal", () => app.notifications().length > before);
    expect(
      app
        .notifications()
        .slice(before)
        .map((notification) => notification.body),
    ).toEqual(["after the refusal"]);
  });

  it.each([
    ["no notification server is running", false],
    ["the notification server never answers", true],
  ])("keeps the window and the timer going, without telling the page, when %s", async (_, serverRuns) => {
    await stopNotificationServer();
    const before = app.notifications().length;
    const outputBefore = app.output().length;
    try {
      if (serverRuns) await startNotificationServer({ neverAnswer: true });
      await reloadPage(app.driver);
      await (await waitForClickable(app.driver, 'button[aria-label="Start timer"]')).click();
      const shown = () =>
        app.driver.executeScript<string>("return document.querySelector('[role=\"timer\"]').textContent");
      await app.driver.executeScript(
        `window.e2eRejected = false;
           window.addEventListener("unhandledrejection", () => { window.e2eRejected = true; }, { once: true });
           for (let i = 0; i < 3; i++) new Notification("Fokusari", { body: "nobody answers" });`,
      );
      // Each one has met the missing or silent server.
      if (serverRuns)
        await waitFor("3 notifications at the server", () => app.notifications().length - before === 3);
      else
        await waitFor(
          "the host to give up on 3 notifications",
          () => app.output().slice(outputBefore).split("notification not shown").length - 1 === 3,
        );
      // An answer to the three would have reached the page by now.
      await hostRoundTrip(app.driver);
      expect(await app.driver.executeScript("return window.e2eRejected")).toBe(false);
      expect(await app.driver.executeScript("return Notification.permission")).toBe("granted");
      // The countdown goes on, and the host still shows its message box at once.
      const first = await shown();
      const second = await waitFor("the next second", async () =>
        (await shown()) !== first ? shown() : undefined,
      );
      await waitFor("another second", async () => (await shown()) !== second);
      await app.driver.executeScript("alert('still here')");
      await answerMessageBox(await waitFor("the message box", async () => (await messageBoxes(app.pid))[0]));
    } finally {
      await stopNotificationServer();
      await startNotificationServer();
    }
  });
});
