/**
 * Text for the eye only, where a screen reader reads words placed beside it instead.
 * Hiding the text from assistive technology is not enough: WebKit's accessibility
 * bridge still reads a hidden element's text into its parent's. Text drawn by the
 * style sheet from an attribute it leaves out, and it looks the same.
 */
export function ShownText({ text, class: className }: { text: string; class?: string }) {
  return (
    <span class={className ? `shown-text ${className}` : "shown-text"} aria-hidden="true" data-text={text} />
  );
}
