import { useState } from "preact/hooks";

import { KEEP_IN_PANEL_KEY, readKeepInPanel, timerReport } from "../../control/remote";
import { t } from "../../runtime/messages";
import { useApp } from "../hooks";
import { Switch } from "../widgets/Switch";

/**
 * Whether closing the window keeps the program running in the desktop's panel (where a
 * panel item shows). Off by default: closing the window quits.
 */
export function PanelSection() {
  const app = useApp();
  const { storage, remote } = app.ports;
  const [on, setOn] = useState(() => readKeepInPanel(storage));
  const change = (checked: boolean) => {
    try {
      storage.setItem(KEEP_IN_PANEL_KEY, JSON.stringify(checked));
    } catch (error) {
      // Not kept for the next start, but this window still closes as chosen.
      app.ports.log.error(error);
    }
    setOn(checked);
    remote.report(timerReport(app.counter.get(), app.tasks.get().selectedTask, checked));
  };
  return (
    <section class="preferences-section" aria-labelledby="preferences-panel-title">
      <h2 id="preferences-panel-title" class="preferences-section__title">
        {t("Panel")}
      </h2>
      <div class="settings-row">
        <label class="settings-row__label" for="keepRunningInPanel">
          {t("Keep running in the panel")}
        </label>
        <Switch id="keepRunningInPanel" name="keepRunningInPanel" checked={on} onChange={change} />
      </div>
    </section>
  );
}
