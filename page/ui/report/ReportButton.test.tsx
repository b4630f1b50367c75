// @vitest-environment happy-dom
import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it } from "vitest";

import { createApp } from "../../app";
import { createFakePorts, type FakePorts } from "../../platform/fakes";
import { AppContext } from "../hooks";
import { ReportButton } from "./ReportButton";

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
        <ReportButton />
      </AppContext.Provider>,
      host,
    ),
  );
  await settle();
}

const button = () => document.querySelector<HTMLButtonElement>(".report-button")!;
const dialog = () => document.getElementById("reportModal") as HTMLDialogElement | null;
const figure = (section: string, name: string) =>
  document.querySelector(`#${section} [data-figure="${name}"]`)?.textContent;

afterEach(() => {
  act(() => render(null, host));
  host.remove();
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
    expect(button().getAttribute("aria-label")).toBe("Focus report");
    expect(dialog()).toBeNull();
    expect(ports.history.reads).toHaveLength(0);

    act(() => button().click());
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
    act(() => button().click());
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
    act(() => button().click());
    await settle();
    expect(document.querySelector(".report-notice")).toBeNull();
    expect(document.querySelector(".report-status--failed[role=alert]")!.textContent).toBe(
      "The history could not be read: disk full",
    );
  });
});
