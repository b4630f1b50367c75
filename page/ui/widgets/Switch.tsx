import "./widgets.css";

export interface SwitchProps {
  id: string;
  name: string;
  checked: boolean;
  onChange(checked: boolean): void;
}

/** An on/off switch over a native check box: a click or Space flips it. */
export function Switch(props: SwitchProps) {
  return (
    <span class="switch">
      <input
        id={props.id}
        name={props.name}
        class="switch__input"
        type="checkbox"
        role="switch"
        checked={props.checked}
        onChange={(event) => props.onChange(event.currentTarget.checked)}
      />
      <span class="switch__track" aria-hidden="true">
        <span class="switch__thumb" />
      </span>
    </span>
  );
}
