// Text rules of the "Est Pomodoros" field, kept apart from the view so they can be
// checked as tables.

export const MIN_ESTIMATE = 1;
export const MAX_ESTIMATE = 20;

const ALLOWED = /[0-9+\-.eE]/;
const DISALLOWED = /[^0-9+\-.eE]/g;

/** Whether a typed character may enter the field. */
export function isAllowedChar(char: string): boolean {
  return char.length === 1 && ALLOWED.test(char);
}

/** Pasted or dropped text with everything the field refuses taken out. */
export function filterText(text: string): string {
  return text.replace(DISALLOWED, "");
}

/**
 * The text read as a decimal integer: an optional sign and the digits up to the
 * first other character ("1.5" reads 1). Null when there are no such digits.
 */
export function readEstimate(text: string): number | null {
  const match = /^[+-]?\d+/.exec(text);
  if (!match) return null;
  const value = Number.parseInt(match[0], 10);
  // "-0" reads as plain 0.
  return value === 0 ? 0 : value;
}

function clamp(value: number): number {
  return Math.min(MAX_ESTIMATE, Math.max(MIN_ESTIMATE, value));
}

/** Drops binary noise such as 0.1 + 0.2 so a stepped value shows as typed. */
function tidy(value: number): string {
  return String(Number.parseFloat(value.toPrecision(12)));
}

/** The text after one step of `delta`; an empty or unreadable text steps to the minimum. */
export function stepText(text: string, delta: number): string {
  const current = Number.parseFloat(text);
  if (text === "" || Number.isNaN(current)) return String(MIN_ESTIMATE);
  return tidy(clamp(current + delta));
}

/**
 * The text the field shows once it loses the focus, or null when the text is to be
 * emptied without reporting (it began with an exponent sign).
 */
export function rewriteOnBlur(text: string): string | null {
  if (text === "") return "";
  if (text.startsWith("e") || text.startsWith("E")) return null;
  const value = Number(text);
  if (Number.isNaN(value)) return String(MIN_ESTIMATE);
  if (value < MIN_ESTIMATE) return String(MIN_ESTIMATE);
  if (value > MAX_ESTIMATE) return String(MAX_ESTIMATE);
  return tidy(value);
}

/** Numeric value of the text for the stepper bounds, or null when it has none. */
export function numericValue(text: string): number | null {
  if (text === "") return null;
  const value = Number.parseFloat(text);
  return Number.isNaN(value) ? null : value;
}

/**
 * What a card hands the store: the field's reading when it is a whole number,
 * brought into bounds; otherwise (an emptied field) the fallback, itself kept valid.
 */
export function estimateToSave(reading: number | null, fallback: number): number {
  if (reading !== null && Number.isInteger(reading)) return clamp(reading);
  if (Number.isInteger(fallback)) return clamp(fallback);
  return MIN_ESTIMATE;
}
