// The page's colours and scales. The three mode themes differ only in three colours;
// everything else is the base theme shared by all of them.
import type { Mode } from "../../engine/counter-types";

/** The colours that change with the period. */
export interface ModeColors {
  primary: string;
  playButton: string;
  secondaryButton: string;
}

/** Colours fixed in every mode; names with a dot are steps of a ramp. */
export const baseColors = {
  counterBackground: "rgba(255, 255, 255, 0.05)",
  semiGray: "rgb(187, 187, 187)",
  white: "#FFFFFF",
  black: "#000000",
  "whiteAlpha.50": "rgba(255, 255, 255, 0.04)",
  "whiteAlpha.100": "rgba(255, 255, 255, 0.06)",
  "whiteAlpha.200": "rgba(255, 255, 255, 0.08)",
  "whiteAlpha.300": "rgba(255, 255, 255, 0.16)",
  "whiteAlpha.400": "rgba(255, 255, 255, 0.24)",
  "whiteAlpha.500": "rgba(255, 255, 255, 0.36)",
  "whiteAlpha.600": "rgba(255, 255, 255, 0.48)",
  "whiteAlpha.700": "rgba(255, 255, 255, 0.64)",
  "whiteAlpha.800": "rgba(255, 255, 255, 0.80)",
  "whiteAlpha.900": "rgba(255, 255, 255, 0.92)",
  "blackAlpha.50": "rgba(0, 0, 0, 0.04)",
  "blackAlpha.100": "rgba(0, 0, 0, 0.06)",
  "blackAlpha.200": "rgba(0, 0, 0, 0.08)",
  "blackAlpha.300": "rgba(0, 0, 0, 0.16)",
  "blackAlpha.400": "rgba(0, 0, 0, 0.24)",
  "blackAlpha.500": "rgba(0, 0, 0, 0.36)",
  "blackAlpha.600": "rgba(0, 0, 0, 0.48)",
  "blackAlpha.700": "rgba(0, 0, 0, 0.64)",
  "blackAlpha.800": "rgba(0, 0, 0, 0.80)",
  "blackAlpha.900": "rgba(0, 0, 0, 0.92)",
  "gray.500": "#718096",
  // Light-scheme looks of the ready-made widgets.
  "gray.100": "#EDF2F7",
  "gray.200": "#E2E8F0",
  "gray.300": "#CBD5E0",
  "gray.800": "#1A202C",
  "blue.100": "#BEE3F8",
  "blue.500": "#3182CE",
  "red.500": "#E53E3E",
} as const;

export type BaseColorName = keyof typeof baseColors;

export const baseTheme = {
  colors: baseColors,
  breakpoints: { base: "0em", sm: "30em", md: "48em", lg: "62em", xl: "80em", "2xl": "96em" },
  space: {
    0.5: "0.125rem",
    1: "0.25rem",
    1.5: "0.375rem",
    2: "0.5rem",
    3: "0.75rem",
    4: "1rem",
    6: "1.5rem",
    8: "2rem",
    10: "2.5rem",
  },
  fontSizes: { sm: "0.875rem", md: "1rem", lg: "1.125rem", xl: "1.25rem" },
  fontWeights: { normal: 400, semibold: 600, bold: 700 },
  lineHeights: { shorter: 1.25, base: 1.5 },
  radii: { sm: "0.125rem", base: "0.25rem", md: "0.375rem", lg: "0.5rem", full: "9999px" },
  shadows: {
    sm: "0 1px 2px 0 rgba(0, 0, 0, 0.05)",
    outline: "0 0 0 3px rgba(66, 153, 225, 0.6)",
    "dark-lg":
      "rgba(0, 0, 0, 0.1) 0px 0px 0px 1px,rgba(0, 0, 0, 0.2) 0px 5px 10px,rgba(0, 0, 0, 0.4) 0px 15px 40px",
    none: "none",
  },
  zIndices: { modal: 1400, loadingOverlay: 999 },
  durations: { normal: "200ms" },
  colorScheme: "light",
} as const;

export type BaseTheme = typeof baseTheme;

export interface ModeTheme extends Omit<BaseTheme, "colors"> {
  readonly colors: BaseTheme["colors"] & Readonly<ModeColors>;
}

// The long-break accents are written with a blue of 275 in the design; CSS clamps a
// channel to 255, so the value that renders is kept here as it renders everywhere.
const modeColors: Readonly<Record<Mode, Readonly<ModeColors>>> = {
  Pomodoro: {
    primary: "#0D0404",
    playButton: "rgba(255, 76, 76, 0.62)",
    secondaryButton: "rgba(255, 76, 76, 0.15)",
  },
  "Short Break": {
    primary: "#040D06",
    playButton: "rgba(77, 218, 108, 0.62)",
    secondaryButton: "rgba(77, 218, 108, 0.15)",
  },
  "Long Break": {
    primary: "#04090D",
    playButton: "rgba(76, 122, 255, 0.71)",
    secondaryButton: "rgba(76, 122, 255, 0.15)",
  },
};

function buildModeTheme(colors: Readonly<ModeColors>): ModeTheme {
  return Object.freeze({ ...baseTheme, colors: Object.freeze({ ...baseColors, ...colors }) });
}

/** The three complete themes, built once when the script loads. */
export const modeThemes: Readonly<Record<Mode, ModeTheme>> = Object.freeze({
  Pomodoro: buildModeTheme(modeColors.Pomodoro),
  "Short Break": buildModeTheme(modeColors["Short Break"]),
  "Long Break": buildModeTheme(modeColors["Long Break"]),
});

/** `playButton` → `--play-button`, `whiteAlpha.600` → `--white-alpha-600`. */
export function cssVariableName(colorName: string): string {
  return "--" + colorName.replace(/\./g, "-").replace(/[A-Z]/g, (c) => "-" + c.toLowerCase());
}

/** The root's `data-mode` for a mode, `Short Break` → `short-break`; modes.css keys on it. */
export function modeAttribute(mode: Mode): string {
  return mode.toLowerCase().replace(/ /g, "-");
}

/** Names the mode on the element (the root); the style sheets pick its colours from that. */
export function applyMode(root: Element, mode: Mode): void {
  root.setAttribute("data-mode", modeAttribute(mode));
}

/** Every named colour as a custom-property declaration list, for the style sheet's root rule. */
export function rootDeclarations(mode: Mode): string {
  const colors = modeThemes[mode].colors;
  return Object.entries(colors)
    .map(([name, value]) => `${cssVariableName(name)}:${value};`)
    .join("");
}
