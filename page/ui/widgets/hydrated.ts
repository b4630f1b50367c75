import { useEffect, useState } from "preact/hooks";

/**
 * False in the render that takes over the pre-rendered document (and in the build's
 * own render), true from the next one on. Parts drawn only by the live page (the
 * loader, dialogs at the top level of the document) wait for it, so the first render
 * matches the served markup node for node.
 */
export function useHydrated(): boolean {
  const [hydrated, setHydrated] = useState(false);
  useEffect(() => setHydrated(true), []);
  return hydrated;
}
