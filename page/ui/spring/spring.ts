// A damped spring for view animations, advanced in fixed 1 ms steps so that the
// motion does not depend on the frame rate. Pure: every call returns a new value.

export const STIFFNESS = 170;
export const DAMPING = 26;
export const MASS = 1;
/** Length of one integration step, in milliseconds. */
export const STEP_MS = 1;

export interface Spring {
  readonly value: number;
  readonly target: number;
  /** Units per second. */
  readonly velocity: number;
  /** How close to the target (and how slow) counts as arrived. */
  readonly precision: number;
  readonly atRest: boolean;
}

/** 0.1 % of the distance, at most 1; a spring that has nowhere to go still needs a tolerance. */
export function precisionFor(from: number, to: number): number {
  const distance = Math.abs(to - from);
  return distance === 0 ? 0.005 : Math.min(1, distance * 0.001);
}

/** A spring at rest at `from`, heading for `to` (at once at rest when they are equal). */
export function springTo(from: number, to: number = from): Spring {
  return {
    value: from,
    target: to,
    velocity: 0,
    precision: precisionFor(from, to),
    atRest: from === to,
  };
}

/**
 * Heads for a new target from the value shown now, starting at rest. An unchanged
 * target keeps the running motion, so a retarget never jerks a number that was
 * already going the right way.
 */
export function retarget(spring: Spring, to: number): Spring {
  return spring.target === to ? spring : springTo(spring.value, to);
}

/** Advances by `ms` milliseconds (whole steps; a fraction is left to the caller). */
export function advance(spring: Spring, ms: number): Spring {
  if (spring.atRest) return spring;
  const { target, precision } = spring;
  const dt = STEP_MS / 1000;
  const restSpeedPerMs = precision / 10;
  let value = spring.value;
  let velocity = spring.velocity;
  for (let step = 0; step < Math.floor(ms / STEP_MS); step++) {
    const acceleration = (-STIFFNESS * (value - target) - DAMPING * velocity) / MASS;
    // Semi-implicit Euler: stable at this step size and slightly under-damped springs.
    velocity += acceleration * dt;
    value += velocity * dt;
    if (Math.abs(velocity) / 1000 <= restSpeedPerMs && Math.abs(value - target) <= precision) {
      return { value: target, target, velocity: 0, precision, atRest: true };
    }
  }
  return { value, target, velocity, precision, atRest: false };
}
