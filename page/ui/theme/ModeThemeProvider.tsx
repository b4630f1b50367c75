import type { ComponentChildren } from "preact";
import { useLayoutEffect } from "preact/hooks";

import { useSelected } from "../hooks";
import { applyModeColors } from "./themes";

/**
 * Publishes the current mode's colours on the root element. It runs in the same
 * render as the views that show the new mode, so the whole page recolours in one
 * frame; the body's transition then fades the background.
 */
export function ModeThemeProvider({ children }: { children?: ComponentChildren }) {
  const mode = useSelected(({ counter }) => counter.mode);
  useLayoutEffect(() => {
    applyModeColors(document.documentElement.style, mode);
  }, [mode]);
  return <>{children}</>;
}
