// SPDX-License-Identifier: MIT
// Memory of a program and every process it started (web, network, sandbox helpers),
// read from /proc. Shared by the reliability benches.
import { readFileSync, readdirSync } from "node:fs";

export interface ProcessMemory {
  pid: number;
  name: string;
  rssKiB: number;
  pssKiB: number;
}

function parentOf(pid: number): number | undefined {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
  } catch {
    return undefined;
  }
}

/** The process and all its descendants that are alive now. */
export function processTree(root: number): number[] {
  const children = new Map<number, number[]>();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const parent = parentOf(Number(entry));
    if (parent === undefined) continue;
    children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
  }
  const tree: number[] = [];
  const queue = [root];
  while (queue.length > 0) {
    const pid = queue.shift()!;
    tree.push(pid);
    queue.push(...(children.get(pid) ?? []));
  }
  return tree;
}

function rollup(pid: number, field: string): number {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    return Number(new RegExp(`^${field}:\\s+(\\d+) kB`, "m").exec(text)?.[1] ?? 0);
  } catch {
    return 0;
  }
}

export function memoryOf(root: number): ProcessMemory[] {
  return processTree(root).map((pid) => {
    let name = "?";
    try {
      name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
    } catch {
      // ended while we looked
    }
    return { pid, name, rssKiB: rollup(pid, "Rss"), pssKiB: rollup(pid, "Pss") };
  });
}

export const totalMiB = (processes: ProcessMemory[], field: "rssKiB" | "pssKiB") =>
  processes.reduce((sum, process) => sum + process[field], 0) / 1024;
