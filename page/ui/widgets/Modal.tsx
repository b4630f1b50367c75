import type { ComponentChildren, RefObject } from "preact";
import { createPortal } from "preact/compat";
import { useLayoutEffect, useRef } from "preact/hooks";

import { useHydrated } from "./hydrated";
import { cycleTab } from "./tab-cycle";
import "./widgets.css";

/** On the root element while a modal is open: the page behind it is blurred. */
const MODAL_OPEN = "modal-open";

export interface ModalProps {
  open: boolean;
  /**
   * Escape, or a press and release both on the backdrop. The modal never closes
   * itself: the owner decides, by clearing `open`.
   */
  onRequestClose(): void;
  /** Id of the element that names the dialog for assistive technology. */
  labelledBy: string;
  id?: string;
  /** Id and class of the visible box. */
  panelId?: string;
  panelClass?: string;
  /** Takes the focus on opening; the dialog itself when absent. */
  initialFocus?: RefObject<HTMLElement>;
  children?: ComponentChildren;
}

/**
 * A modal dialog drawn above the whole page, at the top level of the document, so
 * events inside it never reach the component that owns it. The platform's modal
 * dialog keeps the page behind inert; the content is rendered only while open. It
 * is not part of the pre-rendered document: it joins the body once the script runs.
 */
export function Modal(props: ModalProps) {
  const live = useHydrated();
  const dialogRef = useRef<HTMLDialogElement>(null);
  const openRef = useRef(props.open);
  openRef.current = props.open;
  const requestRef = useRef(props.onRequestClose);
  requestRef.current = props.onRequestClose;
  const pressedOnBackdrop = useRef(false);
  const returnFocus = useRef<HTMLElement | null>(null);
  const rootOverflow = useRef("");

  useLayoutEffect(() => {
    const dialog = dialogRef.current;
    if (!dialog) return;
    if (props.open && !dialog.open) {
      returnFocus.current = document.activeElement instanceof HTMLElement ? document.activeElement : null;
      rootOverflow.current = document.documentElement.style.overflow;
      document.documentElement.style.overflow = "hidden";
      document.documentElement.classList.add(MODAL_OPEN);
      dialog.showModal();
      (props.initialFocus?.current ?? dialog).focus();
    } else if (!props.open && dialog.open) {
      dialog.close();
    }
  }, [props.open, live]);

  const onClose = () => {
    const dialog = dialogRef.current;
    // The platform may close a modal on its own (a repeated Escape); the owner still
    // holds it open, so show it again rather than lose what it guards.
    if (openRef.current && dialog && !dialog.open) {
      dialog.showModal();
      return;
    }
    document.documentElement.style.overflow = rootOverflow.current;
    document.documentElement.classList.remove(MODAL_OPEN);
    const target = returnFocus.current;
    returnFocus.current = null;
    if (target?.isConnected) target.focus();
  };

  const dialog = (
    <dialog
      ref={dialogRef}
      id={props.id}
      class="modal"
      // Focusable for the fallback focus, but not a stop of its own when tabbing.
      tabIndex={-1}
      aria-modal="true"
      aria-labelledby={props.labelledBy}
      onKeyDown={(event) => {
        // Tab cycles within the dialog and never leaves the page.
        if (dialogRef.current) cycleTab(event, dialogRef.current);
        if (event.key !== "Escape") return;
        // Handled here so the platform's own close never runs.
        event.preventDefault();
        event.stopPropagation();
        requestRef.current();
      }}
      onCancel={(event) => {
        event.preventDefault();
        requestRef.current();
      }}
      onClose={onClose}
      onMouseDown={(event) => {
        pressedOnBackdrop.current = event.target === dialogRef.current;
      }}
      onClick={(event) => {
        event.stopPropagation();
        const onBackdrop = pressedOnBackdrop.current && event.target === dialogRef.current;
        pressedOnBackdrop.current = false;
        if (onBackdrop) requestRef.current();
      }}
    >
      {props.open && (
        <div
          id={props.panelId}
          class={props.panelClass ? `modal__panel ${props.panelClass}` : "modal__panel"}
        >
          {props.children}
        </div>
      )}
    </dialog>
  );
  return live ? createPortal(dialog, document.body) : null;
}
