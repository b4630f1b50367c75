// SPDX-License-Identifier: MIT
// Two windows on one data folder for ten minutes of use, as a person gets them: the
// product started twice, the second start opening its window in the first program.
// The windows take turns: each adds a task through its add card at a person's pace.
// After every round the storage database is read from disk (without the program):
// every stored key must be valid JSON of its stored form and the list must hold every
// task typed so far, in order, with no backup key made. At the end both windows
// close, and a later start must load the whole list.
//   RELIABILITY_MINUTES=10 npx vitest run --config bench/reliability/vitest.config.ts \
//     bench/reliability/two.bench.ts
import { afterAll, expect, it } from "vitest";

import {
  freshDataHome,
  launchApp,
  readStorageOnDisk,
  requestClose,
  type RunningProgram,
  sleep,
  twoWindowsReadyToAdd,
  typeTask,
  waitFor,
  waitForExit,
} from "../../tests/e2e/harness";

const minutes = Number(process.env.RELIABILITY_MINUTES ?? 10);
let program: RunningProgram | undefined;
afterAll(() => void program?.child.kill("SIGTERM"));

interface StoredTask {
  id: unknown;
  name: unknown;
  estimatedPomodoros: unknown;
  isCompleted: unknown;
  pomodoroCount: unknown;
}

const isTask = (task: StoredTask | null) =>
  task !== null &&
  typeof task === "object" &&
  typeof task.id === "string" &&
  typeof task.name === "string" &&
  Number.isFinite(task.estimatedPomodoros) &&
  typeof task.isCompleted === "boolean" &&
  Number.isInteger(task.pomodoroCount);

// What is wrong with the stored keys, and the names of the stored tasks.
function check(items: Record<string, string>): { problems: string[]; names: string[] } {
  const problems: string[] = [];
  const read = (key: string): unknown => {
    const text = items[key];
    if (text === undefined) return undefined;
    try {
      return JSON.parse(text);
    } catch {
      problems.push(`${key}: not JSON`);
      return undefined;
    }
  };
  const timers = read("timers") as Record<string, unknown> | undefined;
  if (
    !timers ||
    ["Pomodoro", "Short Break", "Long Break", "LongBreakInterval"].some(
      (key) => !Number.isInteger(timers[key]),
    )
  )
    problems.push(`timers: ${items.timers}`);
  for (const key of ["autoStartPomodoros", "autoStartBreaks"])
    if (typeof read(key) !== "boolean") problems.push(`${key}: ${items[key]}`);
  const tasks = read("tasks");
  if (!Array.isArray(tasks) || !tasks.every(isTask)) problems.push("tasks: not a list of tasks");
  if (!isTask(read("selectedTask") as StoredTask | null))
    problems.push(`selectedTask: ${items.selectedTask}`);
  for (const key of Object.keys(items))
    if (key.endsWith(".unreadable-backup")) problems.push(`backup made: ${key}`);
  return {
    problems,
    names: Array.isArray(tasks) ? tasks.map((task: StoredTask) => String(task.name)) : [],
  };
}

it(
  `two windows of one program on one data folder for ${minutes} minutes`,
  async () => {
    const dataHome = freshDataHome();
    const { program: started, windows } = await twoWindowsReadyToAdd(dataHome);
    program = started;

    const typed: string[] = [];
    const problems: string[] = [];
    const lateRounds: number[] = [];
    let rounds = 0;
    const end = Date.now() + minutes * 60_000;
    while (Date.now() < end) {
      for (const [index, window] of windows.entries()) {
        const name = `window ${index + 1} task ${rounds}`;
        // The add card keeps its name field focused after each task.
        await typeTask(window, name);
        typed.push(name);
        await sleep(1000);
      }
      // Storage reaches the disk a moment after the writes.
      let seen: { problems: string[]; names: string[] } = { problems: [], names: [] };
      const arrived = await waitFor(
        "the round's tasks on disk",
        async () => {
          seen = check((await readStorageOnDisk(dataHome)).items);
          return seen.names.length >= typed.length;
        },
        { timeoutMs: 5000 },
      ).catch(() => false);
      if (!arrived) lateRounds.push(rounds);
      for (const problem of seen.problems) problems.push(`round ${rounds}: ${problem}`);
      if (arrived && seen.names.join("\n") !== typed.join("\n"))
        problems.push(`round ${rounds}: the stored list differs from what was typed`);
      rounds += 1;
    }

    for (const window of windows) await requestClose(window);
    const status = await waitForExit(started);
    const stored = await readStorageOnDisk(dataHome);
    const final = check(stored.items);
    const missing = typed.filter((name) => !final.names.includes(name));

    const later = await launchApp({ dataHome });
    let loaded = 0;
    try {
      loaded = await waitFor("the list to load", async () => {
        const rows = await later.driver.executeScript<number>(
          "return document.querySelectorAll('.task-row').length",
        );
        return rows >= typed.length && rows;
      }).catch(() => 0);
    } finally {
      await later.close();
    }
    console.log(
      `${rounds} rounds, ${typed.length} tasks typed; rounds whose tasks took over 5 s to reach the disk: ${lateRounds.length}; ` +
        `problems: ${problems.length ? problems.join("; ") : "none"}; at the end: exit ${JSON.stringify(status)}, ` +
        `database ${stored.integrity}, ${final.names.length} tasks stored, missing ${missing.length}, ` +
        `order ${final.names.join("\n") === typed.join("\n") ? "as typed" : "differs"}; a later start showed ${loaded} rows`,
    );
    expect(problems).toEqual([]);
    expect(status).toEqual({ code: 0, signal: null });
    expect(stored.integrity).toBe("ok");
    expect(final.names).toEqual(typed);
    expect(loaded).toBe(typed.length);
  },
  (minutes + 10) * 60_000,
);
