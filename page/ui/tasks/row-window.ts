// Which rows of a long task list are in the document. Styling every row of a list of
// 10,000 tasks froze the page for seconds at start and at every change of mode, so
// past WINDOW_FROM tasks only the rows near the viewport are drawn; spacers of the
// right height stand for the rest, so the page scrolls as if all were there.

/** Lists up to this long are drawn whole, exactly as they always were. */
export const WINDOW_FROM = 50;
/** Rows are drawn this far (px) above and below the viewport, so scrolling rarely shows a gap. */
export const OVERSCAN_PX = 800;
/**
 * Height assumed for a row not drawn yet: a row whose name fits on one line, as
 * drawn. A row drawn at another height moves the rows below it; when it is above the
 * viewport the page is scrolled by as much, which would also stop a smooth scroll.
 */
export const ROW_ESTIMATE_PX = 70;

export interface RowRange {
  start: number;
  /** One past the last row. */
  end: number;
}

/**
 * The top of each row measured from the list's top, and at the end the list's height
 * plus one gap: rows drawn before keep the height they had, the others are estimated.
 */
export function rowOffsets(
  rows: readonly { id: string }[],
  heights: ReadonlyMap<string, number>,
  estimate: number,
  gap: number,
): Float64Array {
  const offsets = new Float64Array(rows.length + 1);
  for (let i = 0; i < rows.length; i++)
    offsets[i + 1] = offsets[i]! + (heights.get(rows[i]!.id) ?? estimate) + gap;
  return offsets;
}

/** First index whose value is above `limit` (or at least `limit`) in an ascending array, or its length. */
function firstPast(values: Float64Array, limit: number, orEqual: boolean): number {
  let low = 0;
  let high = values.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    const value = values[middle]!;
    if (value > limit || (orEqual && value === limit)) high = middle;
    else low = middle + 1;
  }
  return low;
}

/**
 * The rows any part of which lies between `top - overscan` and `bottom + overscan`,
 * both measured from the list's top. Empty (start = end) when the list is that far away.
 */
export function rangeInView(
  offsets: Float64Array,
  gap: number,
  top: number,
  bottom: number,
  overscan: number,
): RowRange {
  const count = offsets.length - 1;
  // Row i spans offsets[i] to offsets[i + 1] - gap: the first row drawn is the first
  // whose bottom is past the top edge, the last the last whose top is before the bottom.
  const start = Math.min(count, Math.max(0, firstPast(offsets, top - overscan + gap, false) - 1));
  const end = Math.min(count, firstPast(offsets, bottom + overscan, true));
  return { start, end: Math.max(start, end) };
}

/** Rows drawn whatever the scroll position, dropping those out of the list. */
export function rowsToDraw(range: RowRange, pinned: Iterable<number>, count: number): number[] {
  const drawn = new Set<number>();
  for (let i = Math.max(0, range.start); i < Math.min(count, range.end); i++) drawn.add(i);
  for (const i of pinned) if (Number.isInteger(i) && i >= 0 && i < count) drawn.add(i);
  return [...drawn].sort((a, b) => a - b);
}

export type ListPiece = { row: number } | { spacer: RowRange; height: number };

/**
 * The list's children in order: each drawn row, and a spacer for each run of rows not
 * drawn. The list's flex gap also falls between a spacer and its neighbours, so a
 * spacer is one gap shorter than the rows it stands for.
 */
export function listPieces(drawn: readonly number[], offsets: Float64Array, gap: number): ListPiece[] {
  const count = offsets.length - 1;
  const pieces: ListPiece[] = [];
  let next = 0;
  const spacerTo = (end: number) => {
    if (end > next)
      pieces.push({ spacer: { start: next, end }, height: offsets[end]! - offsets[next]! - gap });
  };
  for (const row of drawn) {
    spacerTo(row);
    pieces.push({ row });
    next = row + 1;
  }
  spacerTo(count);
  return pieces;
}
