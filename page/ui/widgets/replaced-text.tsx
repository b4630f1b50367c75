import { Fragment } from "preact";

/**
 * Text that changes by putting a new node in place of the old one. Preact edits a text
 * node in place, and WebKitGTK answers each such edit with about 0.4 s of 60 Hz
 * display-link wake-ups in the UI process; a replaced node costs none. A function, not
 * a component: the time display calls it every second.
 */
export function replacedText(text: string) {
  return <Fragment key={text}>{text}</Fragment>;
}
