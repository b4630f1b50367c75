import type { ComponentChildren } from "preact";

/**
 * Text shown, selected and copied as it is, which a screen reader hears as a sentence
 * instead ("0 / 2" would be read as "zero slash two").
 *
 * WebKit builds an element's accessible text from everything rendered inside it,
 * aria-hidden or not, but it stops at an image: `role="img"` keeps the shown text out
 * of the accessible text while selection still takes it. The sentence is the label of
 * an empty static text, so it is heard and never selected. Out of the flow, it takes
 * no gap of a flex parent.
 */
// WebKit's own role for a run of static text; not among the standard roles typed by JSX.
const STATIC_TEXT = { role: "text" } as Record<string, string>;

export function SpokenAs({
  sentence,
  class: className,
  children,
}: {
  sentence: string;
  class?: string;
  children: ComponentChildren;
}) {
  return (
    <>
      <span {...STATIC_TEXT} aria-label={sentence} class="visually-hidden" />
      <span role="img" aria-hidden="true" class={className}>
        {children}
      </span>
    </>
  );
}
