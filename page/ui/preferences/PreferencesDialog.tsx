import { TitledDialog } from "../widgets/TitledDialog";
import { t } from "../../runtime/messages";
import { sections } from "./sections";
import "./preferences.css";

export interface PreferencesDialogProps {
  open: boolean;
  onClose(): void;
}

/** What the program adds beside the timer is set here, never in the timer's settings dialog. */
export function PreferencesDialog({ open, onClose }: PreferencesDialogProps) {
  return (
    <TitledDialog
      id="preferencesModal"
      title={t("Preferences")}
      open={open}
      onRequestClose={onClose}
      panelClass="preferences-panel"
      bodyClass="preferences-body"
    >
      {sections.map((Section, index) => (
        <Section key={index} />
      ))}
    </TitledDialog>
  );
}
