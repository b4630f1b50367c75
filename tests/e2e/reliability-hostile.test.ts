// SPDX-License-Identifier: MIT
// Hostile input to the host: malformed bridge messages from the page's world, scripts
// that reach for the host directly, navigations and new windows to other origins, and
// a frame of another origin trying the bridge. The program must stay up, nothing
// foreign may reach a host service, and every refusal must be clear.
import { By } from "selenium-webdriver";
import { describe, expect, it } from "vitest";

import { APP_ORIGIN, hostRoundTrip, messageBoxes, pageEval, useApp, waitFor, windowsOf } from "./harness";

const app = useApp();

/** Still alive and answering, at the app origin. */
async function expectHealthy(): Promise<void> {
  expect(await app.driver.executeScript("return location.origin + ':' + document.readyState")).toBe(
    `${APP_ORIGIN}:complete`,
  );
  expect(await app.driver.getCurrentUrl()).toBe(`${APP_ORIGIN}/`);
}

// Sends raw texts to the host the way the bridge's page half does, then a well-formed
// probe: the host answers messages in order, so once the probe is answered every text
// before it has been handled. Reports which one-shot functions the host called.
const sendRaw = (details: unknown[]) =>
  pageEval<{ calls: Record<string, unknown>; probe: unknown }>(
    app.driver,
    `const calls = {};
     for (const id of [11, 12, 21, 22, 31, 32, 41, 42]) window["_" + id] = (value) => { calls[id] = value; };
     for (const detail of ${JSON.stringify(details)})
       document.dispatchEvent(new CustomEvent("fokusari-bridge-request", { detail }));
     const probe = await new Promise((resolve) => {
       window._7001 = resolve;
       window._7002 = resolve;
       document.dispatchEvent(new CustomEvent("fokusari-bridge-request", { detail: JSON.stringify(
         { cmd: "invoke", callback: 7001, error: 7002, module: "Notification", message: { cmd: "isNotificationPermissionGranted" } }) }));
     });
     return { calls, probe };`,
  );

const invoke = (callback: unknown, error: unknown, message: unknown, module: unknown = "Notification") =>
  JSON.stringify({ cmd: "invoke", callback, error, module, message });

describe("malformed bridge messages", () => {
  it.each<[string, unknown, string]>([
    ["not JSON", "{cmd:", "not a JSON object"],
    ["a JSON array", "[1,2]", "not a JSON object"],
    ["no kind", "{}", "no kind"],
    ["an unknown kind", '{"cmd":"exec","text":"ls"}', "unknown message kind"],
    ["a message box without text", '{"cmd":"messageBox","text":42}', "message box without text"],
    [
      "a callback that is text",
      invoke("11;alert(1)", 12, { cmd: "isNotificationPermissionGranted" }),
      "invalid callback ids",
    ],
    [
      "a callback with a fraction",
      invoke(11.5, 12, { cmd: "isNotificationPermissionGranted" }),
      "invalid callback ids",
    ],
    [
      "a negative callback",
      invoke(-11, 12, { cmd: "isNotificationPermissionGranted" }),
      "invalid callback ids",
    ],
    [
      "a callback past 32 bits",
      invoke(2 ** 40, 12, { cmd: "isNotificationPermissionGranted" }),
      "invalid callback ids",
    ],
    [
      "no error id",
      JSON.stringify({ cmd: "invoke", callback: 11, module: "Notification", message: {} }),
      "invalid callback ids",
    ],
    ["the same id twice", invoke(11, 11, { cmd: "isNotificationPermissionGranted" }), "invalid callback ids"],
    [
      "a message of 100,000 bytes",
      invoke(11, 12, { cmd: "notification", options: { title: "x".repeat(100_000) } }),
      "too large",
    ],
  ])("drops %s without answering, and says why", async (_what, detail, reason) => {
    const before = app.output().length;
    const { calls, probe } = await sendRaw([detail]);
    expect(calls).toEqual({});
    expect(probe).toBe(true);
    await waitFor(
      `the host's reason "${reason}"`,
      () =>
        app.output().slice(before).includes(`bridge message dropped: `) &&
        app.output().slice(before).includes(reason),
    );
    expect(app.notifications()).toEqual([]);
  });

  it("refuses calls with good ids but bad content through the error function, with the reason", async () => {
    const { calls } = await sendRaw([
      invoke(11, 12, { cmd: "rm -rf" }),
      invoke(21, 22, { cmd: "notification", options: { title: 7 } }, "Notification"),
      invoke(31, 32, { cmd: "isNotificationPermissionGranted" }, "Shell"),
      // A sync call may carry the task list, past the other messages' 64 KiB: it is read.
      invoke(
        41,
        42,
        {
          cmd: "sync",
          server: "https://dav.example/",
          user: "a",
          list: "not/a/path",
          tasks: Array.from({ length: 300 }, (_, i) => ({
            id: `t${i}`,
            name: "n".repeat(400),
            estimate: 1,
            completed: false,
            credited: 0,
            changedAt: 0,
          })),
        },
        "Sync",
      ),
    ]);
    expect(calls).toEqual({
      12: expect.stringContaining("unknown command"),
      22: expect.stringContaining("title"),
      32: expect.stringContaining("unknown host module"),
      42: { reason: expect.stringContaining("`list`") },
    });
    expect(app.notifications()).toEqual([]);
  });

  it("answers a call whose text escapes a lone surrogate, which the JSON parser refuses", async () => {
    // As JSON.stringify writes a malformed string: the escape "\\ud800" with no partner.
    const { calls } = await sendRaw([
      invoke(11, 12, { cmd: "isNotificationPermissionGranted", note: "half \ud800 a pair" }),
      invoke(21, 22, { cmd: "read", from: 0, to: 1, skip: "\udc00" }, "History"),
    ]);
    expect(calls).toEqual({ 11: true, 22: { refused: true, reason: "invalid `skip`: expected an integer" } });
  });

  it("ignores requests whose detail is not text, and survives a ten-megabyte one", async () => {
    const before = app.output().length;
    await pageEval(
      app.driver,
      `for (const detail of [null, 42, { cmd: "messageBox", text: "x" }, ["x"]])
         document.dispatchEvent(new CustomEvent("fokusari-bridge-request", { detail }));
       document.dispatchEvent(new CustomEvent("fokusari-bridge-request", { detail: "x".repeat(10 * 1024 * 1024) }));`,
    );
    const { probe } = await sendRaw([]);
    expect(probe).toBe(true);
    await waitFor("the refusal of the large text", () =>
      app.output().slice(before).includes("message too large"),
    );
    await expectHealthy();
  });

  it("refuses an oversized notification or message box in the page, where the caller hears of it", async () => {
    const before = app.output().length;
    const outcome = await pageEval<Record<string, string>>(
      app.driver,
      `const rejection = new Promise((resolve) =>
         window.addEventListener("unhandledrejection", (event) => { event.preventDefault(); resolve(String(event.reason)); }, { once: true }));
       new Notification("Fokusari", { body: "\u00e9".repeat(40000) });
       let alerted = "returned";
       try { alert("x".repeat(100000)); } catch (error) { alerted = String(error); }
       return { notification: await rejection, alert: alerted };`,
    );
    expect(outcome).toEqual({
      notification: "Error: Request too large for the host",
      alert: "Error: Request too large for the host",
    });
    const { probe } = await sendRaw([]);
    expect(probe).toBe(true);
    expect(app.output().slice(before)).not.toContain("dropped");
    expect(app.notifications()).toEqual([]);
  });

  it("keeps the real notification path working after all that", async () => {
    const result = await pageEval(
      app.driver,
      `new Notification("Fokusari", { body: "still here" });
       return "sent";`,
    );
    expect(result).toBe("sent");
    await waitFor("the notification", () => app.notifications().some((n) => n.body === "still here"));
  });
});

describe("reaching for the host directly", () => {
  it("gives the page's world no message handler", async () => {
    expect(
      await app.driver.executeScript(`
        const handlers = window.webkit && window.webkit.messageHandlers;
        return handlers ? Object.keys(handlers).concat(typeof handlers.fokusariBridge) : "none";`),
    ).toEqual(expect.not.arrayContaining(["object"]));
    expect(
      await app.driver.executeScript(`
        try { window.webkit.messageHandlers.fokusariBridge.postMessage("{}"); return "posted"; }
        catch (error) { return "refused"; }`),
    ).toBe("refused");
  });

  it("keeps the page at the origin and opens no window, whatever the page asks", async () => {
    const before = await windowsOf(app.pid, ".");
    await app.driver.executeScript(`
      window.e2eStayed = true;
      for (const url of ["https://example.com/", "file:///etc/passwd", "data:text/html,<p>x</p>", "about:blank", "javascript:void 0"])
        window.open(url);
      const form = document.createElement("form");
      form.action = "https://example.com/submit";
      form.target = "_blank";
      document.body.append(form);
      form.submit();
      form.remove();`);
    await app.driver.executeScript("location.assign('file:///etc/passwd')");
    // Every one of those requests has been decided by now.
    await hostRoundTrip(app.driver);
    expect(await app.driver.executeScript("return window.e2eStayed")).toBe(true);
    await expectHealthy();
    expect((await app.driver.getAllWindowHandles()).length).toBe(1);
    expect(await windowsOf(app.pid, ".")).toEqual(before);
  });
});

describe("frames of other origins", () => {
  it("never load: a foreign address, a data: address and a sandboxed inline document run no script", async () => {
    const report = await pageEval<Record<string, string>>(
      app.driver,
      `const results = {};
       const sources = {
         foreign: (frame) => { frame.src = "https://example.com/"; },
         data: (frame) => { frame.src = "data:text/html,<script>parent.postMessage('data', '*')<\/script>"; },
         srcdoc: (frame) => { frame.sandbox = "allow-scripts"; frame.srcdoc = "<script>parent.postMessage('srcdoc', '*')<\/script>"; },
         // Last, and allowed: a picture of the app's own origin. Frames are asked for
         // in order, so once this one has loaded the others were decided.
         own: (frame) => { frame.src = "/favicon-focus-128x128.png"; },
       };
       const ran = [];
       const loaded = [];
       const listener = (event) => ran.push(String(event.data));
       window.addEventListener("message", listener);
       const frames = Object.entries(sources).map(([name, set]) => {
         const frame = document.createElement("iframe");
         set(frame);
         frame.addEventListener("load", () => loaded.push(name));
         document.body.append(frame);
         return [name, frame];
       });
       await new Promise((resolve) => frames.at(-1)[1].addEventListener("load", resolve, { once: true }));
       results.loaded = loaded.join(",");
       for (const [name, frame] of frames) {
         let url = "inaccessible";
         try { url = frame.contentDocument ? frame.contentDocument.URL : "inaccessible"; } catch {}
         results[name] = url;
         frame.remove();
       }
       window.removeEventListener("message", listener);
       results.ran = ran.join(",");
       return results;`,
    );
    expect(report.loaded).toBe("own");
    expect(report.ran).toBe("");
    expect(report.foreign).not.toContain("example.com");
    await expectHealthy();
  });

  it("an opaque-origin frame of the app's own address reaches neither the bridge nor a notification", async () => {
    const { driver } = app;
    const before = app.output().length;
    await driver.executeScript(`
      const frame = document.createElement("iframe");
      frame.id = "opaque";
      frame.sandbox = "allow-scripts";
      frame.src = "/index.html";
      document.body.append(frame);`);
    await waitFor("the sandboxed frame to load", () =>
      driver.executeScript<boolean>("return document.getElementById('opaque').contentWindow !== null"),
    );
    await driver.switchTo().frame(driver.findElement(By.id("opaque")));
    try {
      await waitFor(
        "the frame's document",
        async () => (await driver.executeScript("return document.readyState")) === "complete",
      );
      const report = await pageEval<Record<string, unknown>>(
        driver,
        `const report = { origin: String(self.origin) };
         report.handler = typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.fokusariBridge);
         try { parent.document.title; report.parent = "reached"; } catch { report.parent = "refused"; }
         document.dispatchEvent(new CustomEvent("fokusari-bridge-request", { detail: JSON.stringify(
           { cmd: "invoke", callback: 51, error: 52, module: "Notification", message: { cmd: "notification", options: { title: "from a foreign frame" } } }) }));
         document.dispatchEvent(new CustomEvent("fokusari-bridge-request", { detail: JSON.stringify({ cmd: "messageBox", text: "from a foreign frame" }) }));
         const now = Date.now();
         const period = { key: "f0e1d2c3-0000-4000-8000-000000000051", mode: "Pomodoro", startedAt: now - 60000, endedAt: now,
           utcOffsetMinutes: 0, plannedSeconds: 60, countedSeconds: 60, outcome: "finished", taskId: "foreign", taskName: "from a foreign frame" };
         for (const message of [{ cmd: "record", period }, { cmd: "read", from: 0, to: now + 1 }, { cmd: "acknowledge" }, { cmd: "export" }])
           document.dispatchEvent(new CustomEvent("fokusari-bridge-request", { detail: JSON.stringify(
             { cmd: "invoke", callback: 53, error: 54, module: "History", message }) }));
         report.history = typeof window.fokusariHistory;
         report.sync = typeof window.fokusariSync;
         if (typeof Notification === "function") {
           report.permission = await Promise.resolve(Notification.requestPermission()).catch((error) => String(error));
           try { new Notification("from a foreign frame"); } catch {}
         }
         return report;`,
      );
      expect(report).toMatchObject({
        origin: "null",
        handler: "undefined",
        parent: "refused",
        history: "undefined",
        sync: "undefined",
      });
      expect(report.permission).not.toBe("granted");
    } finally {
      await driver.switchTo().defaultContent();
    }
    // What the frame sent went before a notification the page sends now: once that
    // one has arrived, anything of the frame's would have too.
    const notificationsBefore = app.notifications().length;
    await driver.executeScript(`new Notification("Fokusari", { body: "from the page" })`);
    await waitFor("the page's own notification", () => app.notifications().length > notificationsBefore);
    expect(app.notifications().filter((n) => `${n.summary} ${n.body}`.includes("foreign"))).toEqual([]);
    // Nor did its history calls reach the host: nothing recorded, no save dialog.
    const stored = await pageEval<{ tasks: { id: string }[] }>(
      driver,
      `return await fokusariHistory.call({ cmd: "read", from: Date.now() - 86400000, to: Date.now() + 1 });`,
    );
    expect(stored.tasks.map((task) => task.id)).not.toContain("foreign");
    expect(await windowsOf(app.pid, "^Export history$")).toEqual([]);
    expect(app.output().slice(before)).not.toContain("from a foreign frame");
    expect(await messageBoxes(app.pid)).toEqual([]);
    await driver.executeScript("document.getElementById('opaque').remove()");
    await expectHealthy();
  });
});
