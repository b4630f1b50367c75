import { describe, expect, it } from "vitest";

import { createFakePorts } from "../platform/fakes";
import { LANGUAGE_KEY, catalogueFor, readLanguageChoice, systemTranslation, translations } from "./language";

describe("language choice", () => {
  it("offers every catalogue of po/ by its own name", () => {
    expect(translations.map((language) => language.tag)).toEqual(["de", "es", "fr", "ja", "pt-BR", "zh-CN"]);
    expect(translations.find((language) => language.tag === "ja")?.name).toBe("日本語");
  });

  it.each([
    ["nothing stored", undefined, "en", undefined],
    ["a translation", "pt-BR", "pt-BR", "pt-BR"],
    ["the system's language", "system", "system", "system"],
    ["an unknown language", "tlh", "en", "en"],
    ["damaged text", '{"de"', "en", "en"],
    ["a tag in another case", "DE", "en", "en"],
  ])("reads %s as %s and leaves the key as it should be", (_, stored, choice, after) => {
    const ports = createFakePorts({ storage: stored === undefined ? {} : { [LANGUAGE_KEY]: stored } });
    expect(readLanguageChoice(ports.storage, ports.log)).toBe(choice);
    expect(ports.storage.getItem(LANGUAGE_KEY) ?? undefined).toBe(after);
  });

  it.each([
    [["de-DE", "de"], "de"],
    [["de-AT"], "de"],
    [["pt"], "pt-BR"],
    [["pt-PT", "fr-FR"], "fr"],
    [["zh-TW"], null],
    [["zh-CN"], "zh-CN"],
    [["zh_CN.UTF-8"], "zh-CN"],
    [["en-US", "de-DE"], null],
    [["ko-KR"], null],
    [[], null],
  ])("finds for the system's %j the translation %s", (tags, found) => {
    expect(systemTranslation(tags)).toBe(found);
  });

  it("loads no catalogue for English, and the system's for System language", () => {
    expect(catalogueFor("en", ["de-DE"])).toBeNull();
    expect(catalogueFor("system", ["ja-JP"])).toBe("ja");
    expect(catalogueFor("fr", ["de-DE"])).toBe("fr");
  });
});
