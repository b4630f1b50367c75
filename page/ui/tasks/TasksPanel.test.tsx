// @vitest-environment happy-dom
import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { Task } from "../../tasks/task-types";
import { mountApp } from "../test-mount";
import { OVERSCAN_PX, ROW_ESTIMATE_PX as ROW, WINDOW_FROM } from "./row-window";
import { MENU_CLOSE_MS } from "./TaskOptionsMenu";
import { TasksPanel } from "./TasksPanel";

async function mount(options: { now?: number; tasks?: Task[]; selected?: Task } = {}) {
  const storage: Record<string, string> = {};
  if (options.tasks) storage.tasks = JSON.stringify(options.tasks);
  if (options.selected) storage.selectedTask = JSON.stringify(options.selected);
  return mountApp(<TasksPanel />, { now: options.now, storage });
}

function task(id: string, name: string, estimatedPomodoros = 1, more: Partial<Task> = {}): Task {
  return { id, name, estimatedPomodoros, isCompleted: false, pomodoroCount: 0, ...more };
}

const $ = <T extends Element = HTMLElement>(selector: string) => {
  const found = document.querySelector<T>(selector);
  if (!found) throw new Error(`nothing matches ${selector}`);
  return found as unknown as T;
};
const $$ = (selector: string) => Array.from(document.querySelectorAll<HTMLElement>(selector));
const byText = (selector: string, text: string) => {
  const found = $$(selector).find((el) => el.textContent?.trim() === text);
  if (!found) throw new Error(`no ${selector} with text ${text}`);
  return found;
};

/** The text a screen reader reads: what is hidden from it left out. */
function spoken(node: Node): string {
  if (node instanceof Element && node.getAttribute("aria-hidden") === "true") return "";
  if (node instanceof Element && node.getAttribute("role") === "text")
    return node.getAttribute("aria-label") ?? "";
  if (node.nodeType === Node.TEXT_NODE) return node.textContent ?? "";
  return [...node.childNodes].map(spoken).join("");
}

/** The text the eye sees, which is also what a selection copies. */
function shown(node: Node): string {
  if (node.nodeType === Node.TEXT_NODE) return node.textContent ?? "";
  return [...node.childNodes].map(shown).join("");
}

async function click(el: Element) {
  await act(() => {
    (el as HTMLElement).click();
  });
}

async function typeInto(input: HTMLInputElement, text: string) {
  await act(() => {
    input.focus();
    input.value = text;
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

async function key(el: Element, keyName: string, init: KeyboardEventInit = {}) {
  let event!: KeyboardEvent;
  await act(() => {
    event = new KeyboardEvent("keydown", {
      key: keyName,
      bubbles: true,
      cancelable: true,
      ...init,
    });
    el.dispatchEvent(event);
  });
  return event;
}

async function press(el: Element, type: "pointerdown" | "pointerup") {
  await act(() => {
    el.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, button: 0, isPrimary: true }));
  });
}

async function blur(el: HTMLElement) {
  await act(() => el.blur());
}

const nameInput = () => $<HTMLInputElement>(".task-card__name");
const estimateInput = () => $<HTMLInputElement>(".est-field__input");
const rowNames = () => $$(".task-row__name").map((el) => el.textContent);

describe("TasksPanel", () => {
  it("shows the empty state until the add card opens, and again after Cancel", async () => {
    const { app } = await mount();
    expect($('[role="alert"]').textContent).toBe("Tasks will be shown here");
    expect(document.querySelector(".tasks-summary")).toBeNull();

    await click($(".tasks-panel__add"));
    expect(app.tasks.get().isCardOpen).toBe(true);
    expect(document.querySelector('[role="alert"]')).toBeNull();
    expect(document.activeElement).toBe(nameInput());

    await click(byText(".task-card__button", "Cancel"));
    expect(app.tasks.get().isCardOpen).toBe(false);
    expect(document.querySelector('[role="alert"]')).not.toBeNull();
  });

  it("adds tasks by Enter and by Save, keeping the card open for the next one", async () => {
    const { app } = await mount();
    await click($(".tasks-panel__add"));

    await typeInto(nameInput(), "  Write report ");
    await key(nameInput(), "Enter");
    expect(nameInput().value).toBe("");
    expect(document.activeElement).toBe(nameInput());

    await typeInto(estimateInput(), "3");
    await typeInto(nameInput(), "Review");
    await click(byText(".task-card__button", "Save"));

    const { tasks, selectedTask, isCardOpen } = app.tasks.get();
    expect(tasks.map((t) => [t.name, t.estimatedPomodoros, t.isCompleted, t.pomodoroCount])).toEqual([
      ["  Write report ", 1, false, 0],
      ["Review", 3, false, 0],
    ]);
    expect(tasks[0]!.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(tasks[0]!.id).not.toBe(tasks[1]!.id);
    expect(selectedTask.id).toBe(tasks[0]!.id);
    expect(isCardOpen).toBe(true);
    // The estimate stays as it was for the next task.
    expect(estimateInput().value).toBe("3");
    expect(rowNames()).toEqual(["  Write report ", "Review"]);
  });

  it("refuses a blank name, keeping the text and the focus", async () => {
    const { app } = await mount();
    await click($(".tasks-panel__add"));
    await typeInto(nameInput(), "   ");
    await click(byText(".task-card__button", "Save"));
    expect(app.tasks.get().tasks).toEqual([]);
    expect(nameInput().value).toBe("   ");
    expect(document.activeElement).toBe(nameInput());
  });

  it("closes the add card on a press that starts and ends outside it, not on one that ends there", async () => {
    const { app } = await mount({ tasks: [task("a", "Alpha")] });
    await click($(".tasks-panel__add"));
    await typeInto(nameInput(), "draft");

    // Started inside (selecting text, say) and released outside: stays open.
    await press(nameInput(), "pointerdown");
    await press(document.body, "pointerup");
    expect(app.tasks.get().isCardOpen).toBe(true);

    await press(document.body, "pointerdown");
    await press(document.body, "pointerup");
    expect(app.tasks.get().isCardOpen).toBe(false);
    expect(document.querySelector(".task-card")).toBeNull();
  });

  it("gives a new empty card when 'Add Task' is clicked while the card holds text", async () => {
    const { app } = await mount();
    await click($(".tasks-panel__add"));
    await typeInto(nameInput(), "half typed");
    await typeInto(estimateInput(), "4");

    const add = $(".tasks-panel__add");
    await press(add, "pointerdown");
    await press(add, "pointerup");
    await click(add);

    expect(app.tasks.get().isCardOpen).toBe(true);
    expect(nameInput().value).toBe("");
    expect(estimateInput().value).toBe("1");
  });

  it("closes the add card and selects the task whose name was clicked", async () => {
    const { app } = await mount({
      tasks: [task("a", "Alpha"), task("b", "Beta")],
      selected: task("a", "Alpha"),
    });
    await click($(".tasks-panel__add"));
    await typeInto(nameInput(), "draft");

    const beta = byText(".task-row__name", "Beta");
    await press(beta, "pointerdown");
    await press(beta, "pointerup");
    await click(beta);

    expect(app.tasks.get().isCardOpen).toBe(false);
    expect(app.tasks.get().selectedTask.id).toBe("b");
  });

  it("cancels either card on Escape, from any of its fields, as its Cancel does", async () => {
    const { app } = await mount({ tasks: [task("a", "Alpha", 2)] });
    await click($(".tasks-panel__add"));
    await typeInto(nameInput(), "draft");
    await key(estimateInput(), "Escape");
    expect(app.tasks.get().isCardOpen).toBe(false);
    expect(document.activeElement).toBe($(".tasks-panel__add"));

    await click($(".task-row__edit"));
    await typeInto($<HTMLInputElement>(".task-card__name--edit"), "Renamed");
    await key($(".task-card__name--edit"), "Escape");
    expect(document.querySelector(".task-card--edit")).toBeNull();
    expect(app.tasks.get().tasks[0]!.name).toBe("Alpha");
    expect(document.activeElement).toBe($(".task-row__edit"));

    // An Escape taken by an input method's composition is not the card's.
    await click($(".tasks-panel__add"));
    await key(nameInput(), "Escape", { isComposing: true });
    expect(app.tasks.get().isCardOpen).toBe(true);
  });

  it("refuses a name longer than the history keeps, in both cards, saying why", async () => {
    const { app } = await mount({ tasks: [task("a", "Alpha", 2)] });
    const message = () => document.querySelector(".task-card__message");
    await click($(".tasks-panel__add"));
    // 8,193 two-byte characters: 16,386 bytes, one character over.
    await typeInto(nameInput(), "é".repeat(8193));
    expect(message()?.textContent).toBe(
      "This name is too long to keep: 16,386 bytes of text, and names are limited to 16,384.",
    );
    expect(nameInput().getAttribute("aria-describedby")).toBe(message()!.id);
    await key(nameInput(), "Enter");
    expect(app.tasks.get().tasks).toHaveLength(1);
    expect(nameInput().value).toHaveLength(8193);
    expect(document.activeElement).toBe(nameInput());
    await typeInto(nameInput(), "é".repeat(8192));
    expect(message()).toBeNull();
    await key(nameInput(), "Enter");
    expect(app.tasks.get().tasks).toHaveLength(2);
    await click(byText(".task-card__button", "Cancel"));

    await click($(".task-row__edit"));
    const editName = $<HTMLInputElement>(".task-card__name--edit");
    await typeInto(editName, "x".repeat(16385));
    await click(byText(".task-card__button", "Save"));
    expect(app.tasks.get().tasks[0]!.name).toBe("Alpha");
    expect(document.activeElement).toBe(editName);
    expect(message()).not.toBeNull();
  });

  it("keeps what is typed in an open card while the timer ticks", async () => {
    const { app, ports } = await mount({ tasks: [task("a", "Alpha", 2)] });
    await click($(".tasks-panel__add"));
    await typeInto(nameInput(), "keep me");
    await typeInto(estimateInput(), "7");
    await click($(".task-row__edit"));
    const editName = $<HTMLInputElement>(".task-card__name--edit");
    await typeInto(editName, "Alpha renamed");

    await act(() => app.counter.toggleRun());
    for (let second = 0; second < 3; second++) await act(() => ports.clock.advance(1000));
    expect(app.counter.get().formattedTime).toBe("24:57");

    const [editCard, addCard] = [$(".task-card--edit"), $(".task-card--add")];
    expect(editCard.querySelector<HTMLInputElement>(".task-card__name")!.value).toBe("Alpha renamed");
    expect(addCard.querySelector<HTMLInputElement>(".task-card__name")!.value).toBe("keep me");
    expect(addCard.querySelector<HTMLInputElement>(".est-field__input")!.value).toBe("7");
  });
});

describe("TaskRow", () => {
  const twoTasks = () =>
    mount({
      tasks: [task("a", "Alpha", 2), task("b", "Beta", 1)],
      selected: task("a", "Alpha", 2),
    });

  it("ticks a task off and back, keeping the current task current", async () => {
    const { app } = await twoTasks();
    const toggle = $$(".task-row__toggle")[0]!;
    await click(toggle);
    expect(app.tasks.get().tasks[0]).toMatchObject({ id: "a", isCompleted: true });
    expect(app.tasks.get().selectedTask.id).toBe("a");
    expect($$(".task-row__toggle")[0]!.getAttribute("aria-checked")).toBe("true");
    expect($$(".task-row__name")[0]!.classList).toContain("task-row__name--completed");

    await click($$(".task-row__toggle")[0]!);
    expect(app.tasks.get().tasks[0]!.isCompleted).toBe(false);
  });

  it("selects by name or spacer, and never re-selects the current task", async () => {
    const { app } = await twoTasks();
    const select = vi.spyOn(app.tasks, "onSelectTask");

    await click(byText(".task-row__name", "Alpha"));
    await click($$(".task-row__spacer")[0]!);
    expect(select).not.toHaveBeenCalled();

    await click($$(".task-row__spacer")[1]!);
    expect(select).toHaveBeenCalledWith("b");
    expect(app.tasks.get().selectedTask.id).toBe("b");
    expect($$(".task-row")[1]!.classList).toContain("task-row--current");
    expect($$(".task-row")[0]!.classList).not.toContain("task-row--current");

    // The count and the card's padding do nothing.
    await click($$(".task-row__count")[0]!);
    await click($$(".task-row")[0]!);
    expect(app.tasks.get().selectedTask.id).toBe("b");
  });

  it("names each row by its task, whether it is current and its count, in words", async () => {
    const { app } = await mount({
      tasks: [
        task("a", "Alpha", 2, { pomodoroCount: 1 }),
        task("b", "Beta", 1, { isCompleted: true }),
        task("c", "", 3),
      ],
      selected: task("a", "Alpha", 2),
    });
    const rows = () => $$('[role="listitem"]');
    expect(rows().map((row) => row.getAttribute("aria-label"))).toEqual([
      "Alpha, current task, 1 of 2 pomodoros",
      "Beta, completed, 0 of 1 pomodoro",
      "unnamed task, 0 of 3 pomodoros",
    ]);
    expect(rows().map((row) => row.getAttribute("aria-current"))).toEqual(["true", null, null]);
    // The count reads as words and still shows as digits and a slash.
    const count = $$(".task-row__count")[0]!;
    expect(spoken(count.parentElement!)).toBe("1 of 2 pomodoros");
    expect(shown(count)).toBe("1/2");

    await click($$(".task-row__spacer")[1]!);
    expect(rows()[0]!.getAttribute("aria-label")).toBe("Alpha, 1 of 2 pomodoros");
    expect(rows()[1]!.getAttribute("aria-label")).toBe("Beta, current task, completed, 0 of 1 pomodoro");
    expect(rows().map((row) => row.getAttribute("aria-current"))).toEqual([null, "true", null]);
    expect(app.tasks.get().selectedTask.id).toBe("b");
  });

  it("edits a task in place: Save keeps completion and credits, Cancel drops the changes", async () => {
    const { app } = await mount({
      tasks: [task("a", "Alpha", 2, { isCompleted: true, pomodoroCount: 3 }), task("b", "Beta")],
      selected: task("a", "Alpha", 2, { isCompleted: true, pomodoroCount: 3 }),
    });
    await click($$(".task-row__edit")[0]!);
    const edit = $<HTMLInputElement>(".task-card__name--edit");
    expect(document.activeElement).toBe(edit);
    expect(edit.value).toBe("Alpha");
    expect(estimateInput().value).toBe("2");

    await typeInto(edit, " Alpha 2 ");
    await typeInto(estimateInput(), "5");
    await click(byText(".task-card__button", "Save"));
    expect(app.tasks.get().tasks[0]).toEqual(
      task("a", " Alpha 2 ", 5, { isCompleted: true, pomodoroCount: 3 }),
    );
    expect(app.tasks.get().selectedTask.name).toBe(" Alpha 2 ");
    expect(document.querySelector(".task-card")).toBeNull();
    expect(document.activeElement).toBe($$(".task-row__edit")[0]);

    await click($$(".task-row__edit")[1]!);
    await typeInto($<HTMLInputElement>(".task-card__name--edit"), "changed");
    await click(byText(".task-card__button", "Cancel"));
    expect(app.tasks.get().tasks[1]!.name).toBe("Beta");
    expect(rowNames()).toEqual([" Alpha 2 ", "Beta"]);
  });

  it("saves an empty name from the edit card and deletes without asking", async () => {
    const { app } = await twoTasks();
    await click($$(".task-row__edit")[1]!);
    await typeInto($<HTMLInputElement>(".task-card__name--edit"), "");
    await click(byText(".task-card__button", "Save"));
    expect(app.tasks.get().tasks[1]!.name).toBe("");

    await click($$(".task-row__edit")[0]!);
    await click(byText(".task-card__button", "Delete"));
    expect(app.tasks.get().tasks.map((t) => t.id)).toEqual(["b"]);
    expect(app.tasks.get().selectedTask.id).toBe("");
  });
});

describe("estimate in the cards", () => {
  async function addWithEstimate(typed: string) {
    const { app } = await mount();
    await click($(".tasks-panel__add"));
    await typeInto(nameInput(), "Task");
    await typeInto(estimateInput(), typed);
    await click(byText(".task-card__button", "Save"));
    return {
      app,
      shown: estimateInput().value,
      saved: app.tasks.get().tasks[0]?.estimatedPomodoros,
    };
  }

  it.each([
    ["25", 20, "20"],
    ["0", 1, "1"],
    ["1.5", 1, "1.5"],
    ["1e1", 10, "10"],
    // An emptied field saves the card's starting estimate rather than no number.
    ["", 1, ""],
    ["e", 1, ""],
    ["-", 1, "1"],
  ])("typed %j: the add card saves %d and the field shows %j", async (typed, saved, shown) => {
    expect(await addWithEstimate(typed)).toMatchObject({ saved, shown });
  });

  it("keeps the task's estimate when the edit card's field was emptied", async () => {
    const { app } = await mount({ tasks: [task("a", "Alpha", 6)] });
    await click($(".task-row__edit"));
    await typeInto(estimateInput(), "");
    await click(byText(".task-card__button", "Save"));
    expect(app.tasks.get().tasks[0]!.estimatedPomodoros).toBe(6);
    expect(app.tasks.get().totalPomodoros).toBe(6);
  });
});

describe("EstPomodorosField", () => {
  async function openField() {
    const ctx = await mount();
    await click($(".tasks-panel__add"));
    estimateInput().focus();
    return ctx;
  }

  it("steps with the arrows, Shift and Home/End, within 1..20", async () => {
    await openField();
    const input = estimateInput();
    const steps: [string, KeyboardEventInit, string][] = [
      ["ArrowUp", {}, "2"],
      ["ArrowUp", { shiftKey: true }, "12"],
      ["ArrowUp", { shiftKey: true }, "20"],
      ["ArrowUp", {}, "20"],
      ["ArrowDown", {}, "19"],
      ["Home", {}, "1"],
      ["ArrowDown", {}, "1"],
      ["End", {}, "20"],
      ["ArrowDown", { shiftKey: true }, "10"],
    ];
    for (const [name, init, expected] of steps) {
      const event = await key(input, name, init);
      expect(event.defaultPrevented).toBe(true);
      expect(input.value, `${name} ${JSON.stringify(init)}`).toBe(expected);
    }
    await typeInto(input, "");
    await key(input, "ArrowDown");
    expect(input.value).toBe("1");
  });

  it("refuses other characters unless a modifier is held, and filters pastes", async () => {
    await openField();
    const input = estimateInput();
    expect((await key(input, "a")).defaultPrevented).toBe(true);
    expect((await key(input, " ")).defaultPrevented).toBe(true);
    expect((await key(input, "7")).defaultPrevented).toBe(false);
    expect((await key(input, "e")).defaultPrevented).toBe(false);
    expect((await key(input, "v", { ctrlKey: true })).defaultPrevented).toBe(false);
    expect((await key(input, "Backspace")).defaultPrevented).toBe(false);

    await typeInto(input, "");
    await act(() => {
      const paste = new Event("paste", { bubbles: true, cancelable: true }) as ClipboardEvent;
      Object.defineProperty(paste, "clipboardData", { value: { getData: () => "1 2x" } });
      input.dispatchEvent(paste);
    });
    expect(input.value).toBe("12");
  });

  it("repeats a held stepper after 300 ms, then every 50 ms, and stops at the bound", async () => {
    const { ports } = await openField();
    const [up] = $$(".est-field__stepper");
    await press(up!, "pointerdown");
    expect(estimateInput().value).toBe("2");
    await act(() => ports.clock.advance(299));
    expect(estimateInput().value).toBe("2");
    await act(() => ports.clock.advance(1));
    expect(estimateInput().value).toBe("3");
    await act(() => ports.clock.advance(100));
    expect(estimateInput().value).toBe("5");
    await press(up!, "pointerup");
    await act(() => ports.clock.advance(1000));
    expect(estimateInput().value).toBe("5");

    await press(up!, "pointerdown");
    await act(() => ports.clock.advance(5000));
    expect(estimateInput().value).toBe("20");
    expect((up as HTMLButtonElement).disabled).toBe(true);
    expect(($$(".est-field__stepper")[1] as HTMLButtonElement).disabled).toBe(false);
  });

  it("rewrites its text on leaving and reports the rewritten estimate", async () => {
    const { app } = await openField();
    const input = estimateInput();
    await typeInto(input, "07");
    await blur(input);
    expect(input.value).toBe("7");
    await typeInto(nameInput(), "x");
    await key(nameInput(), "Enter");
    expect(app.tasks.get().tasks[0]!.estimatedPomodoros).toBe(7);
  });
});

describe("TaskOptionsMenu", () => {
  const withFinished = () =>
    mount({
      tasks: [task("a", "Alpha", 2, { isCompleted: true }), task("b", "Beta", 3)],
      selected: task("a", "Alpha", 2, { isCompleted: true }),
    });
  const button = () => $('button[aria-label="Task options"]');
  const menu = () => document.querySelector<HTMLElement>('[role="menu"]');
  // A click from the pointer counts its presses; one from the keyboard has none.
  const mouseClick = (el: Element) =>
    act(() => {
      el.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, detail: 1 }));
    });

  it("opened from the keyboard (a click without a press count), focuses its first item", async () => {
    const { app } = await withFinished();
    await click(button());
    expect(document.activeElement).toBe(byText('[role="menuitem"]', "Clear finished tasks"));
    await key(document.activeElement!, "ArrowDown");
    expect(document.activeElement).toBe(byText('[role="menuitem"]', "Clear all tasks"));
    await click(document.activeElement!);
    expect(app.tasks.get().tasks).toEqual([]);
  });

  it("clears finished tasks, then all tasks, closing on each choice", async () => {
    const { app, ports } = await withFinished();
    await mouseClick(button());
    expect(button().getAttribute("aria-expanded")).toBe("true");
    await click(byText('[role="menuitem"]', "Clear finished tasks"));
    expect(app.tasks.get().tasks.map((t) => t.id)).toEqual(["b"]);
    expect(app.tasks.get().selectedTask.id).toBe("");
    expect(button().getAttribute("aria-expanded")).toBe("false");
    await act(() => ports.clock.advance(MENU_CLOSE_MS));
    expect(menu()).toBeNull();

    await mouseClick(button());
    await click(byText('[role="menuitem"]', "Clear all tasks"));
    expect(app.tasks.get().tasks).toEqual([]);
    expect($('[role="alert"]')).toBeTruthy();
  });

  it("moves between items with the arrows and closes on Escape, giving the focus back", async () => {
    const { ports } = await withFinished();
    await mouseClick(button());
    const [first, second] = $$('[role="menuitem"]');
    await key(menu()!, "ArrowDown");
    expect(document.activeElement).toBe(first);
    await key(menu()!, "ArrowDown");
    expect(document.activeElement).toBe(second);
    await key(menu()!, "ArrowDown");
    expect(document.activeElement).toBe(first);
    await key(menu()!, "ArrowUp");
    expect(document.activeElement).toBe(second);

    await key(menu()!, "Escape");
    expect(document.activeElement).toBe(button());
    await act(() => ports.clock.advance(MENU_CLOSE_MS));
    expect(menu()).toBeNull();

    // Escape works even when the focus has left the menu for the page.
    await mouseClick(button());
    await act(() => (document.activeElement as HTMLElement).blur());
    await key(document.body, "Escape");
    expect(button().getAttribute("aria-expanded")).toBe("false");
  });

  it("closes on a press outside without acting", async () => {
    const { app, ports } = await withFinished();
    await mouseClick(button());
    await press(document.body, "pointerdown");
    await act(() => ports.clock.advance(MENU_CLOSE_MS));
    expect(menu()).toBeNull();
    expect(app.tasks.get().tasks).toHaveLength(2);
  });
});

describe("TasksSummary", () => {
  it("shows the total and the finish time, and follows the clock on the next publish", async () => {
    const tenOClock = new Date(2026, 0, 15, 10, 0).getTime();
    const { app, ports } = await mount({
      now: tenOClock,
      tasks: [task("a", "Alpha", 1, { isCompleted: true }), task("b", "Beta", 3)],
    });
    const count = app.counter.get().pomodoroCount;
    expect(shown($(".tasks-summary"))).toBe(`Pomos: ${count} / 4 Finish At: 11:40`);
    // Read as one sentence, not as the spans run together ("4Finish At:").
    expect(spoken($(".tasks-summary"))).toBe(`Pomodoro ${count} of 4 planned, finish at 11:40`);

    await act(() => app.counter.toggleRun());
    await act(() => ports.clock.advance(60_000));
    expect(shown($(".tasks-summary__finish"))).toBe(" 11:41");

    // An extension of the current period puts the finish later by as much.
    await act(() => app.counter.extendPeriod(7));
    expect(shown($(".tasks-summary__finish"))).toBe(" 11:48");
    expect(spoken($(".tasks-summary"))).toBe(`Pomodoro ${count} of 4 planned, finish at 11:48`);

    await act(() => app.tasks.clearAllTasks());
    expect(document.querySelector(".tasks-summary")).toBeNull();
  });

  const finish = () => shown($(".tasks-summary__finish")).trim();
  const mountAt = (hour: number, minute: number, second = 0) =>
    mount({ now: new Date(2026, 0, 15, hour, minute, second).getTime(), tasks: [task("b", "Beta", 2)] });

  it("reads the time of day from the wall clock, not the monotonic one", async () => {
    const { app, ports } = await mountAt(10, 0);
    expect(finish()).toBe("10:50");
    // An hour of sleep: the monotonic clock stood still, the wall clock did not.
    await act(() => ports.clock.sleep(3_600_000));
    await act(() => app.tasks.toggleCard());
    expect(finish()).toBe("11:50");
  });

  it("follows the wall clock while stopped, waking once a minute", async () => {
    const { ports } = await mountAt(10, 0, 30);
    let wakes = 0;
    const setTimeout = ports.clock.setTimeout;
    ports.clock.setTimeout = (fn, ms) => setTimeout(() => (wakes++, fn()), ms);
    const edits: MutationRecord[] = [];
    new MutationObserver((records) => edits.push(...records)).observe($(".tasks-summary"), {
      characterData: true,
      subtree: true,
    });
    expect(finish()).toBe("10:50");
    await act(() => ports.clock.advance(29_000));
    expect(finish()).toBe("10:50");
    await act(() => ports.clock.advance(1_000));
    expect(finish()).toBe("10:51");
    await act(() => ports.clock.advance(10 * 60_000));
    expect(finish()).toBe("11:01");
    expect(wakes).toBeLessThanOrEqual(11);
    // The sentence a reader hears changed with it, by new text nodes, not edits.
    expect(spoken($(".tasks-summary"))).toMatch(/finish at 11:01$/);
    expect(edits).toEqual([]);
  });

  it("sleeps while hidden and catches up when shown again", async () => {
    const { ports } = await mountAt(10, 0);
    await act(() => ports.document.setVisible(false));
    expect(ports.clock.pending()).toBe(0);
    await act(() => ports.clock.sleep(3_600_000));
    await act(() => ports.document.setVisible(true));
    expect(finish()).toBe("11:50");
  });
});

describe("a list longer than WINDOW_FROM", () => {
  const many = (count: number) =>
    Array.from({ length: count }, (_, i) => task(`t${i}`, `Task ${i}`, 1 + (i % 3)));
  const listItems = () => $$('[role="list"] > [role="listitem"]');
  const positions = () => listItems().map((row) => Number(row.getAttribute("aria-posinset")));
  const spacers = () => $$('[role="list"] > .tasks-panel__spacer');
  const rowByName = (name: string) =>
    listItems().find((row) => row.querySelector(".task-row__name")?.textContent === name);

  // happy-dom lays nothing out: rows keep the estimated height, the list has no gap,
  // and the list's box is placed as if the page had been scrolled `y` px past its top.
  // Rows given a height in `drawnHeights` are laid out at it, one under the other
  // from where the estimate puts them (enough for what one test needs).
  let listTop = 0;
  let drawnHeights = new Map<string, number>();
  beforeEach(() => {
    listTop = 0;
    drawnHeights = new Map();
    const real = HTMLElement.prototype.getBoundingClientRect;
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      if (this.getAttribute("role") === "list") return new DOMRect(0, listTop, 600, 0);
      const height = drawnHeights.get(this.querySelector(".task-row__name")?.textContent ?? "");
      const position = Number(this.getAttribute("aria-posinset"));
      return height ? new DOMRect(0, listTop + (position - 1) * ROW, 600, height) : real.call(this);
    });
  });
  afterEach(() => vi.restoreAllMocks());
  async function scrollTo(y: number) {
    listTop = -y;
    await act(() => {
      window.dispatchEvent(new Event("scroll"));
    });
  }
  /** Positions (from 1) of the rows within the overscan of a viewport `y` px past the list's top. */
  const windowAt = (y: number) =>
    Array.from({ length: 10_000 }, (_, i) => i)
      .filter((i) => i * ROW + ROW > y - OVERSCAN_PX && i * ROW < y + window.innerHeight + OVERSCAN_PX)
      .map((i) => i + 1);

  it("draws whole lists up to WINDOW_FROM tasks as always, and only some rows past that", async () => {
    const { root } = await mount({ tasks: many(WINDOW_FROM) });
    expect(listItems()).toHaveLength(WINDOW_FROM);
    expect(document.querySelector("[aria-setsize], [aria-posinset]")).toBeNull();
    expect(spacers()).toEqual([]);
    act(() => render(null, root));
    root.remove();

    await mount({ tasks: many(WINDOW_FROM + 1) });
    expect(listItems().length).toBeLessThan(WINDOW_FROM);
  });

  it("draws the rows near the viewport with the first and the last, each telling its place and the count", async () => {
    const { app } = await mount({ tasks: many(10_000) });
    const top = windowAt(0);
    expect(positions()).toEqual([...top, 10_000]);
    expect(listItems().every((row) => row.getAttribute("aria-setsize") === "10000")).toBe(true);
    // One spacer stands for the rows between, hidden from screen readers.
    expect(spacers().map((spacer) => [spacer.style.height, spacer.getAttribute("aria-hidden")])).toEqual([
      [`${(10_000 - top.length - 1) * ROW}px`, "true"],
    ]);
    // The summary counts every task, drawn or not.
    expect(app.tasks.get().totalPomodoros).toBe(19_999);
    expect(shown($(".tasks-summary__total"))).toBe(" 19999");

    await scrollTo(5000 * ROW);
    const middle = windowAt(5000 * ROW);
    expect(positions()).toEqual([1, ...middle, 10_000]);
    expect(spacers().map((spacer) => parseFloat(spacer.style.height))).toEqual([
      (middle[0]! - 2) * ROW,
      (10_000 - middle.at(-1)! - 1) * ROW,
    ]);

    // The last task is selected and ticked off, a task in the middle deleted, like any other.
    await click(rowByName("Task 9999")!.querySelector(".task-row__name")!);
    expect(app.tasks.get().selectedTask.id).toBe("t9999");
    expect(rowByName("Task 9999")!.classList).toContain("task-row--current");
    await click(rowByName("Task 9999")!.querySelector(".task-row__toggle")!);
    expect(app.tasks.get().tasks[9999]!.isCompleted).toBe(true);
    await click(rowByName("Task 5000")!.querySelector(".task-row__edit")!);
    await click(byText(".task-card__button", "Delete"));
    expect(app.tasks.get().tasks).toHaveLength(9999);
    expect(rowByName("Task 5000")).toBeUndefined();
    expect(listItems().every((row) => row.getAttribute("aria-setsize") === "9999")).toBe(true);
  });

  it("keeps the focused row and its neighbours drawn while scrolled away", async () => {
    await mount({ tasks: many(10_000) });
    const focused = rowByName("Task 10")!.querySelector<HTMLButtonElement>(".task-row__name")!;
    await act(() => focused.focus());
    await scrollTo(7000 * ROW);
    expect(positions()).toEqual([1, 10, 11, 12, ...windowAt(7000 * ROW), 10_000]);
    expect(document.activeElement).toBe(focused);

    // Once the focus is elsewhere, the row goes with the rest.
    await act(() => $<HTMLButtonElement>(".tasks-panel__add").focus());
    expect(positions()).toEqual([1, ...windowAt(7000 * ROW), 10_000]);
  });

  it("keeps what is in view still when a row above it turns out taller than assumed", async () => {
    await mount({ tasks: many(10_000) });
    const scrollBy = vi.spyOn(window, "scrollBy").mockImplementation(() => {});
    drawnHeights = new Map([
      ["Task 4995", ROW + 50],
      ["Task 5020", ROW + 30],
    ]);
    await scrollTo(5000 * ROW);
    // Only the row above the viewport moves what is shown.
    expect(scrollBy.mock.calls).toEqual([[0, 50]]);
    // The spacers stand for rows of the assumed height only.
    const drawn = positions();
    expect(spacers().map((spacer) => parseFloat(spacer.style.height))).toEqual([
      (drawn[1]! - 2) * ROW,
      (9999 - drawn.at(-2)!) * ROW,
    ]);

    // Known from now on: drawn again, it moves nothing, and the spacer standing for it counts it.
    await scrollTo(5005 * ROW);
    await scrollTo(8000 * ROW);
    expect(scrollBy).toHaveBeenCalledTimes(1);
    expect(parseFloat(spacers()[0]!.style.height)).toBe((positions()[1]! - 2) * ROW + 50 + 30);
  });

  it("keeps the focus on its row when the list grows past WINDOW_FROM", async () => {
    const { app } = await mount({ tasks: many(WINDOW_FROM) });
    const focused = rowByName("Task 40")!.querySelector<HTMLButtonElement>(".task-row__name")!;
    await act(() => focused.focus());
    await act(() => app.tasks.addTask(task("new", "Added")));
    expect(positions()).toEqual([...windowAt(0), 40, 41, 42, WINDOW_FROM + 1]);
    expect(document.activeElement).toBe(focused);
  });

  it("keeps a row in edit mode drawn, with what was typed, while scrolled away", async () => {
    const { app } = await mount({ tasks: many(10_000) });
    await click(rowByName("Task 12")!.querySelector(".task-row__edit")!);
    await typeInto($<HTMLInputElement>(".task-card__name--edit"), "Renamed far away");
    await act(() => $<HTMLButtonElement>(".tasks-panel__add").focus());

    await scrollTo(7000 * ROW);
    expect(positions()).toEqual([1, 13, ...windowAt(7000 * ROW), 10_000]);
    await scrollTo(0);
    expect($<HTMLInputElement>(".task-card__name--edit").value).toBe("Renamed far away");
    await click(byText(".task-card__button", "Save"));
    expect(app.tasks.get().tasks[12]!.name).toBe("Renamed far away");
    // Out of edit mode the row stays only while it holds the focus (back on its edit button).
    expect(document.activeElement?.getAttribute("aria-label")).toBe("Edit Renamed far away");
    await act(() => $<HTMLButtonElement>(".tasks-panel__add").focus());
    await scrollTo(7000 * ROW);
    expect(positions()).toEqual([1, ...windowAt(7000 * ROW), 10_000]);
  });
});
