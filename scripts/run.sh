#!/usr/bin/env bash
# Builds the tree and runs the main job: the engine harness's demo, which makes pictures, a
# tone and the sample job in a folder (the first argument, else build/demo) and runs with
# them what the engine library can do.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
"$here/scripts/build.sh"
exec "$build/tools/reelforge-cli" demo "${1:-$build/demo}"
