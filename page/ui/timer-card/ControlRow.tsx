import type { ComponentChildren } from "preact";
import { useState } from "preact/hooks";

import { useApp } from "../hooks";
import { Icon, type IconName } from "../icons";
import { SettingsDialog } from "../settings/SettingsDialog";
import { t } from "../../runtime/messages";

/** Menu, play and skip; they wrap onto further lines in a narrow window. */
export function ControlRow({ isRunning }: { isRunning: boolean }) {
  return (
    <div class="control-row">
      <ul class="control-list">
        <li>
          <MenuControl />
        </li>
        <li>
          <PlayButton isRunning={isRunning} />
        </li>
        <li>
          <SkipControl />
        </li>
      </ul>
    </div>
  );
}

/**
 * A secondary control: the whole tile takes the click. The inner button is what the
 * keyboard reaches; its activation is a click that bubbles up to the tile.
 */
function Tile(props: { icon: IconName; label: string; onClick(): void; children?: ComponentChildren }) {
  return (
    <>
      <div class="control-tile" onClick={props.onClick}>
        <button type="button" class="control-tile-button">
          <Icon name={props.icon} size="1em" weight="fill" />
          <span class="visually-hidden">{props.label}</span>
        </button>
      </div>
      {props.children}
    </>
  );
}

function MenuControl() {
  const [open, setOpen] = useState(false);
  return (
    <Tile icon="DotsThreeOutline" label={t("Menu")} onClick={() => setOpen(true)}>
      {/* Outside the tile's click target: nothing in the dialog may reopen it. */}
      <SettingsDialog open={open} onClose={() => setOpen(false)} />
    </Tile>
  );
}

function SkipControl() {
  const app = useApp();
  return <Tile icon="FastForward" label={t("Skip")} onClick={() => app.counter.skip()} />;
}

function PlayButton({ isRunning }: { isRunning: boolean }) {
  const app = useApp();
  return (
    <button
      type="button"
      class="play-button"
      aria-label={isRunning ? t("Pause timer") : t("Start timer")}
      onClick={() => app.counter.toggleRun()}
    >
      <Icon name={isRunning ? "Pause" : "Play"} size={32} weight="fill" />
    </button>
  );
}
