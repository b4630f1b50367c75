// @vitest-environment happy-dom
import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it } from "vitest";

import { createApp } from "../../app";
import { createFakePorts, type FakePorts } from "../../platform/fakes";
import { AppContext } from "../hooks";
import { CornerMenu } from "./CornerMenu";

const NOW = Date.UTC(2026, 2, 4, 13, 0); // a Wednesday
let host: HTMLElement;
let ports: FakePorts;

/** Lets the history's promises and the renders they cause run. */
async function settle() {
  for (let i = 0; i < 5; i++) await act(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));
}

async function mount() {
  ports = createFakePorts({ now: NOW });
  const app = createApp(ports);
  app.start();
  host = document.createElement("div");
  document.body.appendChild(host);
  act(() =>
    render(
      <AppContext.Provider value={app}>
        <CornerMenu />
      </AppContext.Provider>,
      host,
    ),
  );
  await settle();
}

const button = () => document.querySelector<HTMLButtonElement>(".corner-menu__button")!;
const items = () => [...document.querySelectorAll<HTMLElement>(".corner-menu [role=menuitem]")];
const menuShown = () => document.querySelector(".corner-menu [role=menu]") !== null;
const key = (target: Element, name: string) =>
  act(() => {
    target.dispatchEvent(new KeyboardEvent("keydown", { key: name, bubbles: true }));
  });
/** Opens the report as the pointer does: the menu button, then its entry. */
function openReport() {
  act(() => {
    button().dispatchEvent(new MouseEvent("click", { bubbles: true, detail: 1 }));
  });
  expect(items().map((item) => item.textContent)).toEqual([
    "Focus report",
    "Preferences",
    "Keyboard shortcuts",
  ]);
  act(() => items()[0]!.click());
}
const dialog = () => document.getElementById("reportModal") as HTMLDialogElement | null;
const figure = (section: string, name: string) =>
  document.querySelector(`#${section} [data-figure="${name}"]`)?.textContent;

afterEach(() => {
  act(() => render(null, host));
  host.remove();
});

describe("corner menu", () => {
  it("opens from the keyboard on its first item, moves with the arrows and gives the focus back on Escape", async () => {
    await mount();
    expect(button().getAttribute("aria-expanded")).toBe("false");
    // Enter and Space click the button with no pointer (detail 0).
    act(() => button().click());
    expect(menuShown()).toBe(true);
    expect(button().getAttribute("aria-expanded")).toBe("true");
    expect(document.activeElement).toBe(items()[0]);
    key(document.activeElement!, "ArrowDown");
    expect(document.activeElement).toBe(items()[1]);
    key(document.activeElement!, "ArrowDown");
    expect(document.activeElement).toBe(items()[2]);
    key(document.activeElement!, "ArrowDown");
    expect(document.activeElement).toBe(items()[0]);
    key(document.activeElement!, "Escape");
    expect(menuShown()).toBe(false);
    expect(document.activeElement).toBe(button());

    // From the pointer the menu opens without choosing for the user; a press outside closes it.
    act(() => {
      button().dispatchEvent(new MouseEvent("click", { bubbles: true, detail: 1 }));
    });
    expect(menuShown()).toBe(true);
    expect(document.activeElement).not.toBe(items()[0]);
    act(() => {
      document.body.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));
    });
    expect(menuShown()).toBe(false);
  });

  it("opens the report from its entry with Enter, and the report gives the focus back to the menu button", async () => {
    await mount();
    act(() => button().click());
    key(items()[0]!, "Enter");
    await settle();
    expect(dialog()!.open).toBe(true);
    expect(menuShown()).toBe(false);
    act(() => {
      dialog()!.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    });
    expect(dialog()!.open).toBe(false);
    expect(document.activeElement).toBe(button());
  });
});

describe("keyboard shortcuts", () => {
  it("lists Space and the keys that exist, in a dialog that gives the focus back", async () => {
    await mount();
    act(() => button().click());
    key(items()[2]!, "Enter");
    await settle();
    const shortcuts = document.getElementById("shortcutsModal") as HTMLDialogElement;
    expect(shortcuts.open).toBe(true);
    const terms = Array.from(shortcuts.querySelectorAll("dt")).map((term) => term.textContent);
    expect(terms).toEqual(["Space", "Tab, Shift+Tab", "Enter, Space", "Up, Down", "Escape"]);
    // Each key is read with what it does.
    expect(shortcuts.querySelectorAll("dd")).toHaveLength(terms.length);
    act(() => {
      shortcuts.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    });
    expect(shortcuts.open).toBe(false);
    expect(document.activeElement).toBe(button());
  });
});

describe("report", () => {
  it("reads nothing until opened, then shows the day and the week", async () => {
    await mount();
    ports.history.stored.push({
      mode: "Pomodoro",
      startedAt: NOW - 30 * 60_000,
      endedAt: NOW - 5 * 60_000,
      utcOffsetMinutes: 0,
      plannedSeconds: 1500,
      countedSeconds: 1500,
      outcome: "finished",
      taskId: "t1",
      taskName: "Read <b>chapter</b>",
    });
    expect(dialog()).toBeNull();
    expect(ports.history.reads).toHaveLength(0);

    openReport();
    await settle();
    expect(dialog()!.open).toBe(true);
    expect(document.activeElement?.getAttribute("aria-label")).toBe("Close");
    expect(figure("report-today", "focus-minutes")).toBe("25 min");
    expect(figure("report-today", "finished")).toBe("1");
    expect(figure("report-week", "finished")).toBe("1");
    // A task name is text, never markup.
    expect(document.querySelector("#report-today tbody th")!.innerHTML).toBe(
      "Read &lt;b&gt;chapter&lt;/b&gt;",
    );
    expect(document.querySelector("[data-testid=heat-map]")!.getAttribute("aria-label")).toContain(
      "25 min on 1 day",
    );

    // Escape closes it like the settings dialog.
    act(() => {
      dialog()!.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    });
    expect(dialog()!.open).toBe(false);
  });

  it("tells the notice once, and why a read or an export failed", async () => {
    await mount();
    ports.history.notice = "The history file was damaged. It was kept as x.";
    openReport();
    await settle();
    expect(document.querySelector(".report-notice")!.textContent).toContain("damaged");
    // Shown, so the page tells the host it may forget it (until then every read repeats it).
    expect(ports.history.notice).toBeNull();

    ports.history.failure = "disk full";
    act(() => document.querySelector<HTMLButtonElement>(".report-export__button")!.click());
    await settle();
    expect(document.querySelector(".report-export [role=status]")!.textContent).toBe(
      "The export failed: disk full. Nothing was lost.",
    );

    // Reopened: the notice was acknowledged, and a failing read says so.
    act(() => {
      dialog()!.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    });
    openReport();
    await settle();
    expect(document.querySelector(".report-notice")).toBeNull();
    expect(document.querySelector(".report-status--failed[role=alert]")!.textContent).toBe(
      "The history could not be read: disk full",
    );
  });
});
