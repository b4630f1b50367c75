// Every text a user reads passes through here, written in English as its own key, so a
// catalogue can give it in another language. Placeholders are `{name}`.

export type MessageValues = Readonly<Record<string, string | number>>;

function fill(text: string, values?: MessageValues): string {
  if (!values) return text;
  return text.replace(/\{(\w+)\}/g, (whole, name: string) => (name in values ? String(values[name]) : whole));
}

/** The text in the chosen language. */
export function t(source: string, values?: MessageValues): string {
  return fill(source, values);
}

/** The form of the text for the count `n` (which also fills `{n}`). */
export function tn(n: number, one: string, other: string, values?: MessageValues): string {
  return fill(n === 1 ? one : other, { n, ...values });
}
