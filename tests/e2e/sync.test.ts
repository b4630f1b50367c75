// SPDX-License-Identifier: MIT
// The task list sync as two people at two machines see it: two programs with separate
// data folders, connected from Preferences to one list on Radicale, the password in the
// desktop's secret store. Edits on one arrive on the other after "Sync now"; with the
// server stopped, edits wait and arrive once it is back.
import { By, Key, type WebDriver } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import {
  type CalDavServer,
  type LaunchedApp,
  eventually,
  launchApp,
  openFromCornerMenu,
  reloadPage,
  startHostileDavServer,
  startRadicale,
  startSecretService,
  waitFor,
} from "./harness";
import { PASSWORD, byId, closePreferences, connect, syncNow } from "./sync-steps";

const button = (driver: WebDriver, label: string) =>
  driver.findElement(By.xpath(`//button[normalize-space(.)="${label}"]`));
const rowOf = (driver: WebDriver, name: string) =>
  driver.findElement(
    By.xpath(
      `//div[contains(concat(" ", @class, " "), " task-row ")][.//button[contains(@class,"task-row__name")][.="${name}"]]`,
    ),
  );
const rows = (driver: WebDriver) =>
  driver.executeScript<{ name: string; count: string; done: boolean }[]>(`
    return [...document.querySelectorAll('.task-row')].map((row) => ({
      name: row.querySelector('.task-row__name').textContent,
      count: row.querySelector('.task-row__count').textContent,
      done: row.querySelector('.task-row__toggle').getAttribute('aria-checked') === 'true',
    }));`);
const listHref = (driver: WebDriver) =>
  driver.executeScript<string>(`return JSON.parse(localStorage.getItem("fokusari.sync.account")).list.href`);
/** Changes a task through its edit card, as a person does. */
async function editTask(driver: WebDriver, name: string, change: { name?: string; estimate?: string }) {
  await rowOf(driver, name).findElement(By.css(".task-row__edit")).click();
  const fields = [
    [".task-card--edit .task-card__name", change.name],
    [".task-card--edit .est-field__input", change.estimate],
  ] as const;
  for (const [selector, text] of fields) {
    if (text === undefined) continue;
    const field = await waitFor("the edit card", () => driver.findElement(By.css(selector)));
    await field.sendKeys(Key.END);
    for (const _ of (await field.getAttribute("value")) ?? "") await field.sendKeys(Key.BACK_SPACE);
    await field.sendKeys(text);
  }
  await button(driver, "Save").click();
  await eventually(async () => (await driver.findElements(By.css(".task-card--edit"))).length).toBe(0);
}

async function addTask(driver: WebDriver, name: string): Promise<void> {
  await driver.findElement(By.css(".tasks-panel__add")).click();
  await driver.findElement(By.css(".task-card--add .task-card__name")).sendKeys(name, Key.ENTER);
  await eventually(async () => (await rows(driver)).some((row) => row.name === name)).toBe(true);
  // Clicking a name closes the add card, as a person leaves it.
  await driver.findElement(By.xpath(`//button[contains(@class,"task-row__name")][.="${name}"]`)).click();
  await eventually(async () => (await driver.findElements(By.css(".task-card--add"))).length).toBe(0);
}

describe("task list sync", () => {
  let server: CalDavServer;
  let one: LaunchedApp;
  let two: LaunchedApp;

  beforeAll(async () => {
    await startSecretService();
    server = await startRadicale(PASSWORD);
    one = await launchApp();
    two = await launchApp();
  }, 180_000);
  afterAll(async () => {
    await one?.close();
    await two?.close();
    await server?.stop();
  });

  it("connects both machines to one list, the password kept only in the secret store", async () => {
    await connect(one.driver, server, "A new list named “Fokusari”");
    await connect(two.driver, server, "Fokusari");
    for (const app of [one, two]) {
      const stored = await app.driver.executeScript<string>(
        `return Object.keys(localStorage).map((key) => localStorage.getItem(key)).join("\\n")`,
      );
      expect(stored).not.toContain(PASSWORD);
    }
  });

  it("carries a task added, renamed, re-estimated, completed and deleted on one to the other", async () => {
    const a = one.driver;
    const b = two.driver;
    await addTask(a, "Write report");
    await addTask(a, "Review");
    await syncNow(a);
    await syncNow(b);
    expect(await rows(b)).toEqual([
      { name: "Write report", count: "0/1", done: false },
      { name: "Review", count: "0/1", done: false },
    ]);

    await rowOf(a, "Write report").findElement(By.css(".task-row__edit")).click();
    const name = await waitFor("the edit card", () =>
      a.findElement(By.css(".task-card--edit .task-card__name")),
    );
    await name.sendKeys(" for Monday");
    const estimate = await a.findElement(By.css(".task-card--edit .est-field__input"));
    await estimate.sendKeys(Key.END);
    for (const _ of (await estimate.getAttribute("value")) ?? "") await estimate.sendKeys(Key.BACK_SPACE);
    await estimate.sendKeys("3");
    await button(a, "Save").click();
    await eventually(async () => (await a.findElements(By.css(".task-card--edit"))).length).toBe(0);
    await rowOf(a, "Review").findElement(By.css(".task-row__toggle")).click();
    const edited = [
      { name: "Write report for Monday", count: "0/3", done: false },
      { name: "Review", count: "0/1", done: true },
    ];
    await eventually(() => rows(a)).toEqual(edited);
    await syncNow(a);
    await syncNow(b);
    expect(await rows(b)).toEqual(edited);

    await rowOf(a, "Review").findElement(By.css(".task-row__edit")).click();
    await (await waitFor("the edit card's Delete", () => button(a, "Delete"))).click();
    await eventually(() => rows(a)).toHaveLength(1);
    await syncNow(a);
    await syncNow(b);
    expect(await rows(b)).toEqual([{ name: "Write report for Monday", count: "0/3", done: false }]);
  });

  it("credits a pomodoro finished on one to the same task on the other", async () => {
    const a = one.driver;
    // One-minute periods, so that a focus period ends within the test.
    await a.executeScript(
      `localStorage.setItem("timers", JSON.stringify({ Pomodoro: 1, "Short Break": 1, "Long Break": 1, LongBreakInterval: 4 }))`,
    );
    await reloadPage(a);
    await a
      .findElement(By.xpath(`//button[contains(@class,"task-row__name")][.="Write report for Monday"]`))
      .click();
    await a.findElement(By.css(".play-button")).click();
    await eventually(async () => (await rows(a))[0]?.count, 120_000).toBe("1/3");
    await syncNow(a);
    await syncNow(two.driver);
    expect(await rows(two.driver)).toEqual([{ name: "Write report for Monday", count: "1/3", done: false }]);
  }, 180_000);

  it("keeps edits made while the server is down and sends them once it is back", async () => {
    const a = one.driver;
    await server.stop();
    await addTask(a, "Written offline");
    await openFromCornerMenu(a, "Preferences");
    await (await waitFor("Sync now", () => byId(a, "syncNow"))).click();
    const problem = await waitFor("the problem in words", () => byId(a, "syncProblem"), {
      timeoutMs: 60_000,
    });
    expect(await problem.getText()).not.toBe("");
    await closePreferences(a);
    expect((await rows(a)).map((row) => row.name)).toEqual(["Write report for Monday", "Written offline"]);

    await server.start();
    await syncNow(a);
    await syncNow(two.driver);
    expect((await rows(two.driver)).map((row) => row.name)).toEqual([
      "Write report for Monday",
      "Written offline",
    ]);
  });

  it("keeps edits of different fields from both machines, and of one field the later", async () => {
    const a = one.driver;
    const b = two.driver;
    await rowOf(a, "Written offline").findElement(By.css(".task-row__toggle")).click();
    await editTask(b, "Written offline", { estimate: "2" });
    await syncNow(a);
    await syncNow(b);
    await syncNow(a);
    const merged = { name: "Written offline", count: "0/2", done: true };
    expect((await rows(a))[1]).toEqual(merged);
    expect((await rows(b))[1]).toEqual(merged);

    // Change times are kept to the second: the second edit is made in a later one.
    await editTask(a, "Written offline", { name: "Named first" });
    const first = await a.executeScript<number>("return Math.floor(Date.now() / 1000)");
    await waitFor(
      "the next second",
      async () => (await b.executeScript<number>("return Math.floor(Date.now() / 1000)")) > first,
    );
    await editTask(b, "Written offline", { name: "Named later" });
    await syncNow(a);
    await syncNow(b);
    await syncNow(a);
    for (const driver of [a, b]) expect((await rows(driver))[1]).toEqual({ ...merged, name: "Named later" });
  });

  it("shows a task another app wrote, and keeps everything of it this program does not use", async () => {
    const a = one.driver;
    const b = two.driver;
    const auth = { Authorization: `Basic ${Buffer.from(`alice:${PASSWORD}`).toString("base64")}` };
    const resource = new URL(`${await listHref(a)}other-app-7f3c.ics`, server.url).href;
    const written = [
      "BEGIN:VCALENDAR",
      "VERSION:2.0",
      "PRODID:-//Another App//EN",
      "BEGIN:VTODO",
      "UID:other-app-7f3c@example.org",
      "DTSTAMP:20261201T090000Z",
      "DTSTART:20261201T090000Z",
      "DUE:20261231T170000Z",
      "SUMMARY:Lire «Le Petit Prince» – 読書",
      "DESCRIPTION:Chapters 1 to 5\\, with notes",
      "RRULE:FREQ=WEEKLY;BYDAY=MO",
      "X-OTHER-APP-COLOUR:teal",
      "BEGIN:VALARM",
      "ACTION:DISPLAY",
      "DESCRIPTION:Read",
      "TRIGGER:-PT15M",
      "END:VALARM",
      "END:VTODO",
      "END:VCALENDAR",
      "",
    ].join("\r\n");
    const put = await fetch(resource, {
      method: "PUT",
      headers: { ...auth, "Content-Type": "text/calendar; charset=utf-8", "If-None-Match": "*" },
      body: written,
    });
    expect(put.status).toBe(201);

    await syncNow(a);
    const foreign = "Lire «Le Petit Prince» – 読書";
    expect(await rows(a)).toContainEqual({ name: foreign, count: "0/1", done: false });
    await editTask(a, foreign, { estimate: "4" });
    await syncNow(a);
    await syncNow(b);
    expect(await rows(b)).toContainEqual({ name: foreign, count: "0/4", done: false });

    // Unfolded, as a reader of the format sees it.
    const stored = (await (await fetch(resource, { headers: auth })).text()).replace(/\r\n[ \t]/g, "");
    for (const line of [
      "UID:other-app-7f3c@example.org",
      `SUMMARY:${foreign}`,
      "DESCRIPTION:Chapters 1 to 5\\, with notes",
      "DUE:20261231T170000Z",
      "RRULE:FREQ=WEEKLY;BYDAY=MO",
      "X-OTHER-APP-COLOUR:teal",
      "TRIGGER:-PT15M",
      "X-FOKUSARI-ESTIMATE:4",
    ])
      expect(stored.split("\r\n")).toContain(line);
    expect(stored).toContain("BEGIN:VALARM");
  });

  it("tells in words why a server that answers badly cannot be used, and leaves the tasks alone", async () => {
    const b = two.driver;
    const hostile = await startHostileDavServer();
    try {
      await openFromCornerMenu(b, "Preferences");
      const [stopSyncing] = await b.findElements(By.id("syncStop"));
      await stopSyncing?.click();
      const before = await rows(b);
      const replace = async (id: string, text: string) => {
        const field = await waitFor(`the field ${id}`, () => byId(b, id));
        await field.sendKeys(Key.END);
        for (const _ of (await field.getAttribute("value")) ?? "") await field.sendKeys(Key.BACK_SPACE);
        await field.sendKeys(text);
      };
      // The endless slow answer takes the transport's whole deadline; the C++ transport
      // test covers it.
      const kinds = ["malformed", "huge", "redirect", "unauthorized", "forbidden", "error", "wrongtype"];
      const problems: Record<string, string> = {};
      for (const kind of kinds) {
        await replace("syncServer", `${hostile.url}${kind}/`);
        await replace("syncUser", "alice");
        await replace("syncPassword", PASSWORD);
        await byId(b, "syncConnect").click();
        problems[kind] = await waitFor(
          `the problem with the ${kind} server`,
          async () => {
            const [problem] = await b.findElements(By.id("syncProblem"));
            const idle = (await byId(b, "syncConnect").getAttribute("disabled")) === null;
            return idle && problem ? problem.getText() : undefined;
          },
          { timeoutMs: 60_000 },
        );
        expect(await b.findElements(By.id("syncList"))).toHaveLength(0);
      }
      // Each answer is told apart, so the user knows what to fix.
      expect(new Set(Object.values(problems)).size).toBe(kinds.length);
      for (const kind of kinds) {
        expect(problems[kind], kind).toMatch(/\w{3}/);
        expect(problems[kind], kind).not.toContain(PASSWORD);
      }
      await closePreferences(b);
      expect(await rows(b)).toEqual(before);
    } finally {
      await hostile.stop();
    }
  }, 180_000);
});
