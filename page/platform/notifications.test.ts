import { describe, expect, it, vi } from "vitest";

import { createBrowserNotifications, type NotificationApi, type WindowLike } from "./notifications";

function fakeWindow(permission: string, throwOnCreate = false) {
  const created: {
    title: string;
    options: unknown;
    instance: { onclick: unknown; close(): void };
  }[] = [];
  const calls: string[] = [];
  class FakeNotification {
    static permission = permission;
    static requestPermission = vi.fn(async () => "granted");
    onclick: ((event: Event) => void) | null = null;
    constructor(title: string, options: unknown) {
      if (throwOnCreate) throw new TypeError("cannot show");
      created.push({ title, options, instance: this });
    }
    close(): void {
      calls.push("close");
    }
  }
  const win: WindowLike = {
    Notification: FakeNotification as unknown as NotificationApi,
    focus: () => calls.push("focus"),
  };
  return { win, created, calls, api: FakeNotification };
}

describe("browser notifications", () => {
  it("reports no interface when the page has none", async () => {
    const port = createBrowserNotifications({ focus: () => undefined });
    expect(port.available).toBe(false);
    expect(port.permission()).toBe("default");
    await expect(port.requestPermission()).resolves.toBe("default");
    expect(() => port.show("Fokusari", { body: "b", icon: "/i.png" })).not.toThrow();
  });

  it("reads the permission and passes the request's answer on", async () => {
    const { win, api } = fakeWindow("denied");
    const port = createBrowserNotifications(win);
    expect(port.available).toBe(true);
    expect(port.permission()).toBe("denied");
    api.permission = "something else";
    expect(port.permission()).toBe("default");
    await expect(port.requestPermission()).resolves.toBe("granted");
    expect(api.requestPermission).toHaveBeenCalledTimes(1);
  });

  it("shows the title and options, and a click focuses the window before closing", () => {
    const { win, created, calls } = fakeWindow("granted");
    createBrowserNotifications(win).show("Fokusari", { body: "Time to focus!", icon: "/i.png" });

    expect(created).toHaveLength(1);
    expect(created[0]).toMatchObject({
      title: "Fokusari",
      options: { body: "Time to focus!", icon: "/i.png" },
    });
    (created[0]!.instance.onclick as () => void)();
    expect(calls).toEqual(["focus", "close"]);
  });

  it("lets an error of the interface reach the caller", () => {
    const { win } = fakeWindow("granted", true);
    expect(() => createBrowserNotifications(win).show("Fokusari", { body: "b", icon: "/i.png" })).toThrow(
      "cannot show",
    );
  });
});
