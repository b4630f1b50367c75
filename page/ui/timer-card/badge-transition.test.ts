import { describe, expect, it } from "vitest";

import { BadgeTransition, type BadgeLook } from "./badge-transition";

function started(...modes: Parameters<BadgeTransition["show"]>[0][]): BadgeTransition {
  const transition = new BadgeTransition();
  for (const mode of modes) transition.show(mode);
  return transition;
}

const shift = (look: BadgeLook | undefined) => Number(/,(-?[\d.e-]+)%\)$/.exec(look?.transform ?? "")?.[1]);
const byMode = (transition: BadgeTransition, mode: string) =>
  transition.looks().find((look) => look.mode === mode);

describe("badge transition", () => {
  it("fades the first badge in where it stands; its stacking order jumps to 2 only at rest", () => {
    const transition = started("Pomodoro");
    expect(transition.looks()).toEqual([
      { mode: "Pomodoro", leaving: false, opacity: 0, transform: "translate(-50%,0%)", zIndex: 0 },
    ]);
    transition.advance(130);
    const half = transition.looks()[0]!;
    expect(half.opacity).toBeCloseTo(0.5, 1);
    expect(half.zIndex).toBe(0);
    expect(half.transform).toBe("translate(-50%,0%)");
    transition.advance(600);
    expect(transition.looks()).toEqual([
      { mode: "Pomodoro", leaving: false, opacity: 1, transform: "translate(-50%,0%)", zIndex: 2 },
    ]);
    expect(transition.moving).toBe(false);
  });

  it("on a change of mode raises and fades the old badge above the new one, then drops it", () => {
    const transition = started("Pomodoro");
    transition.advance(1000);
    transition.show("Short Break");
    transition.advance(130);
    const leaving = byMode(transition, "Pomodoro")!;
    const entering = byMode(transition, "Short Break")!;
    expect(leaving).toMatchObject({ leaving: true, zIndex: 2 });
    expect(leaving.opacity).toBeCloseTo(0.5, 1);
    expect(shift(leaving)).toBeCloseTo(-55, -1);
    expect(entering).toMatchObject({ leaving: false, zIndex: 0 });
    expect(entering.opacity).toBeCloseTo(0.5, 1);

    transition.advance(600);
    expect(transition.looks().map((look) => look.mode)).toEqual(["Short Break"]);
    expect(transition.moving).toBe(false);
  });

  it("repeating the mode shown changes nothing", () => {
    const transition = started("Pomodoro");
    transition.advance(200);
    const before = transition.looks();
    transition.show("Pomodoro");
    expect(transition.looks()).toEqual(before);
  });

  it("a second change mid-way starts from the values shown while the first leaver carries on", () => {
    const single = started("Pomodoro");
    single.advance(1000);
    single.show("Short Break");
    single.advance(400);

    const transition = started("Pomodoro");
    transition.advance(1000);
    transition.show("Short Break");
    transition.advance(200);
    const shownThen = byMode(transition, "Short Break")!.opacity;
    transition.show("Long Break");

    // The Short Break badge now leaves from where it was, not from full opacity.
    const turned = byMode(transition, "Short Break")!;
    expect(turned).toMatchObject({ leaving: true, opacity: shownThen });
    expect(byMode(transition, "Long Break")).toMatchObject({ leaving: false, opacity: 0 });

    transition.advance(200);
    expect(byMode(transition, "Pomodoro")).toEqual(byMode(single, "Pomodoro"));
    expect(byMode(transition, "Short Break")!.opacity).toBeLessThan(shownThen);
    expect(shift(byMode(transition, "Short Break"))).toBeLessThan(0);

    transition.advance(1000);
    expect(transition.looks().map((look) => look.mode)).toEqual(["Long Break"]);
  });

  it("a badge still leaving comes back from where it is when its mode returns", () => {
    const transition = started("Pomodoro");
    transition.advance(1000);
    transition.show("Short Break");
    transition.advance(200);
    const risen = byMode(transition, "Pomodoro")!;
    transition.show("Pomodoro");
    expect(transition.looks()).toHaveLength(2);
    expect(byMode(transition, "Pomodoro")).toMatchObject({
      leaving: false,
      opacity: risen.opacity,
      transform: risen.transform,
    });
    transition.advance(1000);
    expect(transition.looks()).toEqual([
      { mode: "Pomodoro", leaving: false, opacity: 1, transform: "translate(-50%,0%)", zIndex: 2 },
    ]);
  });

  it("keeps fractions of a millisecond for the next frame", () => {
    const whole = started("Pomodoro");
    whole.advance(50);
    const split = started("Pomodoro");
    for (let i = 0; i < 3; i++) split.advance(16.667);
    split.advance(0);
    expect(split.looks()).toEqual(whole.looks());
  });
});
