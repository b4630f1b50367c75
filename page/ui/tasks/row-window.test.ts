import { describe, expect, it } from "vitest";

import { type ListPiece, listPieces, rangeInView, rowOffsets, rowsToDraw } from "./row-window";

const GAP = 8;
const rows = (count: number) => Array.from({ length: count }, (_, i) => ({ id: `t${i}` }));

describe("rowOffsets", () => {
  it("uses the height a row was measured at and the estimate for the others, a gap after each", () => {
    const offsets = rowOffsets(
      rows(4),
      new Map([
        ["t1", 100],
        ["t3", 10],
      ]),
      66,
      GAP,
    );
    expect([...offsets]).toEqual([0, 74, 182, 256, 274]);
  });
});

describe("rangeInView", () => {
  // Ten rows of 66 px: row i spans 74 i to 74 i + 66.
  const offsets = rowOffsets(rows(10), new Map(), 66, GAP);

  it.each([
    ["the list's top in a short viewport", 0, 100, 0, { start: 0, end: 2 }],
    ["a viewport whose top is in the gap after row 0", 70, 140, 0, { start: 1, end: 2 }],
    ["a viewport whose top is on row 0's last pixel", 65, 140, 0, { start: 0, end: 2 }],
    ["a viewport ending exactly where row 2 starts", 0, 148, 0, { start: 0, end: 2 }],
    ["the middle, widened by the overscan", 370, 440, 74, { start: 4, end: 7 }],
    ["the last rows", 600, 900, 0, { start: 8, end: 10 }],
    ["a viewport far above the list", -2000, -1000, 200, { start: 0, end: 0 }],
    ["a viewport far below the list", 5000, 6000, 200, { start: 10, end: 10 }],
    ["a viewport taller than the list", -500, 5000, 0, { start: 0, end: 10 }],
  ])("%s", (_, top, bottom, overscan, range) => {
    expect(rangeInView(offsets, GAP, top, bottom, overscan)).toEqual(range);
  });

  it("gives nothing for an empty list", () => {
    expect(rangeInView(rowOffsets([], new Map(), 66, GAP), GAP, 0, 1000, 800)).toEqual({
      start: 0,
      end: 0,
    });
  });
});

describe("rowsToDraw", () => {
  it("adds the pinned rows to the range, in order, once, and drops those out of the list", () => {
    expect(rowsToDraw({ start: 4, end: 7 }, [0, 9, 5, -1, 6, 7, 12, Number.NaN], 10)).toEqual([
      0, 4, 5, 6, 7, 9,
    ]);
    // A range left from a longer list.
    expect(rowsToDraw({ start: 8, end: 20 }, [], 10)).toEqual([8, 9]);
  });
});

describe("listPieces", () => {
  // Lays the pieces out as the list's flex column does and gives each drawn row's top.
  function layOut(pieces: ListPiece[], heightOf: (row: number) => number) {
    const tops = new Map<number, number>();
    let y = 0;
    for (const piece of pieces) {
      if ("row" in piece) {
        tops.set(piece.row, y);
        y += heightOf(piece.row) + GAP;
      } else y += piece.height + GAP;
    }
    return { tops, height: y - GAP };
  }

  const heights = new Map([
    ["t2", 120],
    ["t5", 30],
  ]);
  const offsets = rowOffsets(rows(8), heights, 66, GAP);
  const heightOf = (row: number) => heights.get(`t${row}`) ?? 66;

  it.each([
    ["every row", [0, 1, 2, 3, 4, 5, 6, 7]],
    ["the first and the last with a run between", [0, 3, 4, 7]],
    ["a run in the middle only", [2, 3]],
    ["nothing", []],
  ])("puts each drawn row where it would be with every row drawn: %s", (_, drawn) => {
    const pieces = listPieces(drawn, offsets, GAP);
    expect(pieces.filter((piece) => "row" in piece).map((piece) => (piece as { row: number }).row)).toEqual(
      drawn,
    );
    const { tops, height } = layOut(pieces, heightOf);
    for (const row of drawn) expect(tops.get(row), `row ${row}`).toBe(offsets[row]);
    expect(height).toBe(offsets[8]! - GAP);
  });

  it("stands one spacer for each run of rows not drawn", () => {
    expect(listPieces([0, 3, 7], offsets, GAP)).toEqual([
      { row: 0 },
      { spacer: { start: 1, end: 3 }, height: 66 + GAP + 120 },
      { row: 3 },
      { spacer: { start: 4, end: 7 }, height: 66 + GAP + 30 + GAP + 66 },
      { row: 7 },
    ]);
  });
});
