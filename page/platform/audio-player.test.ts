// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";

import { createReleasingPlayer } from "./audio";

describe("clip player", () => {
  it.each(["ended", "error"])("empties itself once its clip is over (%s), so its media pipeline goes at once", (event) => {
    const player = createReleasingPlayer("blob:fokusari://app/clip");
    expect(player.getAttribute("src")).toBe("blob:fokusari://app/clip");
    player.dispatchEvent(new Event(event));
    expect(player.hasAttribute("src")).toBe(false);
  });
});
