// SPDX-License-Identifier: MIT
// Damaged local storage, as another program, an older build or a full disk may leave
// it: for each stored key, texts the page cannot read or can read only in part. The
// page must start and work, keep everything it can read, and keep every text it
// cannot read under "<key>.unreadable-backup" before writing over it.
import { By, Key, type WebDriver } from "selenium-webdriver";
import { describe, expect, it } from "vitest";

import {
  MANY_TASKS_JS,
  eventually,
  freshDataHome,
  launchApp,
  reloadPage,
  screenshot,
  useApp,
  waitFor,
} from "./harness";

// A stored text, or a page-side expression that builds one (for texts WebDriver's
// JSON cannot carry, such as unpaired surrogates, or that are too big to send).
type Seed = string | { js: string };

const task = (id: string, name: string, estimate = 1) => ({
  id,
  name,
  estimatedPomodoros: estimate,
  isCompleted: false,
  pomodoroCount: 0,
});
const A = task("a", "Alpha", 2);
const B = task("b", "Beta", 3);

const GOOD: Record<string, Seed> = {
  timers: '{"Pomodoro":30,"Short Break":5,"Long Break":15,"LongBreakInterval":4}',
  autoStartPomodoros: "false",
  autoStartBreaks: "true",
  tasks: JSON.stringify([A, B]),
  selectedTask: JSON.stringify(B),
};

const manyTasks = { js: MANY_TASKS_JS };
const longName = {
  js: `JSON.stringify([{ id: "a", name: "n".repeat(100000), estimatedPomodoros: 2, isCompleted: false, pomodoroCount: 0 }])`,
};
// Raw unpaired surrogates in the stored text, and escaped ones.
const loneRaw = {
  js: `JSON.stringify([{ id: "a", name: "x\\ud800y\\udc00", estimatedPomodoros: 2, isCompleted: false, pomodoroCount: 0 }]).replace(/\\\\ud800/, "\\ud800").replace(/\\\\udc00/, "\\udc00")`,
};
const loneEscaped = `[{"id":"a","name":"x\\ud800y\\udc00","estimatedPomodoros":2,"isCompleted":false,"pomodoroCount":0}]`;

interface Expectation {
  // The time shown once the page settled.
  time: string;
  // Ids of the tasks kept in the list (and written back).
  ids: string[];
  // Id of the current task after start.
  selected: string;
  // Keys whose text could not be read and must be kept under a backup key.
  backups: string[];
  autoStartBreaks: boolean;
}

const expectGood: Expectation = {
  time: "30:00",
  ids: ["a", "b"],
  selected: "b",
  backups: [],
  autoStartBreaks: true,
};

interface Case {
  what: string;
  damage: Record<string, Seed>;
  expect: Partial<Expectation>;
}

const unreadableTimers: Case["expect"] = { time: "25:00", backups: ["timers"] };
const cases: Case[] = [
  { what: "timers: not JSON", damage: { timers: "{Pomodoro: 50" }, expect: unreadableTimers },
  { what: "timers: an array", damage: { timers: "[30,5,15,4]" }, expect: unreadableTimers },
  { what: "timers: a number", damage: { timers: "30" }, expect: unreadableTimers },
  {
    what: "timers: text for a length",
    damage: {
      timers: '{"Pomodoro":"thirty","Short Break":5,"Long Break":15,"LongBreakInterval":4}',
    },
    expect: unreadableTimers,
  },
  {
    what: "timers: a huge length",
    damage: { timers: '{"Pomodoro":1e300,"Short Break":5,"Long Break":15,"LongBreakInterval":4}' },
    expect: unreadableTimers,
  },
  {
    what: "timers: a negative interval",
    damage: { timers: '{"Pomodoro":30,"Short Break":5,"Long Break":15,"LongBreakInterval":-4}' },
    expect: unreadableTimers,
  },
  {
    what: "timers: a megabyte of text",
    damage: { timers: { js: `"x".repeat(1 << 20)` } },
    expect: unreadableTimers,
  },
  {
    what: "autoStartPomodoros: quoted",
    damage: { autoStartPomodoros: '"true"' },
    expect: { backups: ["autoStartPomodoros"] },
  },
  {
    what: "autoStartPomodoros: not JSON",
    damage: { autoStartPomodoros: "yes" },
    expect: { backups: ["autoStartPomodoros"] },
  },
  {
    what: "autoStartBreaks: a number",
    damage: { autoStartBreaks: "1" },
    expect: { backups: ["autoStartBreaks"], autoStartBreaks: false },
  },
  {
    what: "autoStartBreaks: an object",
    damage: { autoStartBreaks: '{"on":true}' },
    expect: { backups: ["autoStartBreaks"], autoStartBreaks: false },
  },
  {
    what: "tasks: not JSON",
    damage: { tasks: '[{"id":"a"' },
    expect: { ids: [], selected: "", backups: ["tasks"] },
  },
  {
    what: "tasks: an object",
    damage: { tasks: JSON.stringify(A) },
    expect: { ids: [], selected: "", backups: ["tasks"] },
  },
  {
    what: "tasks: one task of wrong types among good ones",
    damage: {
      tasks: JSON.stringify([A, { ...B, id: 7, estimatedPomodoros: "3" }, task("c", "Gamma")]),
    },
    expect: { ids: ["a", "c"], selected: "", backups: ["tasks"] },
  },
  {
    what: "tasks: null members",
    damage: { tasks: '[null,1,"x",[]]' },
    expect: { ids: [], selected: "", backups: ["tasks"] },
  },
  {
    what: "tasks: a huge estimate",
    damage: {
      tasks: JSON.stringify([
        { ...A, estimatedPomodoros: 1e308 },
        { ...B, estimatedPomodoros: 1e308 },
      ]),
    },
    expect: {},
  },
  {
    what: "tasks: 10,000 tasks",
    damage: { tasks: manyTasks, selectedTask: JSON.stringify(task("t9999", "Task 9999", 20)) },
    expect: { ids: ["10000 tasks"], selected: "t9999" },
  },
  {
    what: "tasks: a name of 100,000 characters",
    damage: { tasks: longName, selectedTask: '{"id":"a"}' },
    expect: { ids: ["a"], selected: "a", backups: ["selectedTask"] },
  },
  {
    what: "tasks: raw unpaired surrogates",
    damage: { tasks: loneRaw },
    expect: { ids: ["a"], selected: "" },
  },
  {
    what: "tasks: escaped unpaired surrogates",
    damage: { tasks: loneEscaped },
    expect: { ids: ["a"], selected: "" },
  },
  {
    what: "selectedTask: not JSON",
    damage: { selectedTask: "{" },
    expect: { selected: "", backups: ["selectedTask"] },
  },
  {
    what: "selectedTask: an array",
    damage: { selectedTask: JSON.stringify([B]) },
    expect: { selected: "", backups: ["selectedTask"] },
  },
  {
    what: "selectedTask: a number for the id",
    damage: { selectedTask: JSON.stringify({ ...B, id: 2 }) },
    expect: { selected: "", backups: ["selectedTask"] },
  },
  {
    what: "selectedTask: an id not in the list",
    damage: { selectedTask: JSON.stringify(task("zz", "Gone")) },
    expect: { selected: "" },
  },
  {
    what: "selectedTask: only a readable id",
    damage: { selectedTask: '{"id":"a","name":7}' },
    expect: { selected: "a", backups: ["selectedTask"] },
  },
];

/** Empties storage, stores the texts, and starts the page again on them. */
async function restartWith(driver: WebDriver, seeds: Record<string, Seed>): Promise<void> {
  await driver.executeScript(
    `localStorage.clear();
     for (const [key, seed] of Object.entries(arguments[0]))
       localStorage.setItem(key, typeof seed === "string" ? seed : (0, eval)(seed.js));`,
    seeds,
  );
  await reloadPage(driver, 120_000);
  await waitFor(
    "the play button and the add button to take clicks",
    () =>
      driver.executeScript<boolean>(`
      return ['.play-button', '.tasks-panel__add'].every((selector) => {
        const button = document.querySelector(selector);
        if (!button) return false;
        button.scrollIntoView({ block: 'center' });
        const box = button.getBoundingClientRect();
        return button.contains(document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2));
      });`),
    { timeoutMs: 120_000 },
  );
}

interface Stored {
  timers: string | null;
  autoStartBreaks: string | null;
  ids: string[];
  selected: string | null;
  backups: Record<string, boolean>;
}

/** What storage holds now; backups are compared with their seeds in the page. */
const storedNow = (driver: WebDriver, seeds: Record<string, Seed>) =>
  driver.executeScript<Stored>(
    `const seeds = arguments[0];
     const backups = {};
     for (let i = 0; i < localStorage.length; i++) {
       const key = localStorage.key(i);
       if (!key.endsWith(".unreadable-backup")) continue;
       const original = key.slice(0, -".unreadable-backup".length);
       const seed = seeds[original];
       backups[original] = localStorage.getItem(key) === (typeof seed === "string" ? seed : (0, eval)(seed.js));
     }
     const tasks = JSON.parse(localStorage.getItem("tasks"));
     return {
       timers: localStorage.getItem("timers"),
       autoStartBreaks: localStorage.getItem("autoStartBreaks"),
       ids: tasks.length > 100 ? [tasks.length + " tasks"] : tasks.map((task) => task.id),
       selected: JSON.parse(localStorage.getItem("selectedTask")).id,
       backups,
     };`,
    seeds,
  );

const time = (driver: WebDriver) => driver.findElement(By.css('[role="timer"]')).getText();

describe("damaged stored data", () => {
  const app = useApp();

  it.each(cases)(
    "$what: starts, works, keeps what it can read and backs up the rest",
    async ({ damage, expect: partial }) => {
      const want = { ...expectGood, ...partial };
      const seeds = { ...GOOD, ...damage };
      const started = Date.now();
      await restartWith(app.driver, seeds);
      console.log(`${Date.now() - started} ms from reload to a page that takes clicks`);

      expect(await time(app.driver)).toBe(want.time);
      const stored = await waitFor(
        "the loaded values to be written back",
        async () => {
          const now = await storedNow(app.driver, seeds);
          return JSON.stringify(now.ids) === JSON.stringify(want.ids) && now;
        },
        { timeoutMs: 60_000 },
      );
      expect(JSON.parse(stored.timers!).Pomodoro).toBe(Number(want.time.slice(0, 2)));
      expect(stored.autoStartBreaks).toBe(String(want.autoStartBreaks));
      expect(stored.selected).toBe(want.selected);
      expect(stored.backups).toEqual(Object.fromEntries(want.backups.map((key) => [key, true])));
      const kept = want.ids[0] === "10000 tasks" ? 10_000 : want.ids.length;
      // A long list draws only the rows near the viewport (see the test after this table).
      const rows = await app.driver.executeScript<number>(
        "return document.querySelectorAll('.task-row').length",
      );
      if (kept > 100) expect(rows).toBeLessThan(100);
      else expect(rows).toBe(kept);

      // Play toggles.
      const play = app.driver.findElement(By.css(".play-button"));
      await play.click();
      await eventually(() => play.getAttribute("aria-label")).toBe("Pause timer");
      await play.click();
      await eventually(() => play.getAttribute("aria-label")).toBe("Start timer");

      // A task can be added, and is stored after what was kept.
      await app.driver.findElement(By.css(".tasks-panel__add")).click();
      await app.driver
        .findElement(By.css(".task-card--add .task-card__name"))
        .sendKeys("Added after damage", Key.ENTER);
      await waitFor("the new task to be stored", () =>
        app.driver.executeScript<boolean>(
          `
          const tasks = JSON.parse(localStorage.getItem("tasks"));
          return tasks.length === arguments[0] + 1 && tasks.at(-1).name === "Added after damage";`,
          kept,
        ),
      );
    },
    120_000,
  );

  it("10,000 stored tasks: takes a click at once, and every task stays reachable by scrolling, pointer and keyboard", async () => {
    const started = Date.now();
    await restartWith(app.driver, {
      ...GOOD,
      tasks: manyTasks,
      selectedTask: JSON.stringify(task("t9999", "Task 9999", 20)),
    });
    console.log(`${Date.now() - started} ms from reload to a page that takes clicks`);
    const play = app.driver.findElement(By.css(".play-button"));
    await play.click();
    await eventually(() => play.getAttribute("aria-label")).toBe("Pause timer");
    await waitFor("the timer to count", async () => (await time(app.driver)) !== "30:00");
    await play.click();

    /** The list as a screen reader gets it, and the names of the rows drawn. */
    const list = () =>
      app.driver.executeScript<{
        role: string;
        sizes: string[];
        positions: number[];
        names: string[];
        spacersHidden: boolean;
      }>(`
        const list = document.querySelector('.tasks-panel__list');
        const items = [...list.children].filter((child) => child.getAttribute('role') === 'listitem');
        return {
          role: list.getAttribute('role'),
          sizes: [...new Set(items.map((item) => item.getAttribute('aria-setsize')))],
          positions: items.map((item) => Number(item.getAttribute('aria-posinset'))),
          names: items.map((item) => item.querySelector('.task-row__name')?.textContent),
          spacersHidden: [...list.children].every((child) => child.getAttribute('role') === 'listitem' || child.getAttribute('aria-hidden') === 'true'),
        };`);
    const atStart = await list();
    expect(atStart).toMatchObject({ role: "list", sizes: ["10000"], spacersHidden: true });
    expect(atStart.positions.length).toBeLessThan(100);
    expect(atStart.positions.slice(0, 3)).toEqual([1, 2, 3]);
    expect(atStart.positions.at(-1)).toBe(10_000);
    expect(atStart.names.map((name, i) => name === `Task ${atStart.positions[i]! - 1}`).every(Boolean)).toBe(
      true,
    );
    // The current task is shown, and the summary counts every task: 10,000 estimates of 1 to 20.
    expect(await app.driver.findElement(By.css(".status-message")).getText()).toBe("Task 9999");
    expect(
      await app.driver.executeScript("return document.querySelector('.tasks-summary__total').textContent"),
    ).toBe(" 105000");

    // To the end with the keyboard, as a person would: End scrolls the page.
    await app.driver.executeScript("document.activeElement?.blur(); window.scrollTo(0, 0)");
    await app.driver.actions().sendKeys(Key.END).perform();
    const nextToLast = await waitFor("the rows at the end to be drawn", async () => {
      const [row] = await app.driver.findElements(
        By.xpath('//button[contains(@class,"task-row__name")][.="Task 9998"]'),
      );
      return row;
    });
    expect(
      await app.driver.executeScript(
        "return window.scrollY + window.innerHeight >= document.documentElement.scrollHeight - 1",
      ),
    ).toBe(true);
    // The last rows sit above the summary, in order, with no gap left by the spacers.
    const layout = await app.driver.executeScript<{ rows: number[]; summary: number }>(`
      const rows = [...document.querySelectorAll('.task-row')].slice(-3).map((row) => row.getBoundingClientRect());
      return { rows: rows.map((box, i) => i ? Math.round(box.top - rows[i - 1].bottom) : 0), summary: document.querySelector('.tasks-summary').getBoundingClientRect().top - rows[2].bottom };`);
    expect(layout.rows).toEqual([0, 8, 8]);
    expect(layout.summary).toBeGreaterThan(0);
    expect(layout.summary).toBeLessThan(100);

    // The pointer selects and ticks off tasks at the end of the list.
    await nextToLast.click();
    await waitFor(
      "Task 9998 to be current",
      async () => (await app.driver.findElement(By.css(".status-message")).getText()) === "Task 9998",
    );
    expect(
      await app.driver.executeScript(
        `return getComputedStyle(document.querySelector('.task-row--current')).borderLeftColor`,
      ),
    ).toBe("rgb(255, 0, 0)");
    await app.driver.findElement(By.css('[aria-label="Completed: Task 9999"]')).click();
    await waitFor("the tick to be stored", () =>
      app.driver
        .executeScript<boolean>(`return JSON.parse(localStorage.getItem("tasks"))[9999].isCompleted === false
        && JSON.parse(localStorage.getItem("selectedTask")).id === "t9998"`),
    );

    // Shift+Tab walks back row by row; Tab from the options button enters the list at
    // its first task even while the page shows its last.
    const focused = () =>
      app.driver.executeScript<string>(
        "const e = document.activeElement; return e.getAttribute('aria-label') ?? e.textContent",
      );
    const back = () => app.driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();
    // (WebKit's driver drops a Shift+Tab that comes first after a click or a focus by script.)
    await app.driver.executeScript(`document.querySelector('[aria-label="Edit Task 9998"]').focus()`);
    await app.driver.actions().sendKeys(Key.TAB).perform();
    await eventually(focused).toBe("Completed: Task 9999");
    await back();
    await eventually(focused).toBe("Edit Task 9998");
    await back();
    await eventually(focused).toBe("Task 9998");
    // Each step waits for the focus to move before the next.
    for (let i = 0; i < 29; i++) {
      const from = await focused();
      await back();
      await waitFor("Shift+Tab to move the focus", async () => (await focused()) !== from);
    }
    await eventually(focused).toBe("Edit Task 9988");
    await app.driver.executeScript(
      `document.querySelector('button[aria-label="Task options"]').focus({ preventScroll: true })`,
    );
    await app.driver.actions().sendKeys(Key.TAB).perform();
    await eventually(focused).toBe("Completed: Task 0");
    for (const next of ["Task 0", "Edit Task 0", "Completed: Task 1"]) {
      await app.driver.actions().sendKeys(Key.TAB).perform();
      await eventually(focused).toBe(next);
    }
    await screenshot("tasks-10000");
  }, 120_000);

  it("keeps unpaired surrogates in a task name across a restart of the program", async () => {
    const dataHome = freshDataHome();
    const first = await launchApp({ dataHome });
    const name = () =>
      first.driver.executeScript<string>("return JSON.parse(localStorage.getItem('tasks'))[0].name");
    try {
      await restartWith(first.driver, { ...GOOD, tasks: loneRaw });
      expect(
        await first.driver.executeScript(
          "return [...arguments[0]].map((c) => c.charCodeAt(0))",
          await name(),
        ),
      ).toEqual(
        // WebDriver's answer itself may not carry them: compare code units in the page.
        await first.driver.executeScript("return [...'x\\ud800y\\udc00'].map((c) => c.charCodeAt(0))"),
      );
    } finally {
      await first.close();
    }
    const second = await launchApp({ dataHome });
    try {
      expect(
        await second.driver.executeScript(
          "return JSON.parse(localStorage.getItem('tasks'))[0].name === 'x\\ud800y\\udc00'",
        ),
      ).toBe(true);
    } finally {
      await second.close();
    }
  });
});
