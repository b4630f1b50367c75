import type { JSX } from "preact";
import { useId, useRef, useState } from "preact/hooks";

import { useApp } from "../hooks";
import { useHoldRepeat } from "../widgets/hold-repeat";
import {
  MAX_ESTIMATE,
  MIN_ESTIMATE,
  filterText,
  isAllowedChar,
  numericValue,
  readEstimate,
  rewriteOnBlur,
  stepText,
} from "./estimate";
import "./EstPomodorosField.css";
import { t } from "../../runtime/messages";

/** A stepper press must not take the focus away from the field (that would rewrite it). */
const keepFocus = (event: MouseEvent) => event.preventDefault();

export interface EstPomodorosFieldProps {
  /** Only the first value is used: the field keeps its own text once shown. */
  estimatedPomodoros: number;
  /** Every change of the text, read as a decimal integer (null: no number). */
  onEstimatedPomodorosChange(value: number | null): void;
}

export function EstPomodorosField({
  estimatedPomodoros,
  onEstimatedPomodorosChange,
}: EstPomodorosFieldProps) {
  const { frames } = useApp().ports;
  const repeat = useHoldRepeat();
  const id = useId();
  const [text, setTextState] = useState(() =>
    Number.isFinite(estimatedPomodoros) ? String(estimatedPomodoros) : "",
  );
  // Hold-repeat and the handlers read the latest text between renders.
  const textRef = useRef(text);
  const inputRef = useRef<HTMLInputElement>(null);
  const onChangeRef = useRef(onEstimatedPomodorosChange);
  onChangeRef.current = onEstimatedPomodorosChange;

  const change = (next: string, report = true) => {
    if (next === textRef.current) return;
    textRef.current = next;
    setTextState(next);
    if (report) onChangeRef.current(readEstimate(next));
  };

  const value = numericValue(text);
  const atMax = value !== null && value >= MAX_ESTIMATE;
  const atMin = value !== null && value <= MIN_ESTIMATE;

  const stopRepeat = repeat.stop;

  const step = (delta: number) => change(stepText(textRef.current, delta));

  const onKeyDown = (event: JSX.TargetedKeyboardEvent<HTMLInputElement>) => {
    const big = event.shiftKey ? 10 : 1;
    switch (event.key) {
      case "ArrowUp":
        event.preventDefault();
        step(big);
        return;
      case "ArrowDown":
        event.preventDefault();
        step(-big);
        return;
      case "Home":
        event.preventDefault();
        change(String(MIN_ESTIMATE));
        return;
      case "End":
        event.preventDefault();
        change(String(MAX_ESTIMATE));
        return;
    }
    if (
      event.key.length === 1 &&
      !event.ctrlKey &&
      !event.altKey &&
      !event.metaKey &&
      !isAllowedChar(event.key)
    ) {
      event.preventDefault();
    }
  };

  const onPaste = (event: JSX.TargetedClipboardEvent<HTMLInputElement>) => {
    const pasted = event.clipboardData?.getData("text");
    if (pasted === undefined) return;
    event.preventDefault();
    const input = event.currentTarget;
    const start = input.selectionStart ?? input.value.length;
    const end = input.selectionEnd ?? start;
    const insert = filterText(pasted);
    change(input.value.slice(0, start) + insert + input.value.slice(end));
    const caret = start + insert.length;
    input.value = textRef.current;
    input.setSelectionRange(caret, caret);
  };

  // Anything that still slips in (drag and drop, input methods) is filtered here.
  const onInput = (event: JSX.TargetedEvent<HTMLInputElement>) => {
    const input = event.currentTarget;
    const clean = filterText(input.value);
    if (clean !== input.value) {
      const caret = Math.max(0, (input.selectionStart ?? clean.length) - (input.value.length - clean.length));
      input.value = clean;
      input.setSelectionRange(caret, caret);
    }
    change(clean);
  };

  const onBlur = () => {
    const rewritten = rewriteOnBlur(textRef.current);
    if (rewritten === null) change("", false);
    else change(rewritten);
  };

  const startStepping = (event: JSX.TargetedPointerEvent<HTMLButtonElement>, delta: number) => {
    if (event.button !== 0) return;
    // Keep the focus where it is until the next frame puts it into the field.
    event.preventDefault();
    step(delta);
    frames.request(() => inputRef.current?.focus());
    // Stops at the bound, where the stepper is disabled and gets no pointerup.
    repeat.start(() => {
      step(delta);
      const reading = numericValue(textRef.current);
      return reading === null || (delta > 0 ? reading < MAX_ESTIMATE : reading > MIN_ESTIMATE);
    });
  };

  return (
    <div class="est-field">
      <label class="est-field__label" for={id}>
        {t("Est Pomodoros")}
      </label>
      <div class="est-field__box">
        <input
          ref={inputRef}
          id={id}
          class="est-field__input"
          type="text"
          inputMode="decimal"
          autoComplete="off"
          autoCorrect="off"
          spellcheck={false}
          role="spinbutton"
          aria-valuemin={MIN_ESTIMATE}
          aria-valuemax={MAX_ESTIMATE}
          aria-valuenow={value ?? undefined}
          aria-valuetext={text === "" ? undefined : text}
          value={text}
          onKeyDown={onKeyDown}
          onPaste={onPaste}
          onInput={onInput}
          onBlur={onBlur}
        />
        <div class="est-field__steppers">
          <button
            type="button"
            class="est-field__stepper"
            tabIndex={-1}
            aria-label={t("Increase estimate")}
            disabled={atMax}
            onMouseDown={keepFocus}
            onPointerDown={(event) => startStepping(event, 1)}
            onPointerUp={stopRepeat}
            onPointerLeave={stopRepeat}
            onPointerCancel={stopRepeat}
          >
            <svg viewBox="0 0 10 6" width="12" height="12" aria-hidden="true" focusable="false">
              <path d="M0 6 L5 0 L10 6 Z" fill="currentColor" />
            </svg>
          </button>
          <button
            type="button"
            class="est-field__stepper"
            tabIndex={-1}
            aria-label={t("Decrease estimate")}
            disabled={atMin}
            onMouseDown={keepFocus}
            onPointerDown={(event) => startStepping(event, -1)}
            onPointerUp={stopRepeat}
            onPointerLeave={stopRepeat}
            onPointerCancel={stopRepeat}
          >
            <svg viewBox="0 0 10 6" width="12" height="12" aria-hidden="true" focusable="false">
              <path d="M0 0 L10 0 L5 6 Z" fill="currentColor" />
            </svg>
          </button>
        </div>
      </div>
    </div>
  );
}
