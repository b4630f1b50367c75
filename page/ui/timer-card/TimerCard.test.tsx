// @vitest-environment happy-dom
import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it } from "vitest";

import { createApp } from "../../app";
import type { App } from "../../app-types";
import type { Mode, Timers } from "../../engine/counter-types";
import { createFakePorts, type FakePorts } from "../../platform/fakes";
import { EMPTY_TASK, type Task, type TaskState } from "../../tasks/task-types";
import { AppContext } from "../hooks";
import { progressPercent } from "./ProgressBar";
import { StatusLine, statusMessage } from "./StatusLine";
import { TimerCard } from "./TimerCard";

let host: HTMLElement;
let app: App;
let ports: FakePorts;
let frames: FakePorts["frames"];

function mount(options: { reduceMotion?: boolean } = {}) {
  ports = createFakePorts();
  ports.frames.reduceMotion = options.reduceMotion ?? false;
  app = createApp(ports);
  app.start();
  frames = ports.frames;
  host = document.createElement("div");
  document.body.appendChild(host);
  act(() =>
    render(
      <AppContext.Provider value={app}>
        <TimerCard />
        <StatusLine />
      </AppContext.Provider>,
      host,
    ),
  );
}

afterEach(() => {
  act(() => render(null, host));
  host.remove();
});

const $ = <T extends Element = HTMLElement>(selector: string) => host.querySelector<T>(selector)!;
const time = () => $('[role="timer"]').textContent;
const fill = () => $(".progress-fill").style.width;
const playButton = () => $<HTMLButtonElement>(".play-button");
const tileButton = (label: string) =>
  [...host.querySelectorAll<HTMLButtonElement>(".control-tile-button")].find((b) => b.textContent === label)!;
const badges = () =>
  [...host.querySelectorAll<HTMLElement>(".mode-badge-layer")].map((layer) => ({
    mode: layer.textContent,
    hidden: layer.getAttribute("aria-hidden") === "true",
    zIndex: layer.style.zIndex,
  }));
const click = (element: Element) =>
  act(() => void element.dispatchEvent(new MouseEvent("click", { bubbles: true })));
const wait = (ms: number) => act(() => ports.clock.advance(ms));
/** Runs animation frames of 16 ms until nothing asks for another one. */
function settle(): number {
  let count = 0;
  while (frames.pending > 0 && count < 1000) {
    act(() => frames.frame(16));
    count++;
  }
  return count;
}

describe("timer card", () => {
  it("plays and pauses: names the action, counts down a second after the press, outlines the digits", () => {
    mount();
    expect(time()).toBe("25:00");
    expect(playButton().getAttribute("aria-label")).toBe("Start timer");

    click(playButton());
    expect(app.counter.get().isRunning).toBe(true);
    expect(playButton().getAttribute("aria-label")).toBe("Pause timer");
    expect($('[role="timer"]').classList.contains("running")).toBe(true);
    wait(999);
    expect(time()).toBe("25:00");
    wait(1);
    expect(time()).toBe("24:59");
    expect(parseFloat(fill())).toBeCloseTo(100 / 1500, 6);

    click(playButton());
    expect(playButton().getAttribute("aria-label")).toBe("Start timer");
    expect($('[role="timer"]').classList.contains("running")).toBe(false);
    wait(5000);
    expect(time()).toBe("24:59");
  });

  it("puts a new text node in the time each second instead of editing the old one", () => {
    mount();
    const timer = $('[role="timer"]');
    const edits: MutationRecord[] = [];
    new MutationObserver((records) => edits.push(...records)).observe(timer, {
      characterData: true,
      subtree: true,
    });
    const before = timer.firstChild;
    click(playButton());
    wait(1000);
    expect(time()).toBe("24:59");
    expect(timer.childNodes).toHaveLength(1);
    expect(timer.firstChild).not.toBe(before);
    expect(edits).toEqual([]);
  });

  it("refuses to skip while running and leaves mode, time, bar and badge as they were", () => {
    mount();
    settle();
    click(playButton());
    wait(3000);
    const before = { time: time(), fill: fill(), badges: badges() };
    click(tileButton("Skip"));
    expect(ports.messageBox.texts).toEqual(["Please stop the timer"]);
    expect(app.counter.get().mode).toBe("Pomodoro");
    expect({ time: time(), fill: fill(), badges: badges() }).toEqual(before);
    expect(frames.pending).toBe(0);
  });

  it("skips while stopped to the next break; the old badge leaves and is gone at rest", () => {
    mount();
    expect(badges()).toEqual([{ mode: "Pomodoro", hidden: false, zIndex: "0" }]);
    settle();
    expect(badges()).toEqual([{ mode: "Pomodoro", hidden: false, zIndex: "2" }]);

    // A click on the tile's padding counts as much as one on its button.
    click(tileButton("Skip").parentElement!);
    expect(ports.messageBox.texts).toEqual([]);
    expect(time()).toBe("05:00");
    expect(fill()).toBe("0%");
    expect(badges()).toEqual([
      { mode: "Pomodoro", hidden: true, zIndex: "2" },
      { mode: "Short Break", hidden: false, zIndex: "0" },
    ]);
    const frameCount = settle();
    // About 0.71 s of 16 ms frames, and then no more frames are asked for.
    expect(frameCount).toBeGreaterThan(40);
    expect(frameCount).toBeLessThan(50);
    expect(frames.pending).toBe(0);
    expect(badges()).toEqual([{ mode: "Short Break", hidden: false, zIndex: "2" }]);
    expect(host.querySelector(".mode-badge svg")).not.toBeNull();
  });

  it("under reduced motion puts the badges in place at once and asks for no frame", () => {
    mount({ reduceMotion: true });
    expect(badges()).toEqual([{ mode: "Pomodoro", hidden: false, zIndex: "2" }]);
    click(tileButton("Skip"));
    expect(badges()).toEqual([{ mode: "Short Break", hidden: false, zIndex: "2" }]);
    expect(frames.pending).toBe(0);
  });

  it("opens the settings from a click on the menu tile's padding or the keyboard on its button", () => {
    mount();
    const dialog = () => document.getElementById("settingsModal") as HTMLDialogElement | null;
    const menuTile = tileButton("Menu").parentElement!;
    click(menuTile);
    expect(dialog()?.open).toBe(true);
    // Close again through the dialog's own close button.
    act(() => (document.activeElement as HTMLButtonElement).click());
    expect(dialog()?.open ?? false).toBe(false);
    act(() => tileButton("Menu").click());
    expect(dialog()?.open).toBe(true);
  });

  it("stops asking for frames when unmounted mid-transition", () => {
    mount();
    expect(frames.pending).toBe(1);
    act(() => render(null, host));
    expect(frames.pending).toBe(0);
  });
});

describe("progress", () => {
  it("is a progress bar to assistive technology, its value the whole percent gone", () => {
    mount();
    const bar = () => $('[role="progressbar"]');
    expect(bar().classList).toContain("progress-track");
    expect(bar().getAttribute("aria-label")).toBe("Pomodoro progress");
    expect([bar().getAttribute("aria-valuemin"), bar().getAttribute("aria-valuemax")]).toEqual(["0", "100"]);
    expect(bar().getAttribute("aria-valuenow")).toBe("0");
    click(playButton());
    wait(29_000);
    expect(bar().getAttribute("aria-valuenow")).toBe("1");
    wait(1000);
    expect(bar().getAttribute("aria-valuenow")).toBe("2");
    expect($(".progress-fill").getAttribute("aria-hidden")).toBe("true");
  });

  it("counts an extension in the bar, and drops it with the next period", () => {
    mount();
    click(playButton());
    wait(750_000);
    expect(fill()).toBe("50%");
    act(() => app.counter.extendPeriod(5));
    // 12:30 gone of 30 minutes.
    expect(fill()).toBe(`${(100 * 750) / 1800}%`);
    wait(750_000);
    expect($('[role="progressbar"]').getAttribute("aria-valuenow")).toBe("83");
    wait(300_000);
    expect(app.counter.get().mode).not.toBe("Pomodoro");
    expect(fill()).toBe("0%");
  });

  const timers: Timers = { Pomodoro: 25, "Short Break": 5, "Long Break": 15, LongBreakInterval: 4 };
  it.each<[number, Mode, Partial<Timers>, number, number]>([
    [0, "Pomodoro", {}, 0, 0],
    [750, "Pomodoro", {}, 0, 50],
    [150, "Short Break", {}, 0, 50],
    [1500, "Pomodoro", {}, 0, 100],
    // The period was shortened to 10 minutes half-way through a 25-minute one.
    [750, "Pomodoro", { Pomodoro: 10 }, 0, 100],
    [30, "Long Break", { "Long Break": 0 }, 0, 0],
    // Extended by 5 minutes: the bar runs over 30 minutes, full only at their end.
    [1500, "Pomodoro", {}, 5, (100 * 25) / 30],
    [1800, "Pomodoro", {}, 5, 100],
    [300, "Long Break", { "Long Break": 0 }, 10, 50],
  ])("%d s into %s with %o extended by %d min is %d %%", (elapsed, mode, changed, extended, percent) => {
    expect(progressPercent(elapsed, { ...timers, ...changed }, mode, extended)).toBeCloseTo(percent, 10);
  });
});

describe("status line", () => {
  const task = (name: string): Task => ({
    ...EMPTY_TASK,
    id: `id-${name}`,
    name,
    estimatedPomodoros: 1,
  });
  const state = (tasks: Task[], selected: Task = EMPTY_TASK): TaskState => ({
    isCardOpen: false,
    tasks,
    selectedTask: selected,
    totalPomodoros: 0,
  });
  it.each<[string, TaskState, Mode, string]>([
    ["no tasks, focus", state([]), "Pomodoro", "Time to focus!"],
    ["no tasks, short break", state([]), "Short Break", "Time for a break"],
    ["no tasks, long break", state([]), "Long Break", "Time for a break"],
    ["tasks, none selected", state([task("Write")]), "Pomodoro", "No task selected"],
    ["tasks, one selected", state([task("Write")], task("Write")), "Short Break", "Write"],
  ])("%s", (_, tasks, mode, message) => {
    expect(statusMessage(tasks, mode)).toBe(message);
  });

  it("shows the focus period's number and follows the task list", () => {
    mount();
    const lines = () => [...host.querySelectorAll(".status-line p")].map((p) => p.textContent);
    expect(lines()).toEqual(["#1", "Time to focus!"]);
    act(() =>
      app.tasks.addTask({
        ...EMPTY_TASK,
        id: app.tasks.newTaskId(),
        name: "Read",
        estimatedPomodoros: 1,
      }),
    );
    const id = app.tasks.get().tasks[0]!.id;
    act(() => app.tasks.onSelectTask(id));
    expect(lines()).toEqual(["#1", "Read"]);
    act(() => app.tasks.onDeleteTask(id));
    expect(lines()).toEqual(["#1", "Time to focus!"]);
  });
});
