# Thin front door: set-up, build, run and test. See README.md.
.PHONY: all setup build run test sanitize package bench bench-history clean

all: build

setup:
	@scripts/setup.sh

build: setup
	@cmake --preset default >/dev/null
	@cmake --build --preset default

# Builds only the program it starts, not the test binaries that `build` makes too.
run: setup
	@cmake --preset default >/dev/null
	@cmake --build --preset default --target fokusari
	@scripts/run.sh

test: setup
	@scripts/test.sh

# The C++ suites under ASan and UBSan only (also part of make test).
sanitize: setup
	@scripts/sanitize.sh

package: build
	@cmake --build --preset default --target package

# Every figure of docs/performance.md, against its reference, in one run (about 17 min).
bench: build
	@cmake --build --preset default --target bare_window damage_meter asset_service_bench
	@/usr/bin/python3 bench/performance/bench.py

# The period history at ten years of use: writing, opening the report, size on disk.
bench-history: build
	@cmake --build --preset default --target history_bench
	@build/default/bench/history_bench build/bench-history build/bench-history/answer.json
	@node bench/performance/history_report.mjs build/bench-history/answer.json

clean:
	rm -rf build
