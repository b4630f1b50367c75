export interface SettingsDialogProps {
  open: boolean;
  onClose(): void;
}

export function SettingsDialog(_props: SettingsDialogProps) {
  return null;
}
