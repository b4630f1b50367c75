import { describe, expect, it } from "vitest";

import { filterTyped, parseNumberText, rewriteOnBlur, stepText, wholeNumberIn } from "./number-text";

describe("number field text", () => {
  it.each([
    ["12", "12"],
    ["1a2", "12"],
    ["-1.5e+3", "-1.5e+3"],
    ["  7 ", "7"],
    ["½,3", "3"],
  ])("typing %j keeps %j", (typed, kept) => {
    expect(filterTyped(typed)).toBe(kept);
  });

  it.each([
    ["5", 1, "6"],
    ["5", -1, "4"],
    ["5", 10, "15"],
    ["0", -1, "-1"],
    ["", 1, "1"],
    ["-", -1, "-1"],
    ["2.5", 1, "3.5"],
    ["0.1", 0.2, "0.3"],
    ["95", 1, "96"],
  ])("stepping %j by %d gives %j (no bounds of its own)", (text, by, next) => {
    expect(stepText(text, by)).toBe(next);
  });

  it.each([
    ["07", "7"],
    ["4.0", "4"],
    ["+5", "5"],
    ["e5", ""],
    ["E", ""],
    ["-", "-"],
    ["", ""],
    ["1e1", "10"],
    ["1.", "1"],
  ])("losing the focus rewrites %j as %j", (text, rewritten) => {
    expect(rewriteOnBlur(text)).toBe(rewritten);
  });

  it.each([
    ["05", 5],
    ["4.0", 4],
    ["90", 90],
    ["1", 1],
    [" 30 ", 30],
    ["91", null],
    ["0", null],
    ["4.5", null],
    ["2.5", null],
    ["-", null],
    [".", null],
    ["", null],
    ["e", null],
  ])("%j as a whole number from 1 to 90 is %j", (text, value) => {
    expect(wholeNumberIn(text, 1, 90)).toBe(value);
  });

  it("reads no number from malformed text", () => {
    expect(["1e", "+-1", "1.2.3", "Infinity"].map(parseNumberText)).toEqual([null, null, null, null]);
  });
});
