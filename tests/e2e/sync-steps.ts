// SPDX-License-Identifier: MIT
// Steps of the task list sync as a person takes them in Preferences; shared by the sync
// tests and the sync's benches.
import { By, Key, type WebDriver } from "selenium-webdriver";

import { type CalDavServer, eventually, openFromCornerMenu, waitFor } from "./harness";

export const PASSWORD = "radicale-secret";
export const byId = (driver: WebDriver, id: string) => driver.findElement(By.id(id));
export const lastSync = (driver: WebDriver) =>
  driver.executeScript<number | null>(
    `const account = JSON.parse(localStorage.getItem("fokusari.sync.account") || "null");
     return account ? account.lastSyncAt : null;`,
  );
export const preferencesOpen = (driver: WebDriver) =>
  driver.executeScript<boolean>(`return document.getElementById("preferencesModal")?.open === true`);

export async function closePreferences(driver: WebDriver): Promise<void> {
  await driver.actions().sendKeys(Key.ESCAPE).perform();
  await eventually(() => preferencesOpen(driver)).toBe(false);
}

export async function connect(driver: WebDriver, server: CalDavServer, listChoice: string): Promise<void> {
  await openFromCornerMenu(driver, "Preferences");
  const address = await waitFor("the sync section", () => byId(driver, "syncServer"));
  await address.sendKeys(server.url);
  await byId(driver, "syncUser").sendKeys("alice");
  await byId(driver, "syncPassword").sendKeys(PASSWORD);
  await byId(driver, "syncConnect").click();
  const select = await waitFor("the account's task lists", () => byId(driver, "syncList"), {
    timeoutMs: 30_000,
  });
  await select.findElement(By.xpath(`option[normalize-space(.)="${listChoice}"]`)).click();
  await byId(driver, "syncUseList").click();
  await eventually(() => byId(driver, "syncLast").getText(), 30_000).toMatch(/^Last synced at /);
  await closePreferences(driver);
}

/** "Sync now" as a person presses it; done once a sync after the press has been applied. */
export async function syncNow(driver: WebDriver): Promise<void> {
  const before = (await lastSync(driver)) ?? 0;
  await openFromCornerMenu(driver, "Preferences");
  await (await waitFor("Sync now", () => byId(driver, "syncNow"))).click();
  await eventually(async () => ((await lastSync(driver)) ?? 0) > before, 30_000).toBe(true);
  await closePreferences(driver);
}
