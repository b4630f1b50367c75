// Icon glyphs, inlined as SVG text by the bundler; only the glyphs listed here ship.
import accessTimeFilled from "@material-design-icons/svg/filled/access_time_filled.svg";
import brain from "@phosphor-icons/core/assets/regular/brain.svg";
import chartBar from "@phosphor-icons/core/assets/regular/chart-bar.svg";
import brainFill from "@phosphor-icons/core/assets/fill/brain-fill.svg";
import checkCircle from "@phosphor-icons/core/assets/regular/check-circle.svg";
import checkCircleFill from "@phosphor-icons/core/assets/fill/check-circle-fill.svg";
import coffee from "@phosphor-icons/core/assets/regular/coffee.svg";
import coffeeFill from "@phosphor-icons/core/assets/fill/coffee-fill.svg";
import dotsThreeOutlineFill from "@phosphor-icons/core/assets/fill/dots-three-outline-fill.svg";
import dotsThreeOutlineVerticalFill from "@phosphor-icons/core/assets/fill/dots-three-outline-vertical-fill.svg";
import gearSix from "@phosphor-icons/core/assets/regular/gear-six.svg";
import keyboard from "@phosphor-icons/core/assets/regular/keyboard.svg";
import fastForwardFill from "@phosphor-icons/core/assets/fill/fast-forward-fill.svg";
import pauseFill from "@phosphor-icons/core/assets/fill/pause-fill.svg";
import playFill from "@phosphor-icons/core/assets/fill/play-fill.svg";
import plusCircleFill from "@phosphor-icons/core/assets/fill/plus-circle-fill.svg";
import trash from "@phosphor-icons/core/assets/regular/trash.svg";

const glyphs = {
  AccessTimeFilled: { regular: accessTimeFilled, fill: accessTimeFilled },
  Brain: { regular: brain, fill: brainFill },
  ChartBar: { regular: chartBar, fill: chartBar },
  CheckCircle: { regular: checkCircle, fill: checkCircleFill },
  Coffee: { regular: coffee, fill: coffeeFill },
  DotsThreeOutline: { regular: dotsThreeOutlineFill, fill: dotsThreeOutlineFill },
  DotsThreeOutlineVertical: {
    regular: dotsThreeOutlineVerticalFill,
    fill: dotsThreeOutlineVerticalFill,
  },
  FastForward: { regular: fastForwardFill, fill: fastForwardFill },
  GearSix: { regular: gearSix, fill: gearSix },
  Keyboard: { regular: keyboard, fill: keyboard },
  Pause: { regular: pauseFill, fill: pauseFill },
  Play: { regular: playFill, fill: playFill },
  PlusCircle: { regular: plusCircleFill, fill: plusCircleFill },
  Trash: { regular: trash, fill: trash },
} as const;

export type IconName = keyof typeof glyphs;

export interface IconProps {
  name: IconName;
  size: number | string;
  weight?: "regular" | "fill";
  /** Any CSS colour; the glyphs paint with currentColor. */
  color?: string;
  class?: string;
}

// The markup of each glyph at each size, made once: a long task list draws the same
// few glyphs thousands of times.
const markup = new Map<string, string>();

function glyphMarkup(name: IconName, weight: "regular" | "fill", size: number | string): string {
  const key = `${name} ${weight} ${size}`;
  let svg = markup.get(key);
  if (svg === undefined) {
    svg = glyphs[name][weight].replace(
      /<svg[^>]*?(viewBox="[^"]*")[^>]*>/,
      `<svg xmlns="http://www.w3.org/2000/svg" $1 width="${size}" height="${size}" fill="currentColor" aria-hidden="true" focusable="false">`,
    );
    markup.set(key, svg);
  }
  return svg;
}

/** A decorative glyph: hidden from assistive technology, so label the control instead. */
export function Icon({ name, size, weight = "regular", color, class: className }: IconProps) {
  const svg = glyphMarkup(name, weight, size);
  return (
    <span
      class={className}
      style={{ display: "inline-flex", lineHeight: 0, color }}
      dangerouslySetInnerHTML={{ __html: svg }}
    />
  );
}
