// The page's colours live in the style sheets alone: global.css names every colour
// and holds the focus period's three mode colours, modes.css gives the two breaks
// theirs. The script only names the mode on the root.
import type { Mode } from "../../engine/counter-types";

/** The root's `data-mode` for a mode, `Short Break` → `short-break`; modes.css keys on it. */
export function modeAttribute(mode: Mode): string {
  return mode.toLowerCase().replace(/ /g, "-");
}

/** Names the mode on the element (the root); the style sheets pick its colours from that. */
export function applyMode(root: Element, mode: Mode): void {
  root.setAttribute("data-mode", modeAttribute(mode));
}
