// SPDX-License-Identifier: MIT
// The program's panel item read and clicked as a panel does: its properties
// (org.kde.StatusNotifierItem) and its menu (com.canonical.dbusmenu), through gdbus on
// the private desktop's bus.
import { execFile } from "node:child_process";
import { promisify } from "node:util";

import { environment } from "./harness";

const execute = promisify(execFile);
const ITEM = "org.kde.StatusNotifierItem";

async function gdbus(args: string[]): Promise<string> {
  const env = { ...(await environment()).env, HOME: process.env.HOME ?? "/tmp" };
  const { stdout } = await execute("gdbus", ["call", "--session", ...args], { env, timeout: 60_000 });
  return stdout.trim();
}

export interface Item {
  bus: string;
  path: string;
}

// A text or object path property of the item, from gdbus's printed form "(<'text'>,)".
export async function property(item: Item, name: string): Promise<string> {
  const printed = await gdbus([
    "--dest",
    item.bus,
    "--object-path",
    item.path,
    "--method",
    "org.freedesktop.DBus.Properties.Get",
    ITEM,
    name,
  ]);
  const text = /<(?:objectpath )?'([^']*)'>/.exec(printed);
  if (!text) throw new Error(`${name}: unexpected answer ${printed}`);
  return text[1]!;
}

// The menu's entries by label, from its layout ("(id, {'label': <'Skip'>, ...}, ...)").
export async function menuEntries(item: Item): Promise<Map<string, number>> {
  const menu = await property(item, "Menu");
  const layout = await gdbus([
    "--dest",
    item.bus,
    "--object-path",
    menu,
    "--method",
    "com.canonical.dbusmenu.GetLayout",
    "0",
    // A leading "-" would be read as an option of gdbus.
    "int32 -1",
    "[]",
  ]);
  const entries = new Map<string, number>();
  for (const match of layout.matchAll(/\((\d+), \{[^}]*?'label': <'([^']*)'>/g))
    entries.set(match[2]!, Number(match[1]));
  return entries;
}

export async function click(item: Item, label: string): Promise<void> {
  const entries = await menuEntries(item);
  const id = entries.get(label);
  if (id === undefined) throw new Error(`no menu entry "${label}" in ${[...entries.keys()].join(", ")}`);
  await gdbus([
    "--dest",
    item.bus,
    "--object-path",
    await property(item, "Menu"),
    "--method",
    "com.canonical.dbusmenu.Event",
    String(id),
    "clicked",
    "<0>",
    "0",
  ]);
}
