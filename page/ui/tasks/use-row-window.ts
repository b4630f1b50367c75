import type { RefObject } from "preact";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";

import type { Task } from "../../tasks/task-types";
import {
  type ListPiece,
  OVERSCAN_PX,
  ROW_ESTIMATE_PX,
  type RowRange,
  WINDOW_FROM,
  listPieces,
  rangeInView,
  rowOffsets,
  rowsToDraw,
} from "./row-window";

export interface RowWindow {
  /** Whether only some rows are drawn (the list is longer than WINDOW_FROM). */
  windowed: boolean;
  /** The list's children in order when windowed. */
  pieces: ListPiece[];
  onFocusIn(event: FocusEvent): void;
  onFocusOut(event: FocusEvent): void;
}

const WHOLE_LIST: RowRange = { start: 0, end: WINDOW_FROM };
const sameRange = (a: RowRange, b: RowRange) => a.start === b.start && a.end === b.end;

/**
 * Draws the rows of a long list near the viewport of the page's own scroll, plus
 * the rows a person is on: the first and the last (so Tab enters and leaves the list
 * in order), the focused row and its neighbours (so Tab and Shift+Tab find the next
 * row drawn, and a row scrolled away keeps the focus) and rows in edit mode (so what
 * is typed there survives scrolling). Rows keep the height they were measured at.
 */
export function useRowWindow(
  list: RefObject<HTMLElement>,
  tasks: readonly Task[],
  editing: ReadonlySet<string>,
): RowWindow {
  const windowed = tasks.length > WINDOW_FROM;
  const heights = useRef(new Map<string, number>());
  const gap = useRef(0);
  // Bumped when a measured height changes, to lay the offsets out again.
  const [measured, setMeasured] = useState(0);
  // Until the first measurement, the rows a list had before it grew past WINDOW_FROM,
  // so a row that has the focus is not taken out from under it.
  const [range, setRange] = useState<RowRange>(WHOLE_LIST);
  const [focusedId, setFocusedId] = useState<string | null>(null);

  const offsets = useMemo(
    () => (windowed ? rowOffsets(tasks, heights.current, ROW_ESTIMATE_PX, gap.current) : new Float64Array(1)),
    [windowed, tasks, measured],
  );
  const latestOffsets = useRef(offsets);
  latestOffsets.current = offsets;

  const updateRange = useCallback(() => {
    const element = list.current;
    if (!element) return;
    const top = -element.getBoundingClientRect().top;
    const next = rangeInView(latestOffsets.current, gap.current, top, top + window.innerHeight, OVERSCAN_PX);
    setRange((shown) => (sameRange(shown, next) ? shown : next));
  }, [list]);

  useEffect(() => {
    if (!windowed) {
      setRange(WHOLE_LIST);
      return;
    }
    window.addEventListener("scroll", updateRange, { passive: true });
    window.addEventListener("resize", updateRange);
    return () => {
      window.removeEventListener("scroll", updateRange);
      window.removeEventListener("resize", updateRange);
    };
  }, [windowed, updateRange]);

  // After each draw: measure the rows drawn, keep what is in view where it was, and
  // follow the viewport. Runs before the frame is painted.
  useLayoutEffect(() => {
    const element = list.current;
    if (!windowed || !element) return;
    const style = getComputedStyle(element);
    const measuredGap = parseFloat(style.rowGap);
    const gapNow = Number.isFinite(measuredGap) ? measuredGap : 0;
    let changed = gapNow !== gap.current;
    gap.current = gapNow;
    // A row above the viewport drawn taller or shorter than assumed moves everything
    // below it; scroll by as much, as a browser's scroll anchoring would.
    let shift = 0;
    for (const child of element.children) {
      const position = Number(child.getAttribute("aria-posinset"));
      const task = tasks[position - 1];
      if (!task) continue;
      const box = child.getBoundingClientRect();
      // Nothing laid out (not displayed): keep what is known.
      if (box.height <= 0) continue;
      const before = heights.current.get(task.id) ?? ROW_ESTIMATE_PX;
      if (Math.abs(box.height - before) < 0.5) continue;
      heights.current.set(task.id, box.height);
      changed = true;
      if (box.bottom <= 0) shift += box.height - before;
    }
    if (shift !== 0) window.scrollBy(0, shift);
    // A list that has just grown past WINDOW_FROM did not follow the focus yet.
    if (focusedId === null) {
      const active = element.ownerDocument.activeElement;
      const row = active && element.contains(active) ? active.closest("[aria-posinset]") : null;
      const task = row ? tasks[Number(row.getAttribute("aria-posinset")) - 1] : undefined;
      if (task) setFocusedId(task.id);
    }
    if (changed) setMeasured((n) => n + 1);
    else updateRange();
  });

  // Heights of tasks that are gone are not needed again.
  useEffect(() => {
    if (heights.current.size <= tasks.length) return;
    const ids = new Set(tasks.map((task) => task.id));
    for (const id of heights.current.keys()) if (!ids.has(id)) heights.current.delete(id);
  }, [tasks]);

  const onFocusIn = useCallback(
    (event: FocusEvent) => {
      if (!windowed || !(event.target instanceof Element)) return;
      const row = event.target.closest("[aria-posinset]");
      const task = row ? tasks[Number(row.getAttribute("aria-posinset")) - 1] : undefined;
      setFocusedId(task ? task.id : null);
    },
    [windowed, tasks],
  );
  const onFocusOut = useCallback(
    (event: FocusEvent) => {
      // Focus that leaves the window (relatedTarget null) comes back to the same row.
      const to = event.relatedTarget;
      if (to instanceof Node && !list.current?.contains(to)) setFocusedId(null);
    },
    [list],
  );

  const pieces = useMemo(() => {
    if (!windowed) return [];
    const pinned = [0, tasks.length - 1];
    const focused = focusedId === null ? -1 : tasks.findIndex((task) => task.id === focusedId);
    if (focused >= 0) pinned.push(focused - 1, focused, focused + 1);
    if (editing.size > 0) tasks.forEach((task, index) => editing.has(task.id) && pinned.push(index));
    return listPieces(rowsToDraw(range, pinned, tasks.length), offsets, gap.current);
  }, [windowed, tasks, offsets, range, focusedId, editing]);

  return { windowed, pieces, onFocusIn, onFocusOut };
}
