// Every text a user reads passes through here, written in English as its own key, so a
// catalogue can give it in another language. Placeholders are `{name}`.

export type MessageValues = Readonly<Record<string, string | number>>;

export type PluralCategory = "zero" | "one" | "two" | "few" | "many" | "other";

/**
 * One language's texts, compiled at build time from its catalogue. A plural text holds
 * its forms by CLDR category, so `Intl.PluralRules` of the locale picks the form.
 */
export interface Catalogue {
  /** BCP 47 tag the language's numbers, times and the document's `lang` follow. */
  readonly locale: string;
  readonly messages: Readonly<Record<string, string | Readonly<Partial<Record<PluralCategory, string>>>>>;
}

let active: Catalogue | null = null;
let plurals: Intl.PluralRules | null = null;

/** Chooses the language of every text read from now on; null is the English source. */
export function setCatalogue(catalogue: Catalogue | null): void {
  active = catalogue;
  plurals = catalogue ? new Intl.PluralRules(catalogue.locale) : null;
}

/** The chosen language's locale, or null while the texts are the English source. */
export function activeLocale(): string | null {
  return active?.locale ?? null;
}

function fill(text: string, values?: MessageValues): string {
  if (!values) return text;
  return text.replace(/\{(\w+)\}/g, (whole, name: string) => (name in values ? String(values[name]) : whole));
}

// A catalogue is checked when it is built, but a text it lacks or holds empty still
// shows in English rather than as nothing.
function lookUp(source: string): string {
  const found = active?.messages[source];
  return typeof found === "string" && found !== "" ? found : source;
}

/** The text in the chosen language. */
export function t(source: string, values?: MessageValues): string {
  return fill(lookUp(source), values);
}

/** The form of the text for the count `n` (which also fills `{n}`). */
export function tn(n: number, one: string, other: string, values?: MessageValues): string {
  const all = { n, ...values };
  const forms = active?.messages[one];
  if (forms && typeof forms === "object" && plurals) {
    const form = forms[plurals.select(n)] ?? forms.other;
    if (form) return fill(form, all);
  }
  return fill(n === 1 ? one : other, all);
}

/** A number grouped as the chosen language writes it ("1,024" in English). */
export function numberText(n: number): string {
  return n.toLocaleString(active?.locale ?? "en-US");
}

/**
 * A formatter built once per language: `make(null)` for the English source, else
 * `make(locale)`. Formatters are costly to build and the language changes only at a reload.
 */
export function perLanguage<T>(make: (locale: string | null) => T): () => T {
  let built: { locale: string | null; value: T } | null = null;
  return () => {
    const locale = activeLocale();
    if (built === null || built.locale !== locale) built = { locale, value: make(locale) };
    return built.value;
  };
}
