import type { HeatMapDay } from "../../history/report";
import { dayText, minutesText } from "./format";
import { t, tn } from "../../runtime/messages";

const CELL = 14;
const GAP = 3;
const LABEL_WIDTH = 28;
const weekdays = () => [t("Mon"), "", t("Wed"), "", t("Fri"), "", ""];

/** Opacity steps of the mode's colour by focus time: none, < 25 min, < 1 h, < 2 h, more. */
export function heatLevel(seconds: number): number {
  if (seconds <= 0) return 0;
  if (seconds < 25 * 60) return 1;
  if (seconds < 60 * 60) return 2;
  if (seconds < 120 * 60) return 3;
  return 4;
}

/**
 * Focus minutes by day, one column a week (Monday on top). The picture has a text
 * alternative of its own; each day also carries its date and minutes as a tooltip.
 */
export function HeatMap({ weeks, today }: { weeks: HeatMapDay[][]; today: number }) {
  const days = weeks.flat().filter((day) => day.focusSeconds !== null);
  const active = days.filter((day) => (day.focusSeconds ?? 0) > 0);
  const total = days.reduce((sum, day) => sum + (day.focusSeconds ?? 0), 0);
  const best = active.reduce<HeatMapDay | null>(
    (top, day) => (top === null || (day.focusSeconds ?? 0) > (top.focusSeconds ?? 0) ? day : top),
    null,
  );
  const summary = best
    ? tn(
        active.length,
        "Focus by day over the last 12 weeks: {total} on {n} day; most on {day}, {most}.",
        "Focus by day over the last 12 weeks: {total} on {n} days; most on {day}, {most}.",
        { total: minutesText(total), day: dayText(best.day), most: minutesText(best.focusSeconds ?? 0) },
      )
    : tn(
        active.length,
        "Focus by day over the last 12 weeks: {total} on {n} day.",
        "Focus by day over the last 12 weeks: {total} on {n} days.",
        { total: minutesText(total) },
      );
  const width = LABEL_WIDTH + weeks.length * (CELL + GAP);
  const height = 7 * (CELL + GAP);

  return (
    <figure class="report-heatmap">
      <svg
        viewBox={`0 0 ${width} ${height}`}
        width={width}
        height={height}
        role="img"
        aria-label={summary}
        data-testid="heat-map"
      >
        {weekdays().map((label, row) =>
          label ? (
            <text key={label} x={0} y={row * (CELL + GAP) + CELL - 3} class="report-heatmap__label">
              {label}
            </text>
          ) : null,
        )}
        {weeks.map((week, column) =>
          week.map((day, row) =>
            day.focusSeconds === null ? null : (
              <rect
                key={day.day}
                x={LABEL_WIDTH + column * (CELL + GAP)}
                y={row * (CELL + GAP)}
                width={CELL}
                height={CELL}
                rx={3}
                class={`report-heatmap__day report-heatmap__day--${heatLevel(day.focusSeconds)}${
                  day.day === today ? " report-heatmap__day--today" : ""
                }`}
                data-day={day.day}
              >
                <title>
                  {t("{day}: {minutes}", { day: dayText(day.day), minutes: minutesText(day.focusSeconds) })}
                </title>
              </rect>
            ),
          ),
        )}
      </svg>
      <figcaption class="report-heatmap__caption">{summary}</figcaption>
    </figure>
  );
}
