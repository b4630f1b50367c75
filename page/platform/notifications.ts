// The page's view of desktop notifications. In the program the host's bridge has
// replaced the web view's Notification before any page script runs.
import type { NotificationPermission, NotificationPort } from "./ports";

/** The parts of the Notification interface the page uses. */
export interface NotificationApi {
  readonly permission: string;
  requestPermission(): Promise<string> | undefined;
  new (
    title: string,
    options: { body: string; icon: string },
  ): {
    onclick: ((event: Event) => void) | null;
    close?(): void;
  };
}

export interface WindowLike {
  readonly Notification?: NotificationApi;
  focus(): void;
}

function asPermission(value: unknown): NotificationPermission {
  return value === "granted" || value === "denied" ? value : "default";
}

export function createBrowserNotifications(
  win: WindowLike = window as unknown as WindowLike,
): NotificationPort {
  // Looked up on each use, so a replacement installed later is still the one used.
  const api = (): NotificationApi | undefined =>
    typeof win.Notification === "function" ? win.Notification : undefined;

  return {
    get available() {
      return api() !== undefined;
    },
    permission: () => asPermission(api()?.permission),
    async requestPermission() {
      const notification = api();
      if (!notification) return "default";
      return asPermission(await notification.requestPermission());
    },
    show(title, options) {
      const notification = api();
      if (!notification) return;
      const shown = new notification(title, options);
      // A click brings the window to the front and dismisses the notification.
      shown.onclick = () => {
        win.focus();
        shown.close?.();
      };
    },
  };
}
