#!/usr/bin/env bash
# Builds the C++ suites under AddressSanitizer and UndefinedBehaviorSanitizer (preset
# "asan", folder build/asan) and runs them, replaying the fuzz seeds too. Prints the
# build and test times; exits non-zero on any failure or sanitizer report.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

seconds() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }

t0=$(seconds)
cmake --preset asan >/dev/null
t1=$(seconds)
cmake --build --preset asan
t2=$(seconds)
status=0
ctest --preset asan || status=$?
t3=$(seconds)

echo "configure $(elapsed "$t0" "$t1") s, build $(elapsed "$t1" "$t2") s, tests $(elapsed "$t2" "$t3") s"
exit $status
