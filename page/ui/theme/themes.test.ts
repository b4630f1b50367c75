import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";

import { MODES } from "../../engine/counter-types";
import { applyModeColors, cssVariableName, modeThemes, rootDeclarations } from "./themes";

const css = readFileSync(new URL("./global.css", import.meta.url), "utf8");

/** The colour properties of the style sheet's `:root` block, sorted, white space dropped. */
function rootBlockColors(): string[] {
  const block = /:root\s*\{([^}]*)\}/.exec(css)?.[1] ?? "";
  return block
    .split(";")
    .map((line) => line.trim().replace(/\s+/g, " "))
    .filter((line) => line.startsWith("--") && !/^--(font|shadow|duration)/.test(line))
    .map((line) => line.replace(/:\s*/, ":"))
    .sort();
}

describe("themes", () => {
  it("names custom properties as the views expect", () => {
    expect(
      ["primary", "playButton", "secondaryButton", "counterBackground", "semiGray", "whiteAlpha.600", "gray.500"].map(
        cssVariableName,
      ),
    ).toEqual([
      "--primary",
      "--play-button",
      "--secondary-button",
      "--counter-background",
      "--semi-gray",
      "--white-alpha-600",
      "--gray-500",
    ]);
  });

  it("keeps the style sheet's first paint in step with the focus theme", () => {
    expect(rootBlockColors()).toEqual(rootDeclarations("Pomodoro").split(";").filter(Boolean).sort());
  });

  it("differs between modes only in the three mode colours", () => {
    const { Pomodoro, "Short Break": short, "Long Break": long } = modeThemes;
    for (const theme of [short, long]) {
      const changed = Object.keys(theme.colors).filter(
        (name) => theme.colors[name as keyof typeof theme.colors] !== Pomodoro.colors[name as keyof typeof Pomodoro.colors],
      );
      expect(changed).toEqual(["primary", "playButton", "secondaryButton"]);
      expect(theme.space).toBe(Pomodoro.space);
    }
  });

  it("uses the blue that renders for the long break accents", () => {
    expect(modeThemes["Long Break"].colors.playButton).toBe("rgba(76, 122, 255, 0.71)");
    expect(modeThemes["Long Break"].colors.secondaryButton).toBe("rgba(76, 122, 255, 0.15)");
  });

  it("switches exactly the three mode colours on the root", () => {
    const set: Record<string, string> = {};
    const style = { setProperty: (name: string, value: string) => (set[name] = value) } as unknown as CSSStyleDeclaration;
    for (const mode of MODES) {
      applyModeColors(style, mode);
      expect(set).toEqual({
        "--primary": modeThemes[mode].colors.primary,
        "--play-button": modeThemes[mode].colors.playButton,
        "--secondary-button": modeThemes[mode].colors.secondaryButton,
      });
    }
  });
});
