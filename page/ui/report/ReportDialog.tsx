import { useEffect, useState } from "preact/hooks";

import { loadReport, type LoadedReport } from "../../history/load-report";
import type { Totals } from "../../history/report";
import { useApp } from "../hooks";
import { TitledDialog } from "../widgets/TitledDialog";
import { HeatMap } from "./HeatMap";
import { minutesText } from "./format";
import "./report.css";
import { t, tn } from "../../runtime/messages";

export interface ReportDialogProps {
  open: boolean;
  onClose(): void;
}

/**
 * The report, closed like the settings dialog: Escape, the backdrop or the close button.
 * Its body scrolls inside the box, so the title and the close button stay in view.
 */
export function ReportDialog({ open, onClose }: ReportDialogProps) {
  return (
    <TitledDialog
      id="reportModal"
      title={t("Focus report")}
      open={open}
      onRequestClose={onClose}
      panelClass="report-panel"
      bodyClass="report-body"
    >
      <ReportContent />
    </TitledDialog>
  );
}

/** What the report shows: the history, and the reasons of periods the host refused since it last showed. */
type Shown = LoadedReport & { refusals: string[] };
type Loading = { state: "loading" } | { state: "ready"; loaded: Shown } | { state: "failed"; reason: string };

/** Mounted at every opening: the history is read then, and never while closed. */
function ReportContent() {
  const app = useApp();
  const [loading, setLoading] = useState<Loading>({ state: "loading" });
  const [exportStatus, setExportStatus] = useState<{ text: string; failed: boolean } | null>(null);
  const [exporting, setExporting] = useState(false);

  useEffect(() => {
    let current = true;
    // Periods the host could not take before are offered again first, so they show.
    void app.history
      .retry()
      .then(() => loadReport(app.ports.history, app.ports.wallClock))
      .then(
        (loaded) =>
          current &&
          setLoading({ state: "ready", loaded: { ...loaded, refusals: app.history.takeRefusals() } }),
        (error: unknown) => current && setLoading({ state: "failed", reason: reasonOf(error) }),
      );
    return () => {
      current = false;
    };
  }, [app]);

  // Busy is aria-disabled, not disabled: a disabled button would drop the focus while the
  // save dialog is open, and the page would get it back nowhere.
  const exportCsv = () => {
    if (exporting) return;
    setExporting(true);
    setExportStatus(null);
    app.ports.history.exportCsv().then(
      ({ saved }) => {
        setExporting(false);
        setExportStatus(
          saved === null ? null : { text: t("Saved to {path}", { path: saved }), failed: false },
        );
      },
      (error: unknown) => {
        setExporting(false);
        setExportStatus({
          text: t("The export failed: {reason}. Nothing was lost.", { reason: reasonOf(error) }),
          failed: true,
        });
      },
    );
  };

  return (
    <div class="report-content" aria-busy={loading.state === "loading"}>
      {loading.state === "loading" && <p class="report-status">{t("Reading the history…")}</p>}
      {loading.state === "failed" && (
        <p class="report-status report-status--failed" role="alert">
          {t("The history could not be read: {reason}", { reason: loading.reason })}
        </p>
      )}
      {loading.state === "ready" && <ReportBody loaded={loading.loaded} />}
      <div class="report-export">
        <button type="button" class="report-export__button" onClick={exportCsv} aria-disabled={exporting}>
          {t("Export CSV")}
        </button>
        <p
          class={exportStatus?.failed ? "report-status report-status--failed" : "report-status"}
          role="status"
        >
          {exportStatus?.text ?? ""}
        </p>
      </div>
    </div>
  );
}

function ReportBody({ loaded }: { loaded: Shown }) {
  const app = useApp();
  const { report, notice, noticeId, refusals } = loaded;
  // Shown now: the host may forget the notice (it keeps it until told, so a report
  // closed before it showed loses nothing).
  useEffect(() => {
    if (noticeId !== null) app.ports.history.acknowledgeNotice(noticeId).catch(() => {});
  }, [app, noticeId]);
  return (
    <>
      {notice !== null && (
        <p class="report-notice" role="alert">
          {notice}
        </p>
      )}
      {refusals.map((reason, index) => (
        <p key={index} class="report-notice" role="alert">
          {t("A period could not be kept in the history: {reason}", { reason })}
        </p>
      ))}
      <div class="report-summaries">
        <Summary id="report-today" title={t("Today")} totals={report.today} />
        <Summary id="report-week" title={t("This week")} totals={report.week} />
      </div>
      <section class="report-section" aria-labelledby="report-heatmap-title">
        <h3 class="report-heading" id="report-heatmap-title">
          {t("Last 12 weeks")}
        </h3>
        <HeatMap weeks={report.heatMap} today={report.todayDay} />
        <p class="report-streak" id="report-streak">
          <StreakLine days={report.streak} />
        </p>
      </section>
    </>
  );
}

function Summary({ id, title, totals }: { id: string; title: string; totals: Totals }) {
  return (
    <section class="report-summary" id={id} aria-labelledby={`${id}-title`}>
      <h3 class="report-heading" id={`${id}-title`}>
        {title}
      </h3>
      <dl class="report-figures">
        <div>
          <dt>{t("Focus")}</dt>
          <dd data-figure="focus-minutes">{minutesText(totals.focusSeconds)}</dd>
        </div>
        <div>
          <dt>{t("Finished pomodoros")}</dt>
          <dd data-figure="finished">{totals.finishedFocus}</dd>
        </div>
      </dl>
      {totals.tasks.length > 0 ? (
        <table class="report-tasks">
          <caption class="visually-hidden">{t("{title}: focus by task", { title })}</caption>
          <thead>
            <tr>
              <th scope="col">{t("Task")}</th>
              <th scope="col">{t("Focus")}</th>
              <th scope="col">{t("Done")}</th>
            </tr>
          </thead>
          <tbody>
            {totals.tasks.map((task) => (
              <tr key={task.taskId}>
                <th scope="row" class={task.taskId === "" ? "report-tasks__none" : undefined}>
                  {task.taskId === "" ? t("No task") : task.name}
                </th>
                <td>{minutesText(task.focusSeconds)}</td>
                <td>{task.finishedFocus}</td>
              </tr>
            ))}
          </tbody>
        </table>
      ) : (
        <p class="report-empty">{t("No focus time yet.")}</p>
      )}
    </section>
  );
}

function reasonOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** "Streak: 3 days", the count in bold wherever the language puts it. */
function StreakLine({ days }: { days: number }) {
  const marker = "\u0000";
  const [before, after = ""] = tn(days, "Streak: {n} day", "Streak: {n} days", { n: marker }).split(marker);
  return (
    <>
      {before}
      <strong>{days}</strong>
      {after}
    </>
  );
}
