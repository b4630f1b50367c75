import type { Ref } from "preact";
import { useRef } from "preact/hooks";

import { useHoldRepeat } from "./hold-repeat";
import { filterTyped, isTypable, parseNumberText, rewriteOnBlur, stepText } from "./number-text";
import "./widgets.css";

export interface NumberFieldProps {
  id: string;
  name: string;
  /** The field's text; the field has no bounds of its own. */
  value: string;
  onChange(text: string): void;
  invalid?: boolean;
  inputRef?: Ref<HTMLInputElement>;
  /** Look of the field, as a class: "number-field--time", "number-field--interval". */
  class?: string;
  /** The range the form accepts, told to assistive technology; nothing is clamped. */
  min?: number;
  max?: number;
  /** What an invalid field is told with, as its description and tooltip. */
  invalidHint?: string;
}

/**
 * A text field for a number with two steppers. A stepper press steps once and,
 * held, repeats; Up and Down step by 1, by 10 with Shift.
 */
export function NumberField(props: NumberFieldProps) {
  const repeat = useHoldRepeat();
  // The latest text, ahead of the next render, so held steppers accumulate.
  const textRef = useRef(props.value);
  textRef.current = props.value;
  const onChangeRef = useRef(props.onChange);
  onChangeRef.current = props.onChange;
  const ownInput = useRef<HTMLInputElement | null>(null);

  const change = (text: string) => {
    if (text === textRef.current) return;
    textRef.current = text;
    onChangeRef.current(text);
  };
  const step = (by: number) => change(stepText(textRef.current, by));

  const stopRepeat = repeat.stop;

  const startStepping = (by: number) => (event: PointerEvent) => {
    if (event.button !== 0) return;
    // Keep the focus in the text so the field keeps its focused look.
    event.preventDefault();
    ownInput.current?.focus();
    step(by);
    repeat.start(() => step(by));
  };

  const setInput = (element: HTMLInputElement | null) => {
    ownInput.current = element;
    const ref = props.inputRef;
    if (typeof ref === "function") ref(element);
    else if (ref) ref.current = element;
  };

  const numeric = parseNumberText(props.value);
  const hint = props.invalid ? props.invalidHint : undefined;
  const hintId = `${props.id}-hint`;
  return (
    <div class={props.class ? `number-field ${props.class}` : "number-field"}>
      <input
        ref={setInput}
        id={props.id}
        name={props.name}
        class="number-field__input"
        type="text"
        inputMode="decimal"
        autoComplete="off"
        spellcheck={false}
        role="spinbutton"
        aria-valuenow={numeric ?? undefined}
        aria-valuetext={props.value}
        aria-valuemin={props.min}
        aria-valuemax={props.max}
        aria-invalid={props.invalid ? "true" : undefined}
        aria-describedby={hint === undefined ? undefined : hintId}
        title={hint}
        value={props.value}
        onInput={(event) => {
          const input = event.currentTarget;
          const typed = input.value;
          const kept = filterTyped(typed);
          if (kept !== typed) {
            const caret = (input.selectionStart ?? typed.length) - (typed.length - kept.length);
            input.value = kept;
            input.setSelectionRange(Math.max(0, caret), Math.max(0, caret));
          }
          change(kept);
        }}
        onKeyDown={(event) => {
          // A refused character is stopped before it reaches the text: typed over a
          // selection it would otherwise replace it, and the filter leave nothing.
          const typed = event.key.length === 1 && !event.ctrlKey && !event.altKey && !event.metaKey;
          if (typed && !isTypable(event.key)) {
            event.preventDefault();
            return;
          }
          if (event.key !== "ArrowUp" && event.key !== "ArrowDown") return;
          event.preventDefault();
          const size = event.shiftKey ? 10 : 1;
          step(event.key === "ArrowUp" ? size : -size);
        }}
        onPaste={(event) => {
          // Pasted text keeps what can be typed; with nothing left the field is unchanged.
          const pasted = event.clipboardData?.getData("text");
          if (pasted === undefined) return;
          event.preventDefault();
          const input = event.currentTarget;
          const kept = filterTyped(pasted);
          if (kept === "") return;
          const start = input.selectionStart ?? input.value.length;
          const end = input.selectionEnd ?? start;
          const text = input.value.slice(0, start) + kept + input.value.slice(end);
          input.value = text;
          input.setSelectionRange(start + kept.length, start + kept.length);
          change(text);
        }}
        onBlur={() => change(rewriteOnBlur(textRef.current))}
      />
      {hint !== undefined && (
        <span id={hintId} class="visually-hidden">
          {hint}
        </span>
      )}
      <div class="number-field__steppers" aria-hidden="true">
        <div
          class="number-field__stepper"
          onPointerDown={startStepping(1)}
          onPointerUp={stopRepeat}
          onPointerLeave={stopRepeat}
          onPointerCancel={stopRepeat}
        >
          <Triangle up />
        </div>
        <div
          class="number-field__stepper"
          onPointerDown={startStepping(-1)}
          onPointerUp={stopRepeat}
          onPointerLeave={stopRepeat}
          onPointerCancel={stopRepeat}
        >
          <Triangle />
        </div>
      </div>
    </div>
  );
}

function Triangle({ up = false }: { up?: boolean }) {
  return (
    <svg
      viewBox="0 0 24 24"
      width="0.75em"
      height="0.75em"
      fill="currentColor"
      aria-hidden="true"
      focusable="false"
    >
      <path d={up ? "M21 19H3l9-14z" : "M3 5h18l-9 14z"} />
    </svg>
  );
}
