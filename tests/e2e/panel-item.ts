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

// The menu's layout as gdbus prints it: "(id, {'label': <'Skip'>, ...}, ...)" per entry.
async function layout(item: Item): Promise<string> {
  return gdbus([
    "--dest",
    item.bus,
    "--object-path",
    await property(item, "Menu"),
    "--method",
    "com.canonical.dbusmenu.GetLayout",
    "0",
    // A leading "-" would be read as an option of gdbus.
    "int32 -1",
    "[]",
  ]);
}

// Each entry's properties, by its id.
async function entries(item: Item): Promise<{ id: number; properties: string }[]> {
  return [...(await layout(item)).matchAll(/\((\d+), \{([^}]*)\}/g)].map((match) => ({
    id: Number(match[1]),
    properties: match[2]!,
  }));
}

const labelOf = (properties: string) => /'label': <'([^']*)'>/.exec(properties)?.[1];

// The menu's entries by label.
export async function menuEntries(item: Item): Promise<Map<string, number>> {
  const found = new Map<string, number>();
  for (const { id, properties } of await entries(item)) {
    const label = labelOf(properties);
    if (label !== undefined) found.set(label, id);
  }
  return found;
}

// The labels of the entries that are greyed out ('enabled': <false>).
export async function disabledEntries(item: Item): Promise<Set<string>> {
  const found = new Set<string>();
  for (const { properties } of await entries(item)) {
    const label = labelOf(properties);
    if (label !== undefined && properties.includes("'enabled': <false>")) found.add(label);
  }
  return found;
}

export async function click(item: Item, label: string): Promise<void> {
  const found = await menuEntries(item);
  const id = found.get(label);
  if (id === undefined) throw new Error(`no menu entry "${label}" in ${[...found.keys()].join(", ")}`);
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
