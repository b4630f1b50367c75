import { describe, expect, it } from "vitest";

import { advance, precisionFor, retarget, springTo, type Spring } from "./spring";

/** Milliseconds until the spring first covers `fraction` of its way, and until it rests. */
function timeline(from: number, to: number, fraction: number): { reached: number; rest: number } {
  let spring: Spring = springTo(from, to);
  let reached = -1;
  for (let ms = 1; ms <= 5000; ms++) {
    spring = advance(spring, 1);
    if (reached < 0 && (spring.value - from) / (to - from) >= fraction) reached = ms;
    if (spring.atRest) return { reached, rest: ms };
  }
  throw new Error("never came to rest");
}

describe("spring", () => {
  it.each([
    // from, to, fraction, ms to reach it (±5)
    [0, 1, 0.5, 130],
    [0, 1, 0.9, 300],
    [0, 1, 0.99, 510],
    [1, 0, 0.5, 130],
    [0, -110, 0.99, 510],
    [0, 2, 0.9, 300],
  ])("from %d to %d covers %d of the way after about %d ms", (from, to, fraction, ms) => {
    expect(Math.abs(timeline(from, to, fraction).reached - ms)).toBeLessThanOrEqual(5);
  });

  it.each([
    [0, 1],
    [1, 0],
    [0, -110],
  ])("from %d to %d rests after about 0.71 s, exactly on the target", (from, to) => {
    const { rest } = timeline(from, to, 1);
    expect(Math.abs(rest - 710)).toBeLessThanOrEqual(5);
    const rested = advance(springTo(from, to), rest);
    expect(rested).toMatchObject({ atRest: true, value: to, velocity: 0 });
  });

  it("does not overshoot the target", () => {
    let spring = springTo(0, 1);
    let highest = 0;
    while (!spring.atRest) {
      spring = advance(spring, 1);
      highest = Math.max(highest, spring.value);
    }
    expect(highest).toBe(1);
  });

  it.each([
    [0, 1, 0.001],
    [0, -110, 0.11],
    [0, 5000, 1],
    [2, 2, 0.005],
  ])("precision from %d to %d is %d", (from, to, precision) => {
    expect(precisionFor(from, to)).toBeCloseTo(precision, 10);
  });

  it("is at rest from the start when there is nowhere to go", () => {
    expect(springTo(2, 2).atRest).toBe(true);
    expect(advance(springTo(2, 2), 100)).toEqual(springTo(2, 2));
  });

  it("advances the same in one call as in many", () => {
    let stepped = springTo(0, 1);
    for (let i = 0; i < 16; i++) stepped = advance(stepped, 1);
    expect(advance(springTo(0, 1), 16)).toEqual(stepped);
  });

  it("retargets from the value shown, at rest, and keeps a motion whose target is unchanged", () => {
    const moving = advance(springTo(0, 1), 100);
    expect(retarget(moving, 1)).toBe(moving);
    const back = retarget(moving, 0);
    expect(back).toMatchObject({ value: moving.value, target: 0, velocity: 0, atRest: false });
    expect(back.precision).toBeCloseTo(moving.value * 0.001, 10);
  });
});
