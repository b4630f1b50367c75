// The user's own sound files, through the bridge's `fokusariSounds`: the host opens its file
// chooser and copies the chosen file, answering only the name of its copy. Outside the
// program (a plain browser, the build's pre-render) there is nothing to choose from.
import type { OwnSoundsPort } from "./ports";

interface BridgeSounds {
  call(message: unknown): Promise<unknown>;
}

function bridge(): BridgeSounds | null {
  const candidate = (globalThis as { fokusariSounds?: BridgeSounds }).fokusariSounds;
  return candidate && typeof candidate.call === "function" ? candidate : null;
}

// A name as the host makes them; anything else in an answer is not used as a path.
const OWN_NAME = /^own-[0-9a-f]{16}\.(ogg|flac|wav|mp3|m4a)$/;

function reasonOf(failure: unknown): Error {
  if (typeof failure === "object" && failure !== null) {
    const { reason } = failure as { reason?: unknown };
    if (typeof reason === "string" && reason !== "") return new Error(reason);
  }
  return new Error(failure instanceof Error ? failure.message : String(failure));
}

export function createBrowserOwnSounds(): OwnSoundsPort {
  return {
    async choose() {
      const host = bridge();
      if (!host) throw new Error("Own sounds can be chosen only in the desktop program.");
      const answer = await host.call({ cmd: "choose" }).catch((failure: unknown) => {
        throw reasonOf(failure);
      });
      if (typeof answer !== "object" || answer === null)
        throw new Error("The desktop program gave no answer.");
      const { name, cancelled } = answer as { name?: unknown; cancelled?: unknown };
      if (cancelled === true) return null;
      if (typeof name === "string" && OWN_NAME.test(name)) return name;
      throw new Error("The desktop program gave no answer.");
    },
    async remove(name) {
      await bridge()
        ?.call({ cmd: "remove", name })
        .catch(() => undefined);
    },
  };
}
