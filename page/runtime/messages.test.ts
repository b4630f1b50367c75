import { afterEach, describe, expect, it } from "vitest";

// @ts-expect-error: a plain script of the build, without types
import { compileCatalogue, parsePo, pluralMap, pseudoText } from "../../scripts/i18n/po.mjs";
import { activeLocale, numberText, setCatalogue, t, tn, type Catalogue } from "./messages";

const po = (pluralForms: string, body: string) =>
  parsePo(
    `msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=UTF-8\\n"\n"Plural-Forms: ${pluralForms}\\n"\n\n${body}`,
  ) as unknown[];

afterEach(() => setCatalogue(null));

describe("messages", () => {
  it("gives the English source, filled, while no catalogue is chosen", () => {
    expect(t("Edit {task}", { task: "Essay" })).toBe("Edit Essay");
    expect(tn(1, "{n} day", "{n} days")).toBe("1 day");
    expect(tn(0, "{n} day", "{n} days")).toBe("0 days");
    expect(numberText(65536)).toBe("65,536");
    expect(activeLocale()).toBeNull();
  });

  it("picks the plural form by the locale's CLDR category, as the catalogue's own rule maps it", () => {
    // Polish: one, few and many are three forms of the .po, in the order its rule gives.
    const entries = po(
      "nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);",
      'msgid "{n} day"\nmsgid_plural "{n} days"\nmsgstr[0] "{n} dzień"\nmsgstr[1] "{n} dni (few)"\nmsgstr[2] "{n} dni"\n',
    );
    setCatalogue(compileCatalogue("pl", entries, "pl.po") as Catalogue);
    expect([1, 2, 5, 22, 25, 112].map((n) => tn(n, "{n} day", "{n} days"))).toEqual([
      "1 dzień",
      "2 dni (few)",
      "5 dni",
      "22 dni (few)",
      "25 dni",
      "112 dni",
    ]);
  });

  it("shows the English text for a message the catalogue lacks or leaves empty, never a blank or a key", () => {
    const entries = po(
      "nplurals=2; plural=(n != 1);",
      'msgid "Save"\nmsgstr "Speichern"\n\nmsgid "Cancel"\nmsgstr ""\n\nmsgid "{n} day"\nmsgid_plural "{n} days"\nmsgstr[0] ""\nmsgstr[1] ""\n',
    );
    setCatalogue(compileCatalogue("de", entries, "de.po") as Catalogue);
    expect([t("Save"), t("Cancel"), t("Delete"), tn(3, "{n} day", "{n} days")]).toEqual([
      "Speichern",
      "Cancel",
      "Delete",
      "3 days",
    ]);
    expect(numberText(65536)).toBe("65.536");
  });

  it("refuses a catalogue whose plural rule disagrees with the locale's", () => {
    const french = po("nplurals=2; plural=(n != 1);", "");
    expect(() => pluralMap("fr", { "Plural-Forms": "nplurals=2; plural=(n != 1);" }, "fr.po")).toThrow(/fr/);
    expect(() => compileCatalogue("fr", french, "fr.po")).toThrow(/"one" in fr/);
    expect(() => pluralMap("de", { "Plural-Forms": "nplurals=2; plural=alert(1);" }, "x.po")).toThrow(
      /unexpected plural expression/,
    );
  });

  it("makes pseudo-texts accented, 40 % longer and with their placeholders intact", () => {
    for (const source of ["Start timer", "Pomodoro {count} of {total} planned, finish at {finish}", "More"]) {
      const pseudo = pseudoText(source) as string;
      expect(pseudo).toMatch(/^⟦.*⟧$/);
      expect(pseudo.length).toBeGreaterThanOrEqual(Math.round(source.length * 1.4));
      expect(pseudo.match(/\{\w+\}/g)).toEqual(source.match(/\{\w+\}/g));
      expect(pseudo.replace(/\{\w+\}/g, "")).not.toMatch(/[a-zA-Z]/);
    }
  });
});
