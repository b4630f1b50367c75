/**
 * Moves the focus out of `container` when it is inside, so a field there runs its
 * rewrite-on-leave before a save reads its value.
 */
export function blurWithin(container: HTMLElement | null): void {
  const active = container?.ownerDocument.activeElement;
  if (container && active instanceof HTMLElement && container.contains(active)) active.blur();
}
