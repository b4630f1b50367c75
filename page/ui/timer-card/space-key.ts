// Space starts or pauses the timer when the focus rests on nothing that takes the key
// itself: a field types it, a button or switch is pressed by it, and in a dialog or
// menu it belongs to what is open there.
const TAKES_SPACE =
  "input, textarea, select, button, a[href], summary, [contenteditable], [role=button], [role=switch], " +
  "[role=checkbox], [role=menu], [role=menuitem], [role=dialog], [role=alertdialog], [role=listbox], dialog, [aria-modal=true]";

export function spaceToggles(event: KeyboardEvent): boolean {
  if (event.key !== " " || event.repeat || event.defaultPrevented) return false;
  if (event.ctrlKey || event.altKey || event.metaKey || event.shiftKey) return false;
  const target = event.target;
  if (target instanceof Element && target.closest(TAKES_SPACE)) return false;
  // A dialog open elsewhere keeps the keyboard to itself, even with the focus lost.
  const doc = target instanceof Node ? target.ownerDocument : null;
  return !doc?.querySelector("dialog[open], [aria-modal=true]:not(dialog)");
}

/** Listens on the document; returns the removal. */
export function listenForSpace(doc: Document, toggle: () => void): () => void {
  const onKey = (event: KeyboardEvent) => {
    if (!spaceToggles(event)) return;
    // Otherwise the page would also scroll.
    event.preventDefault();
    toggle();
  };
  doc.addEventListener("keydown", onKey);
  return () => doc.removeEventListener("keydown", onKey);
}
