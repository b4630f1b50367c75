// SPDX-License-Identifier: MIT
// The sound bench's report (sound.bench.ts): medians per placement and end-clip volume,
// the lighter placement that keeps the end clip within 150 ms of a period's end, and
// the section of docs/performance.md that holds them.
import { existsSync, readFileSync, writeFileSync } from "node:fs";

export type Placement = "page" | "host";

export interface Row {
  placement: Placement;
  volume: number;
  pss: number;
  anon: number;
  rss: number;
  pssAfter: number;
  anonAfter: number;
  start: number;
  end: number;
  peak: number;
  /** From the period's end to the host's receipt of the end clip's play (host placement). */
  received?: number | undefined;
}

const NAMES: Record<Placement, string> = { page: "page (Web Audio)", host: "host (GStreamer)" };
/** The longest a period's end may wait for its clip. */
const LATENCY_LIMIT_MS = 150;

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
export const mib = (value: number) => `${value.toFixed(1)} MiB`;
export const ms = (value: number) => `${value.toFixed(0)} ms`;

export function summaryTable(rows: Row[], placements: Placement[], volumes: number[]): string {
  const lines = [
    "| Placement, end clip at | PSS of all processes, 10 s after start | of it anonymous | RSS | PSS once both clips sounded | of it anonymous | press of play to the start clip's first sample | period's end to the end clip's first sample | end clip's peak |",
    "|---|---|---|---|---|---|---|---|---|",
  ];
  for (const placement of placements) {
    for (const volume of volumes) {
      const at = rows.filter((row) => row.placement === placement && row.volume === volume);
      if (at.length === 0) continue;
      const of = (key: keyof Row) => median(at.map((row) => row[key] as number));
      lines.push(
        `| ${NAMES[placement]}, ${volume} % | ${mib(of("pss"))} | ${mib(of("anon"))} | ${mib(of("rss"))} | ` +
          `${mib(of("pssAfter"))} | ${mib(of("anonAfter"))} | ${ms(of("start"))} | ${ms(of("end"))} | ` +
          `${of("peak").toFixed(3)} |`,
      );
    }
  }
  return lines.join("\n");
}

/**
 * The lighter placement (median PSS of all processes 10 s after start, over all its
 * runs) among those whose end clip followed a period's end within the limit at every
 * volume (the median of each volume's runs).
 */
export function choice(rows: Row[], placements: Placement[], volumes: number[]): string {
  const figures = placements
    .map((placement) => {
      const of = rows.filter((row) => row.placement === placement);
      const ends = volumes
        .map((volume) => of.filter((row) => row.volume === volume).map((row) => row.end))
        .filter((values) => values.length > 0)
        .map(median);
      return {
        placement,
        pss: median(of.map((row) => row.pss)),
        anon: median(of.map((row) => row.anon)),
        end: Math.max(...ends),
        fastest: Math.min(...of.map((row) => row.end)),
        slowest: Math.max(...of.map((row) => row.end)),
      };
    })
    .filter((figure) => Number.isFinite(figure.pss));
  const described = figures
    .map(
      (f) =>
        `${NAMES[f.placement]}: ${mib(f.pss)} PSS (${mib(f.anon)} anonymous) 10 s after start, ` +
        `the end clip ${ms(f.end)} after a period's end (the median of the slower volume; ` +
        `single runs from ${ms(f.fastest)} to ${ms(f.slowest)})`,
    )
    .join("; ");
  const within = figures.filter((f) => f.end <= LATENCY_LIMIT_MS).sort((a, b) => a.pss - b.pss);
  const chosen = within[0];
  if (!chosen)
    return `Over all runs, ${described}. Neither placement kept the end clip within ${LATENCY_LIMIT_MS} ms.`;
  return (
    `Over all runs, ${described}. The lighter placement that keeps the end clip within ` +
    `${LATENCY_LIMIT_MS} ms is the ${NAMES[chosen.placement]} one.`
  );
}

const HEADING = "## Where the sound is made";

export interface RunFacts {
  placements: Placement[];
  volumes: number[];
  runs: number;
  commit: string;
  load: string;
  when: Date;
}

/** Replaces (or appends) the section of `file` under HEADING. */
export function writeSection(file: string, rows: Row[], facts: RunFacts) {
  const when = facts.when.toISOString().slice(0, 16).replace("T", " ");
  const section = `${HEADING}

Written by \`SOUND_RUNS=${facts.runs} SOUND_REPORT=docs/performance.md npx vitest run --config
bench/reliability/vitest.config.ts bench/reliability/sound.bench.ts\` (not by \`make bench\`,
which keeps this section), run of ${when} UTC on the automation build of commit ${facts.commit}
and its variant \`fokusari-host-sound\` (built by \`cmake --build --preset default --target
fokusari-host-sound\`, never shipped); load average ${facts.load} at the end (other work
shared the machine). Medians of ${facts.runs} runs, each in a fresh program on the tests'
private PulseAudio, the placements alternating. "page" is the program as shipped: Web
Audio in the page, the clips decoded at load, a gain node per play below full level.
"host" plays each clip in the host process through a GStreamer \`playbin\` with a
\`volume\` element as its audio filter, made per play and dropped at its end (one is
prerolled and dropped at load, so that its libraries are loaded and the sound server
reached before the first play); its page opens no audio output. The period's end is the
moment the page makes its notification, in the same pass as it starts the end clip; the
press of play is taken before WebDriver's click, so that figure includes the click's
round trip. The peak shows the gain at work (half at 50 %).

${summaryTable(rows, facts.placements, facts.volumes)}

${choice(rows, facts.placements, facts.volumes)}
`;
  let text = existsSync(file) ? readFileSync(file, "utf8") : "";
  const start = text.indexOf(HEADING);
  if (start !== -1) {
    const rest = text.indexOf("\n## ", start + HEADING.length);
    text = text.slice(0, start) + (rest !== -1 ? text.slice(rest + 1) : "");
  }
  writeFileSync(file, `${text.replace(/\n+$/, "")}\n\n${section}`);
}
