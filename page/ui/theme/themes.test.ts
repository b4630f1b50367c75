import { readdirSync, readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";

import { MODES } from "../../engine/counter-types";
import { applyMode, cssVariableName, modeAttribute, modeThemes, rootDeclarations } from "./themes";

const css = readFileSync(new URL("./global.css", import.meta.url), "utf8");
const modesCss = readFileSync(new URL("./modes.css", import.meta.url), "utf8");

/** Every innermost rule of the style sheets under ui/ but modes.css: selectors and declarations. */
function pageRules(): { selectors: string[]; body: string }[] {
  const ui = new URL("../", import.meta.url);
  const files = (readdirSync(ui, { recursive: true }) as string[]).filter(
    (name) => name.endsWith(".css") && !name.endsWith("modes.css"),
  );
  return files.flatMap((name) => rules(readFileSync(new URL(name, ui), "utf8")));
}

function rules(sheet: string): { selectors: string[]; body: string }[] {
  const text = sheet.replace(/\/\*[\s\S]*?\*\//g, "");
  return [...text.matchAll(/([^{}]+)\{([^{}]*)\}/g)].map(([, selectors, body]) => ({
    selectors: selectors!.split(",").map((selector) => selector.trim().replace(/\s+/g, " ")),
    body: body!,
  }));
}

/** The background modes.css gives `selector` in `mode`, if any. */
function modeBackground(mode: string, selector: string): string | undefined {
  const scoped = `:root[data-mode="${mode}"] ${selector}`;
  const rule = rules(modesCss).find((candidate) => candidate.selectors.includes(scoped));
  return rule && /background:\s*([^;]+);/.exec(rule.body)?.[1]?.trim();
}

/** A colour as the formatter writes it in a style sheet: lower-case hex, no trailing zeros. */
const asWritten = (colour: string) => colour.toLowerCase().replace(/(\.\d*?)0+\b/g, "$1");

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
      [
        "primary",
        "playButton",
        "secondaryButton",
        "counterBackground",
        "semiGray",
        "whiteAlpha.600",
        "gray.500",
      ].map(cssVariableName),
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
    expect(rootBlockColors()).toEqual(
      rootDeclarations("Pomodoro").split(";").filter(Boolean).map(asWritten).sort(),
    );
  });

  it("differs between modes only in the three mode colours", () => {
    const { Pomodoro, "Short Break": short, "Long Break": long } = modeThemes;
    for (const theme of [short, long]) {
      const changed = Object.keys(theme.colors).filter(
        (name) =>
          theme.colors[name as keyof typeof theme.colors] !==
          Pomodoro.colors[name as keyof typeof Pomodoro.colors],
      );
      expect(changed).toEqual(["primary", "playButton", "secondaryButton"]);
      expect(theme.space).toBe(Pomodoro.space);
    }
  });

  it("uses the blue that renders for the long break accents", () => {
    expect(modeThemes["Long Break"].colors.playButton).toBe("rgba(76, 122, 255, 0.71)");
    expect(modeThemes["Long Break"].colors.secondaryButton).toBe("rgba(76, 122, 255, 0.15)");
  });

  it("names the mode on the root", () => {
    const attributes: Record<string, string> = {};
    const root = {
      setAttribute: (name: string, value: string) => (attributes[name] = value),
    } as unknown as Element;
    const named = MODES.map((mode) => {
      applyMode(root, mode);
      return attributes["data-mode"];
    });
    expect(named).toEqual(["pomodoro", "short-break", "long-break"]);
  });

  it("gives every use of a mode colour its value in each break", () => {
    const properties = {
      "--primary": "primary",
      "--play-button": "playButton",
      "--secondary-button": "secondaryButton",
    } as const;
    const uses = pageRules().flatMap(({ selectors, body }) => {
      const used = /background:\s*var\((--[a-z-]+)\)/.exec(body)?.[1];
      if (!used || !(used in properties)) return [];
      return selectors.map((selector) => ({
        selector,
        color: properties[used as keyof typeof properties],
      }));
    });
    // The body, the overlay, the three looks of the task options button, the play
    // button and its hover, the tiles, and the time fields with their hover.
    expect(uses).toHaveLength(10);
    for (const mode of ["Short Break", "Long Break"] as const) {
      for (const { selector, color } of uses) {
        expect(modeBackground(modeAttribute(mode), selector), `${mode}: ${selector}`).toBe(
          asWritten(modeThemes[mode].colors[color]),
        );
      }
    }
  });
});
