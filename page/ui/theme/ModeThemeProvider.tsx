import type { ComponentChildren } from "preact";
import { useLayoutEffect } from "preact/hooks";

import { useCounter } from "../hooks";
import { applyModeColors } from "./themes";

/**
 * Publishes the current mode's colours on the root element. It runs in the same
 * render as the views that show the new mode, so the whole page recolours in one
 * frame; the body's transition then fades the background.
 */
export function ModeThemeProvider({ children }: { children?: ComponentChildren }) {
  const { mode } = useCounter();
  useLayoutEffect(() => {
    applyModeColors(document.documentElement.style, mode);
  }, [mode]);
  return <>{children}</>;
}
