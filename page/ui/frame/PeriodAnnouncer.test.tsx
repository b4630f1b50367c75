// @vitest-environment happy-dom
import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it } from "vitest";

import { createApp } from "../../app";
import { installCues } from "../../cues/install";
import { createFakePorts } from "../../platform/fakes";
import { AppContext } from "../hooks";
import { PageRoot } from "../PageRoot";
import { installPageObservers } from "./install";

let root: HTMLElement | undefined;

afterEach(() => {
  if (root) act(() => render(null, root!));
  root?.remove();
  root = undefined;
});

// One-minute periods, a long break after every third focus period, every period
// starting by itself: the page runs through a whole cycle on the fake clock alone.
function mountPage() {
  const ports = createFakePorts();
  ports.notifications.answer = "granted";
  const app = createApp(ports);
  installCues(app);
  installPageObservers(app);
  app.start();
  root = document.createElement("div");
  document.body.append(root);
  act(() => {
    render(
      <AppContext.Provider value={app}>
        <PageRoot />
      </AppContext.Provider>,
      root!,
    );
  });
  act(() => {
    app.counter.setPomodoroTimer(1);
    app.counter.setShortBreakTimer(1);
    app.counter.setLongBreakTimer(1);
    app.counter.setLongBreakInterval(3);
    app.counter.setAutoStartBreaks(true);
    app.counter.setAutoStartPomodoros(true);
    app.counter.updateMinutes();
  });
  return { app, ports };
}

const region = () => document.querySelector<HTMLElement>('[role="status"][aria-live="polite"]')!;

describe("period announcer", () => {
  it("says in a polite live region what each notification says, once per period that runs out", () => {
    const { app, ports } = mountPage();
    expect(region().classList).toContain("visually-hidden");
    expect(region().textContent).toBe("");

    const said: string[] = [];
    let node: Node | null = null;
    act(() => app.counter.toggleRun());
    // Focus, short break, focus, short break, focus, long break, and one focus more:
    // seven minutes and a second for each start.
    for (let second = 0; second < 7 * 61; second++) {
      act(() => ports.clock.advance(1000));
      if (region().firstChild !== node) {
        node = region().firstChild;
        said.push(region().textContent ?? "");
      }
    }

    const bodies = ports.notifications.shown.map((shown) => shown.options.body);
    expect(bodies).toEqual([
      "Time for a short break!",
      "Time to focus!",
      "Time for a short break!",
      "Time to focus!",
      "Time for a long break!",
      // The long break ends with no notification, and so with nothing said.
      "Time for a short break!",
    ]);
    // Each announcement is a new text in the region, so the same words twice are read twice.
    expect(said).toEqual(bodies);
  });

  it("says nothing when a period is skipped", () => {
    const { app } = mountPage();
    act(() => app.counter.skip());
    expect(app.counter.get().mode).toBe("Short Break");
    expect(region().textContent).toBe("");
  });
});
