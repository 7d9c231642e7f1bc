#!/usr/bin/env bash
# Builds the tree and runs the main job. Until the editor exists this is the base
# library's self-report tool, which prints what the platform layer sees.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
"$here/scripts/build.sh"
exec "$build/tools/peruinfo" "$@"
