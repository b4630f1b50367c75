// @vitest-environment happy-dom
import { render } from "preact";
import { act } from "preact/test-utils";
import { useState } from "preact/hooks";
import { afterEach, describe, expect, it } from "vitest";

import { createApp } from "../../app";
import type { App } from "../../app-types";
import type { SettingsValues } from "../../engine/counter-types";
import { createFakePorts, type FakePorts } from "../../platform/fakes";
import { AppContext } from "../hooks";
import { SettingsDialog } from "./SettingsDialog";
import { DEFAULT_SETTINGS } from "../../engine/settings-fixture";

let host: HTMLElement;
let app: App;
let ports: FakePorts;
let saved: SettingsValues[];
let closes: number;

function Harness({ app }: { app: App }) {
  const [open, setOpen] = useState(false);
  return (
    <AppContext.Provider value={app}>
      <button id="menu" onClick={() => setOpen(true)}>
        Menu
      </button>
      <SettingsDialog
        open={open}
        onClose={() => {
          closes += 1;
          setOpen(false);
        }}
      />
    </AppContext.Provider>
  );
}

/** The real app on fake ports; records what the dialog hands to the store. */
function mount(storage: Record<string, string> = {}) {
  closes = 0;
  saved = [];
  ports = createFakePorts({ storage });
  app = createApp(ports);
  app.start();
  const save = app.counter.saveSettings;
  app.counter.saveSettings = (values) => {
    saved.push(values);
    save(values);
  };
  host = document.createElement("div");
  document.body.appendChild(host);
  act(() => render(<Harness app={app} />, host));
}

afterEach(() => {
  act(() => render(null, host));
  host.remove();
});

const dialog = () => document.getElementById("settingsModal") as HTMLDialogElement;
const field = (name: string) => dialog().querySelector<HTMLInputElement>(`input[name="${name}"]`)!;
const isOpen = () => dialog().open;

function open() {
  const menu = document.getElementById("menu") as HTMLButtonElement;
  menu.focus();
  act(() => menu.click());
}

function type(name: string, text: string) {
  const input = field(name);
  act(() => {
    input.focus();
    input.value = text;
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

function key(target: Element, key: string, init: KeyboardEventInit = {}) {
  act(() => {
    target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init }));
  });
}

const escape = () => key(document.activeElement ?? dialog(), "Escape");

/** A press and a release, each on its own element; the click lands where they meet. */
function pressAndRelease(down: Element, up: Element) {
  act(() => {
    down.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
    up.dispatchEvent(new MouseEvent("mouseup", { bubbles: true }));
    const shared = down === up || down.contains(up) ? down : up.contains(down) ? up : dialog();
    shared.dispatchEvent(new MouseEvent("click", { bubbles: true }));
  });
}

describe("settings dialog", () => {
  it("opens with the store's values and the focus on the close button", () => {
    mount({
      timers: '{"Pomodoro":50,"Short Break":10,"Long Break":15,"LongBreakInterval":3}',
      autoStartPomodoros: "false",
      autoStartBreaks: "true",
    });
    open();
    expect(isOpen()).toBe(true);
    expect(
      ["Pomodoro", "Short Break", "Long Break", "LongBreakInterval"].map((name) => field(name).value),
    ).toEqual(["50", "10", "15", "3"]);
    expect(field("autoStartPomodoros").checked).toBe(false);
    expect(field("autoStartBreaks").checked).toBe(true);
    expect(document.activeElement?.getAttribute("aria-label")).toBe("Close");
  });

  it("closes on the close button and hands every value over, changed or not", () => {
    mount();
    open();
    act(() => (document.activeElement as HTMLButtonElement).click());
    expect(closes).toBe(1);
    expect(isOpen()).toBe(false);
    expect(saved).toEqual([DEFAULT_SETTINGS]);
    expect(document.activeElement?.id).toBe("menu");
    // The submitted fields by name, as the form held them.
    expect(ports.log.infos).toEqual([
      [
        "Settings saved:",
        {
          Pomodoro: "25",
          "Short Break": "5",
          "Long Break": "15",
          autoStartPomodoros: false,
          autoStartBreaks: false,
          LongBreakInterval: "4",
        },
      ],
    ]);
  });

  it("stays open while a field is invalid, then follows every change", () => {
    mount();
    open();
    type("Pomodoro", "");
    // Before the first submit a change is not checked.
    expect(field("Pomodoro").getAttribute("aria-invalid")).toBeNull();
    escape();
    expect(isOpen()).toBe(true);
    expect(closes).toBe(0);
    expect(saved).toEqual([]);
    expect(field("Pomodoro").getAttribute("aria-invalid")).toBe("true");
    expect(document.activeElement).toBe(field("Pomodoro"));
    // The refused field tells its range without a message in the layout.
    const described = () => {
      const id = field("Pomodoro").getAttribute("aria-describedby");
      return id === null ? null : document.getElementById(id)?.textContent;
    };
    expect(described()).toBe("Enter a whole number from 1 to 90.");
    expect(field("Pomodoro").title).toBe("Enter a whole number from 1 to 90.");
    expect(document.getElementById(field("Pomodoro").getAttribute("aria-describedby")!)!.className).toBe(
      "visually-hidden",
    );

    type("Pomodoro", "30");
    expect(field("Pomodoro").getAttribute("aria-invalid")).toBeNull();
    expect(described()).toBeNull();
    expect(field("Pomodoro").title).toBe("");
    type("Short Break", "0");
    expect(field("Short Break").getAttribute("aria-invalid")).toBe("true");
    type("Short Break", "5");
    escape();
    expect(isOpen()).toBe(false);
    expect(saved).toEqual([{ ...DEFAULT_SETTINGS, pomodoro: 30 }]);
  });

  it.each([
    [{ "Long Break": "91" }, "Long Break"],
    [{ LongBreakInterval: "0" }, "LongBreakInterval"],
    [{ LongBreakInterval: "2.5" }, "LongBreakInterval"],
    [{ "Short Break": "-" }, "Short Break"],
    [{ Pomodoro: "." }, "Pomodoro"],
    [{ LongBreakInterval: "", "Short Break": "100" }, "Short Break"],
  ] as [Record<string, string>, string][])("refuses %j and focuses %s", (texts, first) => {
    mount();
    open();
    for (const [name, text] of Object.entries(texts)) type(name, text);
    escape();
    expect(isOpen()).toBe(true);
    expect(saved).toEqual([]);
    expect(document.activeElement).toBe(field(first));
    for (const name of Object.keys(texts)) expect(field(name).getAttribute("aria-invalid")).toBe("true");
  });

  it("accepts the bounds and whole numbers written with a fraction or leading zero", () => {
    mount();
    open();
    type("Pomodoro", "90");
    type("Short Break", "05");
    type("Long Break", "4.0");
    type("LongBreakInterval", "1");
    escape();
    expect(saved).toEqual([
      { ...DEFAULT_SETTINGS, pomodoro: 90, shortBreak: 5, longBreak: 4, longBreakInterval: 1 },
    ]);
  });

  it("hands over a stepped value when Escape follows at once", () => {
    mount();
    open();
    const up = field("Short Break").parentElement!.querySelectorAll(".number-field__stepper")[0]!;
    act(() => {
      up.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, cancelable: true, button: 0 }));
      up.dispatchEvent(new PointerEvent("pointerup", { bubbles: true }));
      dialog().dispatchEvent(
        new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true }),
      );
    });
    expect(saved).toEqual([{ ...DEFAULT_SETTINGS, shortBreak: 6 }]);
  });

  it("repeats a held stepper after 300 ms, then every 50 ms", () => {
    mount();
    open();
    const down = field("Long Break").parentElement!.querySelectorAll(".number-field__stepper")[1]!;
    act(
      () =>
        void down.dispatchEvent(
          new PointerEvent("pointerdown", { bubbles: true, cancelable: true, button: 0 }),
        ),
    );
    expect(field("Long Break").value).toBe("14");
    act(() => ports.clock.advance(299));
    expect(field("Long Break").value).toBe("14");
    act(() => ports.clock.advance(1));
    expect(field("Long Break").value).toBe("13");
    act(() => ports.clock.advance(100));
    expect(field("Long Break").value).toBe("11");
    act(() => void down.dispatchEvent(new PointerEvent("pointerup", { bubbles: true })));
    act(() => ports.clock.advance(1000));
    expect(field("Long Break").value).toBe("11");
  });

  it("refuses a key that cannot be part of a number before it touches the selected text", () => {
    mount();
    open();
    const input = field("Pomodoro");
    /** A key as the engine handles it: unless refused, it replaces the selection. */
    const typeOverSelection = (char: string) =>
      act(() => {
        input.focus();
        input.setSelectionRange(0, input.value.length);
        const down = new KeyboardEvent("keydown", { key: char, bubbles: true, cancelable: true });
        if (!input.dispatchEvent(down)) return;
        input.value = char;
        input.dispatchEvent(new Event("input", { bubbles: true }));
      });
    for (const refused of ["x", " ", ",", "%"]) {
      typeOverSelection(refused);
      expect(input.value, refused).toBe("25");
    }
    typeOverSelection("4");
    expect(input.value).toBe("4");
  });

  it("steps with the arrow keys, by 10 with Shift, past the valid range", () => {
    mount();
    open();
    const interval = field("LongBreakInterval");
    key(interval, "ArrowUp");
    key(interval, "ArrowUp", { shiftKey: true });
    expect(interval.value).toBe("15");
    for (let i = 0; i < 2; i++) key(interval, "ArrowDown", { shiftKey: true });
    key(interval, "ArrowDown");
    expect(interval.value).toBe("-6");
  });

  it("filters typed characters and rewrites the number on losing the focus", () => {
    mount();
    open();
    type("Pomodoro", "0x7");
    expect(field("Pomodoro").value).toBe("07");
    act(() => field("Pomodoro").blur());
    expect(field("Pomodoro").value).toBe("7");
  });

  it("closes on a press and release on the backdrop, with the switches as set", () => {
    mount();
    open();
    act(() => field("autoStartBreaks").click());
    const panel = document.getElementById("settingsModal-content")!;
    pressAndRelease(panel, dialog());
    expect(isOpen()).toBe(true);
    pressAndRelease(dialog(), dialog());
    expect(isOpen()).toBe(false);
    expect(saved).toEqual([{ ...DEFAULT_SETTINGS, autoStartBreaks: true }]);
  });

  it("starts again from the store at the next opening", () => {
    mount();
    open();
    type("Pomodoro", "40");
    escape();
    expect(app.counter.get().formattedTime).toBe("40:00");
    open();
    expect(field("Pomodoro").value).toBe("40");
    // Checking on change lasts for the page's life, across openings.
    type("Pomodoro", "");
    expect(field("Pomodoro").getAttribute("aria-invalid")).toBe("true");
  });

  it("keeps its clicks from the element that owns it", () => {
    let ownerClicks = 0;
    mount();
    host.addEventListener("click", () => (ownerClicks += 1));
    open();
    ownerClicks = 0;
    act(() => field("autoStartPomodoros").click());
    pressAndRelease(dialog(), dialog());
    expect(ownerClicks).toBe(0);
  });
});
