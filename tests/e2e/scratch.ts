// SPDX-License-Identifier: MIT
// One temporary folder per test run for everything the e2e files make (data homes,
// icon themes), removed when the run ends, so a run leaves nothing behind.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

export const SCRATCH_VARIABLE = "FOKUSARI_E2E_SCRATCH";

export default function setup(): () => void {
  const root = mkdtempSync(path.join(tmpdir(), "fokusari-e2e-"));
  // The test processes are started after this and inherit it.
  process.env[SCRATCH_VARIABLE] = root;
  return () => rmSync(root, { recursive: true, force: true, maxRetries: 3 });
}
