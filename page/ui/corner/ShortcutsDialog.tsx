import { t } from "../../runtime/messages";
import { TitledDialog } from "../widgets/TitledDialog";

export interface ShortcutsDialogProps {
  open: boolean;
  onClose(): void;
}

/** The keys the window answers to, each with what it does; read as a list of terms. */
export function ShortcutsDialog({ open, onClose }: ShortcutsDialogProps) {
  const shortcuts: readonly { keys: string; does: string }[] = [
    {
      keys: t("Space"),
      does: t("Start or pause the timer, while the focus is not on a field, button, switch, menu or dialog"),
    },
    { keys: t("Tab, Shift+Tab"), does: t("Move to the next or the previous control") },
    { keys: t("Enter, Space"), does: t("Press the button or the menu entry that has the focus") },
    { keys: t("Up, Down"), does: t("Move through an open menu") },
    { keys: t("Escape"), does: t("Close the open menu or dialog, or leave a task's card without saving") },
  ];
  return (
    <TitledDialog
      id="shortcutsModal"
      title={t("Keyboard shortcuts")}
      open={open}
      onRequestClose={onClose}
      panelClass="shortcuts-panel"
      bodyClass="shortcuts-body"
    >
      <dl class="shortcuts-list">
        {shortcuts.map((shortcut) => (
          <div key={shortcut.keys} class="shortcuts-list__row">
            <dt class="shortcuts-list__keys">
              <kbd>{shortcut.keys}</kbd>
            </dt>
            <dd class="shortcuts-list__does">{shortcut.does}</dd>
          </div>
        ))}
      </dl>
    </TitledDialog>
  );
}
