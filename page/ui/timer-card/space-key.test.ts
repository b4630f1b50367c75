// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";

import { listenForSpace } from "./space-key";

afterEach(() => {
  document.body.innerHTML = "";
});

function press(target: Element, init: KeyboardEventInit = {}) {
  const event = new KeyboardEvent("keydown", { key: " ", bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event;
}

describe("Space", () => {
  it("starts or pauses only where the focus takes no Space of its own", () => {
    document.body.innerHTML = `
      <main id="plain"><p id="text">25:00</p></main>
      <input id="field"><textarea id="area"></textarea><button id="button">Skip</button>
      <div role="switch" id="switch"></div><ul role="menu"><li role="menuitem" id="item">Edit</li></ul>
      <dialog id="closed"><p id="in-closed">x</p></dialog>`;
    let toggles = 0;
    const stop = listenForSpace(document, () => toggles++);
    const cases: [string, number][] = [
      ["plain", 1],
      ["text", 1],
      ["field", 0],
      ["area", 0],
      ["button", 0],
      ["switch", 0],
      ["item", 0],
      ["in-closed", 0],
    ];
    for (const [id, expected] of cases) {
      toggles = 0;
      const event = press(document.getElementById(id)!);
      expect({ id, toggles, prevented: event.defaultPrevented }).toEqual({
        id,
        toggles: expected,
        prevented: expected === 1,
      });
    }
    // Other keys and Space with a modifier keep their meaning.
    toggles = 0;
    press(document.getElementById("text")!, { key: "Enter" });
    press(document.getElementById("text")!, { ctrlKey: true });
    press(document.getElementById("text")!, { repeat: true });
    expect(toggles).toBe(0);
    stop();
    press(document.getElementById("text")!);
    expect(toggles).toBe(0);
  });

  it("does nothing while a dialog is open, wherever the focus is", () => {
    document.body.innerHTML = `<p id="text">25:00</p><dialog open><p>Settings</p></dialog>`;
    let toggles = 0;
    const stop = listenForSpace(document, () => toggles++);
    press(document.getElementById("text")!);
    expect(toggles).toBe(0);
    stop();
  });
});
