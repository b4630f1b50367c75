// Text rules of the number field: which characters may be typed, how a step changes
// the text, and the plain form a number takes when the field loses the focus.

const TYPABLE = /[^0-9+\-.eE]/g;
const NUMBER_TEXT = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

/** Whether a typed character can be part of a number; the field refuses the others. */
export function isTypable(char: string): boolean {
  return char.length === 1 && filterTyped(char) === char;
}

/** Drops every character that can't be part of a number. */
export function filterTyped(text: string): string {
  return text.replace(TYPABLE, "");
}

/** The number the text denotes, or null for an empty, partial or malformed text. */
export function parseNumberText(text: string): number | null {
  const trimmed = text.trim();
  if (!NUMBER_TEXT.test(trimmed)) return null;
  const value = Number(trimmed);
  return Number.isFinite(value) ? value : null;
}

function decimals(text: string): number {
  const match = /\.(\d+)/.exec(text);
  return match?.[1]?.length ?? 0;
}

/** The text after a step; a text that isn't a number steps from 0. */
export function stepText(text: string, step: number): string {
  const value = parseNumberText(text);
  if (value === null) return String(step);
  const digits = /[eE]/.test(text) ? 0 : decimals(text);
  return String(Number((value + step).toFixed(digits)));
}

/** On losing the focus: 07 → 7, a leading exponent mark empties the text. */
export function rewriteOnBlur(text: string): string {
  if (/^[eE]/.test(text)) return "";
  const value = parseNumberText(text);
  return value === null ? text : String(value);
}

/** A whole number within the bounds, from the field's text; 05 and 4.0 count. */
export function wholeNumberIn(text: string, min: number, max: number): number | null {
  const value = parseNumberText(text);
  if (value === null || !Number.isInteger(value) || value < min || value > max) return null;
  return value;
}
