/**
 * Moves the focus through a menu's items for the arrow keys, Home and End, wrapping
 * round at either end. Returns whether the key was one of those (and so was used).
 */
export function moveInMenu(event: KeyboardEvent, items: HTMLElement[]): boolean {
  const at = items.indexOf(document.activeElement as HTMLElement);
  let next: number;
  switch (event.key) {
    case "ArrowDown":
      next = at + 1;
      break;
    case "ArrowUp":
      next = at < 0 ? items.length - 1 : at - 1;
      break;
    case "Home":
      next = 0;
      break;
    case "End":
      next = items.length - 1;
      break;
    default:
      return false;
  }
  event.preventDefault();
  items[(next + items.length) % items.length]?.focus();
  return true;
}
