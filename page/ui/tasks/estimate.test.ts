import { describe, expect, it } from "vitest";

import { estimateToSave, filterText, isAllowedChar, readEstimate, rewriteOnBlur, stepText } from "./estimate";
import { finishTime } from "./finish-time";

describe("estimate text rules", () => {
  it.each([
    ["5", 5],
    ["1.5", 1],
    ["+7", 7],
    ["-3", -3],
    ["12abc", 12],
    ["1e3", 1],
    ["", null],
    ["-", null],
    [".", null],
    [".5", null],
    ["e5", null],
  ])("reads %j as %j", (text, value) => {
    expect(readEstimate(text)).toBe(value);
  });

  it.each([
    ["", ""],
    ["e", null],
    ["E12", null],
    ["25", "20"],
    ["0", "1"],
    ["-4", "1"],
    ["07", "7"],
    ["1e1", "10"],
    ["1.5", "1.5"],
    ["+", "1"],
    ["1-2", "1"],
    ["20", "20"],
  ])("rewrites %j on leaving as %j", (text, rewritten) => {
    expect(rewriteOnBlur(text)).toBe(rewritten);
  });

  it.each([
    ["", 1, "1"],
    ["", -1, "1"],
    ["-", 1, "1"],
    ["5", 1, "6"],
    ["5", 10, "15"],
    ["15", 10, "20"],
    ["5", -10, "1"],
    ["25", -1, "20"],
    ["1.5", 1, "2.5"],
  ])("steps %j by %d to %j", (text, delta, next) => {
    expect(stepText(text, delta)).toBe(next);
  });

  it("lets only digits, signs, points and exponents in", () => {
    expect([..."0123456789+-.eE"].every(isAllowedChar)).toBe(true);
    expect(["a", " ", ",", "x", "Enter"].some(isAllowedChar)).toBe(false);
    expect(filterText(" 1 2,x.5e-\n")).toBe("12.5e-");
  });

  it.each([
    [7, 3, 7],
    [25, 3, 20],
    [-2, 3, 1],
    [null, 3, 3],
    [null, 1, 1],
    [null, Number.NaN, 1],
  ])("saves a reading of %j with fallback %j as %j", (reading, fallback, saved) => {
    expect(estimateToSave(reading, fallback)).toBe(saved);
  });
});

describe("finishTime", () => {
  const at = (h: number, m: number) => new Date(2026, 0, 15, h, m).getTime();

  it.each([
    [at(10, 0), 25, 4, "11:40"],
    [at(9, 0), 1, 5, "09:05"],
    [at(21, 0), 25, 3, "22:15"],
    [at(23, 30), 25, 2, "00:20"],
    [at(8, 7), 25, 0, "08:07"],
  ])("at %d with %d-minute pomodoros × %d gives %s", (now, minutes, total, shown) => {
    expect(finishTime(now, minutes, total)).toBe(shown);
  });

  it.each([
    [at(10, 0), 25, 4, 5, "11:45"],
    [at(23, 50), 25, 0, 15, "00:05"],
  ])(
    "at %d with %d-minute pomodoros × %d extended by %d min gives %s",
    (now, minutes, total, extended, shown) => {
      expect(finishTime(now, minutes, total, extended)).toBe(shown);
    },
  );

  it("shows a placeholder instead of throwing on a total that is no number", () => {
    expect(finishTime(at(10, 0), 25, Number.NaN)).toBe("--:--");
  });
});
