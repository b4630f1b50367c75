// @vitest-environment happy-dom
import { hydrate, render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it } from "vitest";

import { createApp } from "../../app";
import { installCues } from "../../cues/install";
import { createFakePorts } from "../../platform/fakes";
import { installPageObservers } from "./install";
import { PageTree } from "./PageTree";
import { ROOT_MARKER, prerenderDocument, renderFirstState } from "./prerender";

let root: HTMLElement | undefined;

afterEach(() => {
  if (root) act(() => render(null, root!));
  root?.remove();
  root = undefined;
  document.body.replaceChildren();
});

/** What the served document shows, then the script taking it over, as main.tsx does. */
async function serveAndHydrate(storage: Record<string, string> = {}) {
  const markup = renderFirstState();
  root = document.createElement("div");
  root.id = "root";
  root.innerHTML = markup;
  document.body.append(root);
  const served = [...root.querySelectorAll("*")];

  const ports = createFakePorts({ storage });
  const app = createApp(ports);
  installCues(app);
  installPageObservers(app);
  await act(() => {
    hydrate(<PageTree app={app} />, root!);
    app.start();
  });
  return { app, ports, markup, served };
}

describe("pre-rendered document", () => {
  it("shows the first state: overlay, 25:00, #1, the focus message and the empty list", () => {
    const host = document.createElement("div");
    host.innerHTML = renderFirstState();
    const text = (selector: string) => host.querySelector(selector)?.textContent;
    expect(host.querySelector(".loading-overlay")?.classList.contains("loading-overlay--shown")).toBe(true);
    expect(text(".loading-overlay__name")).toBe("Fokusari");
    expect(text('[role="timer"]')).toBe("25:00");
    expect(text(".status-count")).toBe("#1");
    expect(text(".status-message")).toBe("Time to focus!");
    expect(text(".tasks-panel__empty")).toBe("Tasks will be shown here");
    // The loader animates; it joins only once the script runs. No dialog is served.
    expect(host.querySelector(".bar-loader")).toBeNull();
    expect(host.querySelector("dialog")).toBeNull();
  });

  it("fills the template's one root element and refuses a template without it", () => {
    const page = prerenderDocument(`<body style="overflow:hidden">${ROOT_MARKER}</body>`);
    expect(page.startsWith('<body style="overflow:hidden"><div id="root"><main class="page-main">')).toBe(
      true,
    );
    expect(() => prerenderDocument("<body></body>")).toThrow(/exactly one/);
    expect(() => prerenderDocument(ROOT_MARKER + ROOT_MARKER)).toThrow(/exactly one/);
  });

  it("is taken over node for node by the script, which then adds the loader", async () => {
    const { served } = await serveAndHydrate();
    // Every served element is still in the document: nothing was rebuilt or doubled.
    expect(served.every((element) => element.isConnected)).toBe(true);
    expect(document.querySelectorAll("main")).toHaveLength(1);
    expect(document.querySelectorAll('[role="timer"]')).toHaveLength(1);
    expect(document.querySelector(".bar-loader")).not.toBeNull();
    expect(document.querySelectorAll("dialog")).toHaveLength(1);
  });

  it("shows stored settings and tasks once the script has started", async () => {
    const task = {
      id: "a1",
      name: "Read chapter 3",
      estimatedPomodoros: 2,
      isCompleted: false,
      pomodoroCount: 0,
    };
    const { ports } = await serveAndHydrate({
      timers: '{"Pomodoro":50,"Short Break":5,"Long Break":15,"LongBreakInterval":4}',
      autoStartPomodoros: "false",
      autoStartBreaks: "false",
      tasks: JSON.stringify([task]),
    });
    expect(document.querySelector('[role="timer"]')?.textContent).toBe("50:00");
    expect(document.querySelector(".tasks-panel__empty")).toBeNull();
    expect(document.body.textContent).toContain("Read chapter 3");
    await act(() => ports.clock.advance(1000));
    expect(ports.document.title).toBe("50:00 | Time to focus!");
  });
});
