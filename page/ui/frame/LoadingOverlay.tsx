import "./frame.css";

/**
 * Covers the first screen while the page settles. Once loading ends it stays in the
 * document, not displayed, and its loader is no longer drawn: an endless animation
 * left running would cost the web process a core's worth of repaints.
 */
export function LoadingOverlay({ loading }: { loading: boolean }) {
  return (
    <div class={loading ? "loading-overlay loading-overlay--shown" : "loading-overlay"} aria-hidden={!loading}>
      <div class="loading-overlay__content" role={loading ? "status" : undefined}>
        <p class="loading-overlay__name">Fokusari</p>
        {loading && <BarLoader />}
      </div>
    </div>
  );
}

/** Three dots that grow into bars one after another, then shrink back. */
export function BarLoader() {
  return <div class="bar-loader" role="progressbar" aria-label="Loading" />;
}
