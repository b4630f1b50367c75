// The mode badge's change of period as plain state: which badges exist and where
// each one is on its way in or out. The view advances it on animation frames.
import type { Mode } from "../../engine/counter-types";
import { advance, retarget, springTo, type Spring } from "../spring/spring";

/** Opacity, vertical shift in % of the badge's own height, stacking order. */
interface Look {
  opacity: number;
  shift: number;
  stack: number;
}

const HIDDEN: Look = { opacity: 0, shift: 0, stack: 0 };
const SHOWN: Look = { opacity: 1, shift: 0, stack: 2 };
const GONE: Look = { opacity: 0, shift: -110, stack: 2 };

interface Item {
  mode: Mode;
  leaving: boolean;
  opacity: Spring;
  shift: Spring;
  stack: Spring;
  /** A layer's stacking order only takes whole values; fractions in between are skipped. */
  wholeStack: number;
}

export interface BadgeLook {
  mode: Mode;
  leaving: boolean;
  opacity: number;
  transform: string;
  zIndex: number;
}

export class BadgeTransition {
  private items: Item[] = [];
  /** The part of a millisecond not yet stepped; springs move in whole steps. */
  private carry = 0;

  /** Makes `mode` the shown badge; every other badge leaves. Repeating a mode changes nothing. */
  show(mode: Mode): void {
    const current = this.items.find((item) => !item.leaving);
    if (current?.mode === mode) return;
    for (const item of this.items) {
      // A badge that is still on its way out comes back from where it is now.
      aim(item, item.mode === mode ? SHOWN : GONE);
      item.leaving = item.mode !== mode;
    }
    if (!this.items.some((item) => item.mode === mode)) {
      this.items.push({
        mode,
        leaving: false,
        opacity: springTo(HIDDEN.opacity, SHOWN.opacity),
        shift: springTo(HIDDEN.shift, SHOWN.shift),
        stack: springTo(HIDDEN.stack, SHOWN.stack),
        wholeStack: HIDDEN.stack,
      });
    }
  }

  /** Moves every badge on by `ms` milliseconds; a badge that has left is dropped at rest. */
  advance(ms: number): void {
    this.carry += Math.max(0, ms);
    const steps = Math.floor(this.carry);
    this.carry -= steps;
    for (const item of this.items) {
      item.opacity = advance(item.opacity, steps);
      item.shift = advance(item.shift, steps);
      item.stack = advance(item.stack, steps);
      if (Number.isInteger(item.stack.value)) item.wholeStack = item.stack.value;
    }
    this.items = this.items.filter((item) => !(item.leaving && atRest(item)));
    if (!this.moving) this.carry = 0;
  }

  /** Puts every badge where it comes to rest, at once (reduced motion). */
  finish(): void {
    // The springs rest within a second; the bound only guards against one that never does.
    for (let n = 0; this.moving && n < 100; n++) this.advance(1000);
  }

  /** True while any badge is still on its way; then frames are needed. */
  get moving(): boolean {
    return this.items.some((item) => !atRest(item));
  }

  looks(): BadgeLook[] {
    return this.items.map((item) => ({
      mode: item.mode,
      leaving: item.leaving,
      opacity: item.opacity.value,
      transform: `translate(-50%,${item.shift.value}%)`,
      zIndex: item.wholeStack,
    }));
  }
}

function aim(item: Item, look: Look): void {
  item.opacity = retarget(item.opacity, look.opacity);
  item.shift = retarget(item.shift, look.shift);
  item.stack = retarget(item.stack, look.stack);
}

function atRest(item: Item): boolean {
  return item.opacity.atRest && item.shift.atRest && item.stack.atRest;
}
