#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan and UBSan), replays every seed once, and runs
# each target for the given number of seconds (default 60). Crashes, memory blow-ups and slow inputs do not stop a
# run: each is kept under <build>/fuzz-findings/<target>/ and listed at the end.
#   scripts/fuzz.sh [seconds] [target...]    targets: uri registry format number text plexo_values
#     nav m2v mpa content theme m3danim audio langpack graphic_document theme_package project profiles skin_animation
#     plugin_description animation media_info picture_reader exif_check shader_text theme_pack
#     plugin_settings inet_channels filter_description engine_picture halved_png scene_picture graphic_paint
#     toolkit_picture
# VISTALUME_FUZZ_BUILD sets the build folder (default build-fuzz), VISTALUME_FUZZ_JOBS the build's
# parallel jobs (default 4), VISTALUME_FUZZ_DISPLAY the first Xvfb display number tried.
set -euo pipefail

seconds=${1:-60}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VISTALUME_FUZZ_BUILD:-$root/build-fuzz}
out=$build/fuzz-findings
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(uri registry format number text plexo_values nav m2v mpa content theme m3danim audio langpack
           graphic_document theme_package project profiles plugin_description animation media_info
           skin_animation picture_reader exif_check shader_text theme_pack plugin_settings inet_channels
           filter_description engine_picture halved_png scene_picture graphic_paint toolkit_picture)
fi

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz.sh: needs clang with libFuzzer (apt-get install clang)" >&2
  exit 1
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVISTALUME_FUZZ=ON -DVISTALUME_TESTS=OFF >/dev/null
cmake --build "$build" -j"${VISTALUME_FUZZ_JOBS:-4}" --target fuzzers

# Each target gets one Xvfb and one scratch folder (its TMPDIR) for its whole run: the
# fork-mode children share them, and both go when the target is done or the script stops.
xvfbPid=
scratch=
endTarget() {
  if [ -n "$xvfbPid" ]; then
    kill "$xvfbPid" 2>/dev/null || true
    wait "$xvfbPid" 2>/dev/null || true
  fi
  xvfbPid=
  if [ -n "$scratch" ]; then rm -rf "$scratch"; fi
  scratch=
}
trap endTarget EXIT
trap 'exit 130' INT TERM HUP

# Starts a server on the first free number from the given one; its number goes to
# VL_FUZZ_DISPLAY for the targets that draw.
startDisplay() {
  command -v Xvfb >/dev/null 2>&1 || return 0
  local first=$1 n ready
  for ((n = first; n < first + 32; ++n)); do
    ready=$scratch/display-ready
    : >"$ready"
    Xvfb ":$n" -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset 3>"$ready" >/dev/null 2>&1 &
    xvfbPid=$!
    # it writes its number once it listens, and exits when the number is taken
    while kill -0 "$xvfbPid" 2>/dev/null && [ ! -s "$ready" ]; do sleep 0.1; done
    if [ "$(cat "$ready")" = "$n" ]; then
      export VL_FUZZ_DISPLAY=":$n"
      return 0
    fi
    kill "$xvfbPid" 2>/dev/null || true
    wait "$xvfbPid" 2>/dev/null || true
    xvfbPid=
  done
  echo "fuzz.sh: no Xvfb display free from :$first" >&2
  return 1
}

# Outside libraries' own leaks are no findings: the list the sanitized tests use.
# intercept_tls_get_addr=0: the leak checker's runtime mistakes some dynamic TLS blocks for an old
# glibc's and its tracer dies at exit (see cmake/VistalumeTesting.cmake)
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$root/cmake/lsan.supp:intercept_tls_get_addr=0"

seedFailures=()
for t in "${targets[@]}"; do
  dir=$out/$t
  mkdir -p "$dir/corpus"
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/vl_fuzz_run_XXXXXX")
  startDisplay "${VISTALUME_FUZZ_DISPLAY:-$((1000 + $$ % 40000))}"
  # each seed once, whole (fuzzing may cut long inputs short): the seeds hold the faults
  # found before, so one that fails here is a fault not mended yet
  for f in "$root/fuzz/corpus/$t"/*; do
    log=$dir/seed-$(basename "$f").txt
    rc=0
    TMPDIR=$scratch timeout 10 "$build/fuzz/fuzz_$t" -rss_limit_mb=2048 "$f" >"$log" 2>&1 || rc=$?
    if [ $rc -eq 124 ]; then
      seedFailures+=("$t/$(basename "$f"): slower than 10 s")
    elif [ $rc -ne 0 ]; then
      seedFailures+=("$t/$(basename "$f"): fails, see $log")
    else
      rm -f "$log"
    fi
  done
  echo "== fuzz_$t for ${seconds}s"
  # new inputs go to the working corpus; the seeds in the tree stay as they are
  TMPDIR=$scratch "$build/fuzz/fuzz_$t" -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$dir/" "$dir/corpus" "$root/fuzz/corpus/$t" >"$dir/log.txt" 2>&1 || true
  grep -E "^#[0-9]+: cov|INFO: fuzzed for|^stat::" "$dir/log.txt" | tail -3 || true
  endTarget
  unset VL_FUZZ_DISPLAY
done

echo "== seeds that still fail"
if [ ${#seedFailures[@]} -eq 0 ]; then
  echo "none"
else
  printf '%s\n' "${seedFailures[@]}"
fi
echo "== findings"
found=0
for t in "${targets[@]}"; do
  for f in "$out/$t"/crash-* "$out/$t"/oom-* "$out/$t"/timeout-* "$out/$t"/leak-*; do
    [ -e "$f" ] || continue
    echo "$f"
    found=1
  done
done
[ $found -eq 1 ] || echo "none"
echo "Replay one with: LSAN_OPTIONS=suppressions=$root/cmake/lsan.supp:intercept_tls_get_addr=0 $build/fuzz/fuzz_<target> <file>"
