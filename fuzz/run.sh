#!/usr/bin/env bash
# Runs each libFuzzer target for a bounded time and prints executions and crashes.
#   fuzz/run.sh [seconds per target, default 300] [target ...]
# Targets: asset_service, bridge_message, history_rows, task_resource, dav_multistatus,
# message_catalogue
# (all by default). Needs clang 16 or newer
# (FUZZ_CC / FUZZ_CXX, default clang-16 / clang++-16). New corpus entries and crash
# inputs go to <build>/fuzz-work/<target>/; the seeds in fuzz/corpus are only read.
# A crash input replays with: <build>/fuzz/fuzz_<target> <crash file>
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-300}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(asset_service bridge_message history_rows task_resource dav_multistatus
  message_catalogue)
build=${FUZZ_BUILD:-$root/build/fuzz}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFOKUSARI_FUZZ=ON \
  -DCMAKE_C_COMPILER="${FUZZ_CC:-clang-16}" -DCMAKE_CXX_COMPILER="${FUZZ_CXX:-clang++-16}" >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}" >/dev/null

failed=0
printf '%-16s %8s %12s %8s %8s %8s %s\n' target seconds executions exec/s corpus crashes log
for target in "${targets[@]}"; do
  work=$build/fuzz-work/$target
  mkdir -p "$work/corpus" "$work/artifacts"
  log=$work/run-$(date -u +%Y%m%dT%H%M%SZ).log
  before=$(find "$work/artifacts" -type f | wc -l)
  status=0
  # libFuzzer stops at the first crash and writes its input to the artifacts folder.
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -dict="$root/fuzz/$target.dict" -artifact_prefix="$work/artifacts/" \
    "$work/corpus" "$root/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  corpus=$(find "$work/corpus" -type f | wc -l)
  crashes=$(( $(find "$work/artifacts" -type f | wc -l) - before ))
  printf '%-16s %8s %12s %8s %8s %8s %s\n' "$target" "$seconds" "${execs:-?}" "${rate:-?}" "$corpus" "$crashes" "$log"
  if [ "$status" -ne 0 ]; then
    failed=1
    grep -m1 -E 'Test unit written to' "$log" || true
  fi
done
exit $failed
