import type { ComponentChildren } from "preact";
import { useRef } from "preact/hooks";

import { Modal } from "./Modal";
import "./widgets.css";
import { t } from "../../runtime/messages";

export interface TitledDialogProps {
  /** The dialog's id; its header's and box's ids are made from it. */
  id: string;
  title: string;
  open: boolean;
  /** Escape, the backdrop and the close button alike; the owner decides whether it closes. */
  onRequestClose(): void;
  /** The box's own class (its width), and the body's. */
  panelClass: string;
  bodyClass: string;
  children?: ComponentChildren;
}

/**
 * A modal dialog box with a title and a close button in its corner, which takes the
 * focus when the dialog opens. Its content is mounted afresh at every opening.
 */
export function TitledDialog(props: TitledDialogProps) {
  const closeButton = useRef<HTMLButtonElement>(null);
  const headerId = `${props.id}-header`;
  return (
    <Modal
      id={props.id}
      open={props.open}
      onRequestClose={props.onRequestClose}
      labelledBy={headerId}
      panelId={`${props.id}-content`}
      panelClass={`titled-dialog ${props.panelClass}`}
      initialFocus={closeButton}
    >
      <header id={headerId} class="titled-dialog__header">
        {props.title}
      </header>
      <button
        ref={closeButton}
        type="button"
        class="titled-dialog__close"
        aria-label={t("Close")}
        onClick={() => props.onRequestClose()}
      >
        <svg viewBox="0 0 24 24" width="0.75rem" height="0.75rem" aria-hidden="true" focusable="false">
          <path
            fill="currentColor"
            d="M.44 21.44a1.49 1.49 0 0 0 2.12 2.12L12 14.12l9.44 9.44a1.49 1.49 0 0 0 2.12-2.12L14.12 12l9.44-9.44A1.49 1.49 0 0 0 21.44.44L12 9.88 2.56.44A1.49 1.49 0 0 0 .44 2.56L9.88 12Z"
          />
        </svg>
      </button>
      <div class={`titled-dialog__body ${props.bodyClass}`}>{props.children}</div>
    </Modal>
  );
}
