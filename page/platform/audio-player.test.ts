// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";

import { createElementPool } from "./audio";

/** A pool over real (happy-dom) elements whose play() is scripted and recorded. */
function pool(refuse = false) {
  const elements: HTMLAudioElement[] = [];
  const plays: { element: number; from: number }[] = [];
  const player = createElementPool((url) => {
    const audio = new Audio(url);
    const index = elements.push(audio) - 1;
    audio.play = async () => {
      if (refuse) throw new DOMException("refused", "NotAllowedError");
      plays.push({ element: index, from: audio.currentTime });
    };
    return audio;
  });
  return { player, elements, plays };
}

const CLIP = "blob:fokusari://app/clip";

describe("clip element pool", () => {
  it("plays overlapping clips on separate elements and a later play on an element whose clip is over, from its start", async () => {
    const { player, elements, plays } = pool();
    await player(CLIP).play();
    await player(CLIP).play();
    expect(elements).toHaveLength(2);

    elements[0]!.currentTime = 2.8;
    elements[0]!.dispatchEvent(new Event("ended"));
    await player(CLIP).play();
    await player("blob:fokusari://app/other").play();

    expect(elements).toHaveLength(3);
    expect(plays).toEqual([
      { element: 0, from: 0 },
      { element: 1, from: 0 },
      { element: 0, from: 0 },
      { element: 2, from: 0 },
    ]);
  });

  it("empties and drops an element that failed, so a later play gets a new one", async () => {
    const { player, elements } = pool();
    await player(CLIP).play();
    elements[0]!.dispatchEvent(new Event("error"));
    // A late ended after the error must not put it back.
    elements[0]!.dispatchEvent(new Event("ended"));
    expect(elements[0]!.hasAttribute("src")).toBe(false);

    await player(CLIP).play();
    expect(elements).toHaveLength(2);
  });

  it("passes a refused play on and keeps the element for the next play", async () => {
    const { player, elements } = pool(true);
    await expect(player(CLIP).play()).rejects.toThrow("refused");
    await expect(player(CLIP).play()).rejects.toThrow("refused");
    expect(elements).toHaveLength(1);
  });
});
