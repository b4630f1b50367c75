// The document head the page keeps: description, viewport and icons. The served
// document already carries them; this fills in whatever is missing and changes nothing
// that is already right.
import { t } from "../../runtime/messages";

/** The meta description, in the chosen language. */
export const description = () => t("Pomodoro app for study");
const VIEWPORT = "width=device-width, initial-scale=1";
const ICON_SIZES = [196, 128, 96, 32] as const;

export function ensureHeadElements(doc: Document): void {
  const head = doc.head;
  const meta = (name: string, content: string) => {
    let element = head.querySelector<HTMLMetaElement>(`meta[name="${name}"]`);
    if (!element) {
      element = doc.createElement("meta");
      element.name = name;
      head.appendChild(element);
    }
    if (element.content !== content) element.content = content;
  };
  meta("description", description());
  meta("viewport", VIEWPORT);
  for (const size of ICON_SIZES) {
    const href = `/favicon-focus-${size}x${size}.png`;
    if (head.querySelector(`link[rel="icon"][href="${href}"]`)) continue;
    const link = doc.createElement("link");
    link.rel = "icon";
    link.type = "image/png";
    link.setAttribute("sizes", `${size}x${size}`);
    link.setAttribute("href", href);
    head.appendChild(link);
  }
}
