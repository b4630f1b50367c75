// SPDX-License-Identifier: MIT
// Reliability benches: long, real-time runs of the program under the end-to-end
// harness. Not part of `make test`; each file is started on its own, e.g.
//   npx vitest run --config bench/reliability/vitest.config.ts bench/reliability/longrun.bench.ts
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["bench/reliability/*.bench.ts"],
    environment: "node",
    pool: "forks",
    poolOptions: { forks: { singleFork: true } },
    // The harness's scratch folder (data homes, copies of the program), as in the e2e suite.
    globalSetup: ["tests/e2e/scratch.ts"],
    // The benches run for minutes to hours; each sets its own limit per test.
    testTimeout: 3 * 60 * 60_000,
    hookTimeout: 120_000,
  },
});
