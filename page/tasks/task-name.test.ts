import { describe, expect, it } from "vitest";

import { MAX_TASK_NAME_BYTES, isTaskNameTooLong, utf8Length } from "./task-name";

describe("task name length", () => {
  it.each([
    ["", 0],
    ["Review", 6],
    ["é", 2],
    ["€", 3],
    ["😀", 4],
    ["\uD800", 3],
    ["a\uDC00b", 5],
  ])("counts %j as %i UTF-8 bytes", (text, bytes) => {
    expect(utf8Length(text)).toBe(bytes);
    expect(new TextEncoder().encode(text).length).toBe(bytes);
  });

  it.each([
    ["a", MAX_TASK_NAME_BYTES, false],
    ["a", MAX_TASK_NAME_BYTES + 1, true],
    ["é", MAX_TASK_NAME_BYTES / 2, false],
    ["é", MAX_TASK_NAME_BYTES / 2 + 1, true],
    ["€", Math.floor(MAX_TASK_NAME_BYTES / 3), false],
    ["€", Math.floor(MAX_TASK_NAME_BYTES / 3) + 1, true],
    ["😀", MAX_TASK_NAME_BYTES / 4, false],
    ["😀", MAX_TASK_NAME_BYTES / 4 + 1, true],
  ])("%j repeated %i times is too long: %s", (char, times, tooLong) => {
    expect(isTaskNameTooLong(char.repeat(times))).toBe(tooLong);
  });
});
