import type { ComponentChildren } from "preact";
import { useLayoutEffect } from "preact/hooks";

import { useSelected } from "../hooks";
import { applyMode } from "./themes";

/**
 * Names the current mode on the root element, where the style sheets pick its colours
 * (modes.css). It runs in the same render as the views that show the new mode, so the
 * whole page recolours in one frame; the body's transition then fades the background.
 */
export function ModeThemeProvider({ children }: { children?: ComponentChildren }) {
  const mode = useSelected(({ counter }) => counter.mode);
  useLayoutEffect(() => {
    applyMode(document.documentElement, mode);
  }, [mode]);
  return <>{children}</>;
}
