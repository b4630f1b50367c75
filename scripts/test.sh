#!/usr/bin/env bash
# Builds everything and runs every suite through ctest; prints each group's summary
# and exits non-zero when anything failed.
set -uo pipefail
cd "$(dirname "$0")/.."

cmake --preset default >/dev/null || exit 1
cmake --build --preset default || exit 1

status=0
for label in format cpp page packaging e2e bench; do
  echo
  echo "=== $label ==="
  ctest --preset default -L "^$label\$" || status=1
done

# The C++ suites again under AddressSanitizer and UndefinedBehaviorSanitizer, in their
# own build folder (build/asan): about five minutes the first time, seconds after.
echo
echo "=== sanitize ==="
scripts/sanitize.sh || status=1
exit $status
