import { useHydrated } from "../widgets/hydrated";
import "./frame.css";
import { t } from "../../runtime/messages";

/**
 * Covers the first screen while the page settles. The served document already shows
 * it with the product name; the loader joins once the script runs. Once loading ends
 * the overlay stays in the document, not displayed, and the loader is removed: an
 * endless animation left running would cost the web process a core's worth of repaints.
 */
export function LoadingOverlay({ loading }: { loading: boolean }) {
  const live = useHydrated();
  return (
    <div
      class={loading ? "loading-overlay loading-overlay--shown" : "loading-overlay"}
      aria-hidden={!loading}
    >
      <div class="loading-overlay__content" role={loading ? "status" : undefined}>
        <p class="loading-overlay__name">Fokusari</p>
        {loading && live && <BarLoader />}
      </div>
    </div>
  );
}

/** Three dots that grow into bars one after another, then shrink back. */
export function BarLoader() {
  return <div class="bar-loader" role="progressbar" aria-label={t("Loading")} />;
}
