#!/usr/bin/env bash
# Builds everything and runs every test through ctest. Fails when any test fails.
# Tests labelled "long" (runs of an hour of show time and more) are left out; run them with
# `ctest --test-dir build -L long --output-on-failure`.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
"$here/scripts/build.sh" "$@"
cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 600 -LE long
