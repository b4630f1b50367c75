// Reading and writing the persisted keys without ever losing what was stored:
// a failed read counts as nothing stored, a failed write is logged and the page
// goes on, and a stored text the page could not read is kept under a backup key
// before anything is written over it.
import type { LogPort, StoragePort } from "../platform/ports";

export const BACKUP_SUFFIX = ".unreadable-backup";

export interface StoredValues {
  /** The key's text, or null when it is absent or cannot be read. */
  read(key: string): string | null;
  /** Notes that the key's stored text could not be read, so a write backs it up first. */
  markUnreadable(key: string, text: string): void;
  /** The key now holds readable text again: no backup needed. */
  markReadable(key: string): void;
  /** Writes the key; false when the write (or the backup before it) failed. */
  write(key: string, text: string): boolean;
}

export function createStoredValues(storage: StoragePort, log: LogPort): StoredValues {
  const unreadable = new Map<string, string>();

  function setItem(key: string, text: string): boolean {
    try {
      storage.setItem(key, text);
      return true;
    } catch (error) {
      log.error(`Could not store "${key}":`, error);
      return false;
    }
  }

  return {
    read(key) {
      try {
        return storage.getItem(key);
      } catch (error) {
        log.error(`Could not read "${key}":`, error);
        return null;
      }
    },
    markUnreadable(key, text) {
      unreadable.set(key, text);
    },
    markReadable(key) {
      unreadable.delete(key);
    },
    write(key, text) {
      const original = unreadable.get(key);
      if (original !== undefined) {
        const backupKey = key + BACKUP_SUFFIX;
        // Without a backup the unreadable text stays where it is; try again next write.
        if (!setItem(backupKey, original)) return false;
        unreadable.delete(key);
        log.warn(`The stored "${key}" could not be read; its text was kept under "${backupKey}".`);
      }
      return setItem(key, text);
    },
  };
}

/** JSON.parse that answers undefined instead of throwing. */
export function parseJson(text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}
