#!/usr/bin/env bash
# Fails when a tracked C++ or TypeScript/CSS file differs from its formatter's output.
# `scripts/check-format.sh --fix` rewrites them instead.
set -euo pipefail
cd "$(dirname "$0")/.."

fix=false
[ "${1:-}" = "--fix" ] && fix=true

mapfile -d '' cpp < <(git ls-files -z '*.cpp' '*.hpp' '*.c' '*.h')
if $fix; then
  clang-format -i "${cpp[@]}"
  node node_modules/prettier/bin/prettier.cjs --write --log-level warn .
else
  clang-format --dry-run --Werror "${cpp[@]}"
  node node_modules/prettier/bin/prettier.cjs --check --log-level warn .
fi
