const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [tabindex]';

/** The Tab stops inside `scope`, in document order: focusable, shown, not taken out. */
function tabStops(scope: ParentNode): HTMLElement[] {
  return Array.from(scope.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (element) => element.tabIndex >= 0 && element.getClientRects().length > 0,
  );
}

/**
 * Tab from the last stop goes to the first, Shift+Tab from the first to the last. Left
 * to the web view, the focus would leave the page for the window around it: a stop
 * where nothing shows the focus.
 */
export function cycleTab(event: KeyboardEvent, scope: ParentNode): void {
  if (event.key !== "Tab" || event.defaultPrevented || event.altKey || event.ctrlKey || event.metaKey) return;
  const stops = tabStops(scope);
  const first = stops[0];
  const last = stops.at(-1);
  if (!first || !last) return;
  const target = event.shiftKey
    ? document.activeElement === first && last
    : document.activeElement === last && first;
  if (!target) return;
  event.preventDefault();
  target.focus();
}
