// @vitest-environment happy-dom
// What a tick redraws. Every view used to re-render on every publish; each now follows
// only what it shows, so these cases guard both the narrowing and what stays visible.
import { Fragment, options, render } from "preact";
import type { VNode } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it } from "vitest";

import { createApp } from "../../app";
import { createFakePorts } from "../../platform/fakes";
import type { Task } from "../../tasks/task-types";
import { PageTree } from "./PageTree";

// preact's hook run before each component renders (the one preact/hooks uses).
type RenderHook = { __r?: (vnode: VNode) => void };
const hooks = options as RenderHook;
const previousHook = hooks.__r;
let rendered: string[] = [];
hooks.__r = (vnode) => {
  if (typeof vnode.type === "function" && vnode.type !== Fragment) rendered.push(vnode.type.name);
  previousHook?.(vnode);
};

let root: HTMLElement | undefined;

afterEach(() => {
  if (root) act(() => render(null, root!));
  root?.remove();
  root = undefined;
});

function task(id: string, name: string): Task {
  return { id, name, estimatedPomodoros: 2, isCompleted: false, pomodoroCount: 0 };
}

// 09:58:30 local time: the summary's finish time changes at the 30th tick.
const START = new Date(2026, 11, 16, 9, 58, 30).getTime();

async function mountPage() {
  const tasks = [task("a", "Write"), task("b", "Read"), task("c", "Plan")];
  const ports = createFakePorts({
    now: START,
    storage: { tasks: JSON.stringify(tasks), selectedTask: JSON.stringify(tasks[0]) },
  });
  const app = createApp(ports);
  app.start();
  root = document.createElement("div");
  document.body.append(root);
  await act(() => render(<PageTree app={app} />, root!));
  // Past the loading overlay.
  await act(() => ports.clock.advance(2000));
  return { app, ports };
}

/** What an element shows. */
const text = (selector: string) => document.querySelector(selector)!.textContent!.trim();

describe("redraws while counting", () => {
  it("a tick re-renders only the time and the bar; the finish time still follows the clock", async () => {
    const { app, ports } = await mountPage();
    await act(() => app.counter.toggleRun());
    const finishBefore = text(".tasks-summary__finish");

    rendered = [];
    await act(() => ports.clock.advance(1000));
    expect(new Set(rendered)).toEqual(new Set(["CardProgress", "ProgressBar", "CardTime", "TimeDisplay"]));
    expect(text(".time-display")).toBe("24:59");

    await act(() => ports.clock.advance(29_000));
    expect(text(".time-display")).toBe("24:30");
    expect(text(".tasks-summary__finish")).not.toBe(finishBefore);
    expect(text(".tasks-summary__finish")).toBe("12:29");
  });

  it("rows follow the selection and their own task, the status line the current task", async () => {
    const { app, ports } = await mountPage();
    await act(() => app.counter.toggleRun());
    await act(() => app.tasks.onSelectTask("b"));
    expect(document.querySelector(".task-row--current")!.textContent).toContain("Read");
    expect(text(".status-message")).toBe("Read");
    await act(() => app.tasks.updateTask({ ...task("b", "Read more"), pomodoroCount: 3 }));
    expect(text(".task-row--current .task-row__name")).toBe("Read more");
    expect(text(".task-row--current .task-row__done")).toBe("3");
    expect(text(".status-message")).toBe("Read more");
    await act(() => ports.clock.advance(1000));
    expect(document.querySelectorAll(".task-row--current")).toHaveLength(1);
  });

  it("a hidden page is not touched while the timer counts on, and catches up when shown", async () => {
    const { app, ports } = await mountPage();
    await act(() => app.counter.toggleRun());
    await act(() => ports.document.setVisible(false));
    const changes: MutationRecord[] = [];
    const watcher = new MutationObserver((records) => changes.push(...records));
    watcher.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });

    rendered = [];
    await act(() => ports.clock.advance(90_000));
    // Hidden, the countdown wakes once a minute; the seconds since come when shown.
    expect(app.counter.get().formattedTime).toBe("24:00");
    expect(rendered).toEqual([]);
    expect(changes.splice(0)).toEqual([]);
    expect(text(".time-display")).toBe("25:00");

    await act(() => ports.document.setVisible(true));
    expect(text(".time-display")).toBe("23:30");
    // One render of each view that shows something the ticks changed.
    expect(rendered.filter((name) => name === "TimeDisplay")).toHaveLength(1);
    watcher.disconnect();
  });
});
