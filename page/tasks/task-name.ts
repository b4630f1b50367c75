// How long a task's name may be. The host's history refuses a period whose task name
// is longer than this in UTF-8 (max_task_name_bytes), so the cards refuse it first.

export const MAX_TASK_NAME_BYTES = 16 * 1024;

/**
 * The name's length in UTF-8, as the host counts it. A lone surrogate counts as the
 * three bytes of the replacement character it is sent as.
 */
export function utf8Length(text: string): number {
  let bytes = 0;
  for (const char of text) {
    const code = char.codePointAt(0) ?? 0;
    bytes += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
  }
  return bytes;
}

export function isTaskNameTooLong(name: string): boolean {
  // Each UTF-16 unit is at most three bytes: most names are decided without counting.
  if (name.length * 3 <= MAX_TASK_NAME_BYTES) return false;
  return utf8Length(name) > MAX_TASK_NAME_BYTES;
}
