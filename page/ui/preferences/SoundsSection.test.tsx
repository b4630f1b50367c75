// @vitest-environment happy-dom
import { act } from "preact/test-utils";
import { describe, expect, it } from "vitest";

import { SOUND_PREFERENCES_KEY } from "../../cues/sound-preferences";
import { mountApp } from "../test-mount";
import { SoundsSection } from "./SoundsSection";

const box = (root: HTMLElement, cue: string) =>
  root.querySelector<HTMLFieldSetElement>(`[data-cue="${cue}"]`)!;

async function fire(element: HTMLInputElement | HTMLSelectElement, value: string, type: "input" | "change") {
  await act(() => {
    element.value = value;
    element.dispatchEvent(new Event(type, { bubbles: true }));
  });
}

const stored = (storage: { getItem(key: string): string | null }) =>
  JSON.parse(storage.getItem(SOUND_PREFERENCES_KEY) ?? "null") as unknown;

describe("the Sounds section", () => {
  it("shows today's clips at full level and stores nothing until something is changed", async () => {
    const { root, ports } = await mountApp(<SoundsSection />);
    const cues = [...root.querySelectorAll("fieldset legend")].map((legend) => legend.textContent);
    expect(cues).toEqual([
      "Start of a focus period",
      "Start of a short break",
      "Start of a long break",
      "End of a period",
    ]);
    for (const fieldset of root.querySelectorAll("fieldset")) {
      expect(fieldset.querySelector("select")!.value).toBe("own");
      expect(fieldset.querySelector("output")!.textContent).toBe("100 %");
    }
    expect(ports.storage.getItem(SOUND_PREFERENCES_KEY)).toBeNull();
  });

  it("stores each change, plays the cue now at its volume, and mutes all at once", async () => {
    const { root, ports } = await mountApp(<SoundsSection />);
    const end = box(root, "periodEnd");
    await fire(end.querySelector("select")!, "bell", "change");
    await fire(end.querySelector<HTMLInputElement>("input[type=range]")!, "40", "input");
    expect(end.querySelector("output")!.textContent).toBe("40 %");
    await act(() => end.querySelector("button")!.click());
    expect(ports.audio.played.at(-1)).toBe("/sounds/bell.mp3");
    expect(ports.audio.gains.at(-1)).toBe(0.4);

    const focus = box(root, "focusStart");
    await fire(focus.querySelector("select")!, "none", "change");
    expect(focus.querySelector("button")!.disabled).toBe(true);

    await act(() => root.querySelector<HTMLInputElement>("input[role=switch]")!.click());
    expect(stored(ports.storage)).toMatchObject({
      muted: true,
      cues: {
        periodEnd: { sound: "bell", volume: 40 },
        focusStart: { sound: "none", volume: 100 },
        shortBreakStart: { sound: "own", volume: 100 },
      },
    });
  });

  it("opens on what was stored", async () => {
    const { root } = await mountApp(<SoundsSection />, {
      storage: {
        [SOUND_PREFERENCES_KEY]: JSON.stringify({
          muted: true,
          cues: { longBreakStart: { sound: "woodBlock", volume: 25 } },
        }),
      },
    });
    expect(root.querySelector<HTMLInputElement>("input[role=switch]")!.checked).toBe(true);
    expect(box(root, "longBreakStart").querySelector("select")!.value).toBe("woodBlock");
    expect(box(root, "longBreakStart").querySelector("output")!.textContent).toBe("25 %");
  });
});
