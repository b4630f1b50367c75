import { useEffect, useState } from "preact/hooks";

import { t } from "../../runtime/messages";
import type { SyncList } from "../../platform/ports";
import { useApp } from "../hooks";

/** The name of the list the program makes when the user asks for a new one. */
const NEW_LIST_NAME = "Fokusari";
const NEW_LIST = "";

function useSyncStatus() {
  const app = useApp();
  const [status, setStatus] = useState(() => app.sync.status());
  useEffect(() => {
    setStatus(app.sync.status());
    return app.sync.subscribe(() => setStatus(app.sync.status()));
  }, [app]);
  return status;
}

/** Connects the task list to a CalDAV task list; the password goes to the desktop's secret store. */
export function SyncSection() {
  const app = useApp();
  const { account, busy } = useSyncStatus();
  const [server, setServer] = useState(account?.server ?? "");
  const [user, setUser] = useState(account?.user ?? "");
  const [password, setPassword] = useState("");
  const [lists, setLists] = useState<SyncList[] | null>(null);
  const [choice, setChoice] = useState(NEW_LIST);
  const [working, setWorking] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);

  const attempt = async (action: () => Promise<void>) => {
    setWorking(true);
    setProblem(null);
    try {
      await action();
    } catch (error) {
      setProblem(error instanceof Error ? error.message : String(error));
    } finally {
      setWorking(false);
    }
  };

  const connect = () =>
    attempt(async () => {
      const found = await app.sync.connect(server.trim(), user, password);
      setPassword("");
      setLists(found);
      setChoice(found[0]?.href ?? NEW_LIST);
    });
  const chooseList = () =>
    attempt(async () => {
      const list = lists?.find((known) => known.href === choice);
      if (list) app.sync.choose(list);
      else await app.sync.create(NEW_LIST_NAME);
      setLists(null);
    });
  const stop = () =>
    attempt(async () => {
      await app.sync.stop();
      setLists(null);
    });

  const shownProblem = problem ?? account?.problem ?? null;
  const choosing = lists !== null;
  const connected = account !== null && account.list !== null && !choosing;

  return (
    <section class="preferences-section sync-section" aria-labelledby="syncSectionTitle">
      <h2 id="syncSectionTitle" class="preferences-section__title">
        {t("Sync")}
      </h2>
      {!connected && !choosing && (
        <form
          class="sync-section__form"
          onSubmit={(event) => {
            event.preventDefault();
            void connect();
          }}
        >
          <label class="sync-section__field">
            {t("Server address")}
            <input
              id="syncServer"
              type="url"
              value={server}
              placeholder="https://"
              onInput={(event) => setServer(event.currentTarget.value)}
              required
            />
          </label>
          <label class="sync-section__field">
            {t("User name")}
            <input id="syncUser" value={user} onInput={(event) => setUser(event.currentTarget.value)} />
          </label>
          <label class="sync-section__field">
            {t("Password")}
            <input
              id="syncPassword"
              type="password"
              autoComplete="off"
              value={password}
              onInput={(event) => setPassword(event.currentTarget.value)}
            />
          </label>
          <button id="syncConnect" type="submit" class="btn" disabled={working || server.trim() === ""}>
            {t("Connect")}
          </button>
        </form>
      )}
      {choosing && (
        <div class="sync-section__form">
          <label class="sync-section__field">
            {t("Task list")}
            <select id="syncList" value={choice} onChange={(event) => setChoice(event.currentTarget.value)}>
              {lists.map((list) => (
                <option key={list.href} value={list.href}>
                  {list.name}
                </option>
              ))}
              <option value={NEW_LIST}>{t("A new list named “Fokusari”")}</option>
            </select>
          </label>
          <button
            id="syncUseList"
            type="button"
            class="btn"
            disabled={working}
            onClick={() => void chooseList()}
          >
            {t("Use this list")}
          </button>
        </div>
      )}
      {connected && (
        <div class="sync-section__form">
          <p id="syncAccount">
            {t("Syncing with “{list}” as {user} on {server}.", {
              list: account.list!.name,
              user: account.user,
              server: account.server,
            })}
          </p>
          <p id="syncLast" aria-live="polite">
            {busy
              ? t("Syncing…")
              : account.lastSyncAt === null
                ? t("Not synced yet.")
                : t("Last synced at {time}.", { time: new Date(account.lastSyncAt).toLocaleString() })}
          </p>
          <button
            id="syncNow"
            type="button"
            class="btn"
            disabled={busy}
            onClick={() => void app.sync.syncNow()}
          >
            {t("Sync now")}
          </button>{" "}
          <button id="syncStop" type="button" class="btn" disabled={working} onClick={() => void stop()}>
            {t("Stop syncing")}
          </button>
        </div>
      )}
      {shownProblem !== null && (
        <p id="syncProblem" class="sync-section__problem" role="alert">
          {shownProblem}
        </p>
      )}
    </section>
  );
}
