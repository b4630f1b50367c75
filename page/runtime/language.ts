// Which language the page speaks: the user's stored choice, read once at the start,
// and the catalogue it leads to. The texts themselves are in messages.ts.
import type { LogPort, StoragePort } from "../platform/ports";
import { createStoredValues } from "./stored-values";

export const LANGUAGE_KEY = "language";
export const ENGLISH = "en";
export const SYSTEM_LANGUAGE = "system";
/** Accented and longer texts, for finding untranslated and overflowing ones. Not offered in the list. */
export const PSEUDO_LANGUAGE = "en-XA";

export interface Language {
  readonly tag: string;
  readonly name: string;
}

/** The translations built in, in the order offered. */
export const translations: readonly Language[] =
  typeof FOKUSARI_LANGUAGES === "undefined" ? [] : FOKUSARI_LANGUAGES;

const isChoice = (text: string) =>
  text === ENGLISH ||
  text === SYSTEM_LANGUAGE ||
  text === PSEUDO_LANGUAGE ||
  translations.some((language) => language.tag === text);

/**
 * The stored choice. Nothing stored is English and stays unwritten; a value that names
 * no language (damaged, or a translation no longer built in) is English, written back.
 */
export function readLanguageChoice(storage: StoragePort, log: LogPort): string {
  const stored = createStoredValues(storage, log);
  const text = stored.read(LANGUAGE_KEY);
  if (text === null || isChoice(text)) return text ?? ENGLISH;
  log.warn(`The stored language "${text.slice(0, 40)}" is unknown; English is used.`);
  stored.write(LANGUAGE_KEY, ENGLISH);
  return ENGLISH;
}

export function writeLanguageChoice(storage: StoragePort, log: LogPort, choice: string): boolean {
  return isChoice(choice) && createStoredValues(storage, log).write(LANGUAGE_KEY, choice);
}

const primary = (tag: string) => tag.toLowerCase().split("-")[0];
const region = (tag: string) => tag.toLowerCase().split("-")[1];

/**
 * The translation of the system's first language that Fokusari has ("de-AT" finds
 * "de", "pt" finds "pt-BR", "zh-TW" does not find "zh-CN"), or null for English, also
 * when an English comes first.
 */
export function systemTranslation(systemTags: readonly string[]): string | null {
  for (const raw of systemTags) {
    const tag = raw.replace(/_/g, "-").split(/[.@]/)[0] ?? "";
    if (primary(tag) === "en") return null;
    const exact = translations.find((language) => language.tag.toLowerCase() === tag.toLowerCase());
    if (exact) return exact.tag;
    const near = translations.find(
      (language) =>
        primary(language.tag) === primary(tag) &&
        (region(language.tag) === undefined || region(tag) === undefined),
    );
    if (near) return near.tag;
  }
  return null;
}

/** The catalogue to load for a choice, or null for the English source. */
export function catalogueFor(choice: string, systemTags: readonly string[]): string | null {
  if (choice === ENGLISH) return null;
  if (choice === SYSTEM_LANGUAGE) return systemTranslation(systemTags);
  return choice;
}
