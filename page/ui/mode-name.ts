import type { Mode } from "../engine/counter-types";
import { t } from "../runtime/messages";

/** The period's name as shown; the mode itself stays the stored English key. */
export function modeName(mode: Mode): string {
  switch (mode) {
    case "Pomodoro":
      return t("Pomodoro");
    case "Short Break":
      return t("Short Break");
    case "Long Break":
      return t("Long Break");
  }
}
