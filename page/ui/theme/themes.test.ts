import { readdirSync, readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";

import { MODES } from "../../engine/counter-types";
import { applyMode, modeAttribute } from "./themes";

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

describe("themes", () => {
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

  it("gives every use of a mode colour one value in each break", () => {
    const properties = ["--primary", "--play-button", "--secondary-button"];
    const uses = pageRules().flatMap(({ selectors, body }) => {
      const used = /background:\s*var\((--[a-z-]+)\)/.exec(body)?.[1];
      if (!used || !properties.includes(used)) return [];
      return selectors.map((selector) => ({ selector, color: used }));
    });
    // The body, the overlay, the three looks of the task options button, the play
    // button and its hover, the tiles, and the time fields with their hover; the
    // corner menu button under the pointer and open, and the report's export button.
    expect(uses).toHaveLength(13);
    for (const mode of ["Short Break", "Long Break"] as const) {
      // The value each colour has in this break; every use of it must agree.
      const values = new Map<string, string | undefined>();
      for (const { selector, color } of uses) {
        const value = modeBackground(modeAttribute(mode), selector);
        expect(value, `${mode}: ${selector}`).toMatch(/^(#|rgba\()/);
        expect(value, `${mode}: ${selector}`).toBe(values.get(color) ?? value);
        values.set(color, value);
      }
      // The three colours differ from each other.
      expect(new Set(values.values()).size).toBe(3);
    }
  });
});
