// The page's import rules, checked by `make test` (ctest page.imports). The layers,
// bottom up: platform/ (ports and adapters), runtime/ (the step runtime and stored
// values), the features engine/ and tasks/, cues/, the composition (app.ts), the views
// ui/, and main.tsx on top. Tests may compose across layers and are left out; the
// modules that support them (fakes, fixtures) are checked like any other, and no
// shipped module may import them.
const testSupport = "^page/(platform/fakes|engine/settings-fixture|ui/test-mount)\\.";

/** @type {import('dependency-cruiser').IConfiguration} */
module.exports = {
  forbidden: [
    {
      name: "no-cycle",
      severity: "error",
      comment: "Modules that import each other, directly or around a loop.",
      from: { path: "^page/", pathNot: testSupport },
      to: { circular: true },
    },
    {
      name: "no-folder-cycle",
      severity: "error",
      comment: "Folders of the page that import each other, directly or around a loop.",
      scope: "folder",
      from: { path: "^page/", pathNot: testSupport },
      to: { circular: true },
    },
    {
      name: "platform-is-the-bottom",
      severity: "error",
      comment: "The ports and their adapters depend on nothing else of the page.",
      from: { path: "^page/platform/", pathNot: testSupport },
      to: { path: "^page/", pathNot: "^page/platform/" },
    },
    {
      name: "runtime-knows-no-feature",
      severity: "error",
      comment: "The step runtime sits below both stores: it imports only the ports.",
      from: { path: "^page/runtime/", pathNot: testSupport },
      to: { path: "^page/", pathNot: "^page/(runtime|platform)/" },
    },
    {
      name: "features-apart",
      severity: "error",
      comment: "The Counter and Task features never import each other; app.ts joins them.",
      from: { path: "^page/(engine|tasks)/", pathNot: testSupport },
      to: { path: "^page/", pathNot: "^page/(runtime|platform)/|^page/$1/" },
    },
    {
      name: "model-below-views",
      severity: "error",
      comment: "The model (stores, cues, composition) never imports a view.",
      from: { path: "^page/(runtime|engine|tasks|cues|app)", pathNot: testSupport },
      to: { path: "^page/ui/" },
    },
    {
      name: "real-adapters-only-in-main",
      severity: "error",
      comment: "Only main.tsx wires the real adapters; everything else takes ports.",
      from: { path: "^page/", pathNot: `${testSupport}|^page/main\\.tsx$|^page/platform/` },
      // The modules that touch browser globals; page/check-globals.mjs reads this list.
      to: { path: "^page/platform/(browser|audio|notifications|history|own-sounds|sync|deadline)\\.ts$" },
    },
    {
      name: "tests-stay-out",
      severity: "error",
      comment: "Test support (fakes, fixtures) never ships.",
      from: { path: "^page/", pathNot: testSupport },
      to: { path: testSupport },
    },
  ],
  options: {
    doNotFollow: { path: "node_modules" },
    exclude: { path: "^page/assets/|\\.test\\.tsx?$" },
    tsPreCompilationDeps: true,
    tsConfig: { fileName: "tsconfig.json" },
    enhancedResolveOptions: {
      exportsFields: ["exports"],
      conditionNames: ["import", "require", "node", "default"],
    },
  },
};
