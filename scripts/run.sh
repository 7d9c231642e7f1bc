#!/usr/bin/env bash
# Builds the tree and runs the main job: the editor, vistalume, on the desktop's display.
# Arguments go to vistalume. Without a display it says so and runs the engine harness's
# demo instead, which makes pictures, a tone and the sample job in build/demo and authors a
# DVD-Video folder from them.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
"$here/scripts/build.sh"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/editor/vistalume" "$@"
fi
echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are empty), so vistalume cannot start;" \
  "running the engine harness's demo into $build/demo instead." >&2
exec "$build/tools/reelforge-cli" demo "$build/demo"
