#!/usr/bin/env bash
# Builds everything and runs every test through ctest. Fails when any test fails.
# Tests labelled "long" (runs of an hour of show time and more) are left out; run them with
# `ctest --test-dir build -L long --output-on-failure`.
# The build's and the tests' times are printed at the end.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
start=$SECONDS
"$here/scripts/build.sh" "$@"
built=$SECONDS
cd "$build"
status=0
ctest --output-on-failure -j"$(nproc)" --timeout 600 -LE long || status=$?
echo "test.sh: build $((built - start)) s, tests $((SECONDS - built)) s"
exit $status
