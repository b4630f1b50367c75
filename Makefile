# Thin front door: set-up, build, run and test. See README.md.
.PHONY: all setup build run test package clean

all: build

setup:
	@scripts/setup.sh

build: setup
	@cmake --preset default >/dev/null
	@cmake --build --preset default

run: build
	@scripts/run.sh

test: setup
	@scripts/test.sh

package: build
	@cmake --build --preset default --target package

clean:
	rm -rf build
