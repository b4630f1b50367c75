import type { FunctionComponent } from "preact";

import { LanguageSection } from "./LanguageSection";
import { PanelSection } from "./PanelSection";
import { SoundsSection } from "./SoundsSection";
import { SyncSection } from "./SyncSection";

/**
 * The Preferences dialog's sections, in the order shown. Each capability the program
 * adds brings its own section, which keeps its state in storage keys of its own.
 */
export const sections: readonly FunctionComponent[] = [
  SoundsSection,
  LanguageSection,
  PanelSection,
  SyncSection,
];
