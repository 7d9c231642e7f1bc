# Helpers the bench scripts share; sourced, never run. A script sets `set -euo pipefail`,
# sources this file and calls bench_start <name> first.
#   cores      the cores everything runs on (CORES, default 0,1)
#   work       a folder of the run's own, removed at exit (KEEP=1 keeps it)
# Background processes started through bench_background are ended at exit, however the
# script ends: a failed ffmpeg must not leave a drawer blocked on its pipe.

bench_pids=()

bench_start() {
  bench_name=$1
  cores="${CORES:-0,1}"
  ncores=$(awk -F, '{ n = 0; for (i = 1; i <= NF; ++i) { split($i, r, "-"); n += (r[2] == "" ? 1 : r[2] - r[1] + 1) } print n }' \
    <<< "$cores")
  work="$(mktemp -d "${TMPDIR:-/tmp}/$bench_name-XXXXXX")"
  trap bench_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

bench_cleanup() {
  local pid
  for pid in "${bench_pids[@]}"; do
    kill "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
  done
  bench_pids=()
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}

# bench_background <command...>: started in the background, pinned; its id in bench_pid.
bench_background() {
  taskset -c "$cores" "$@" &
  bench_pid=$!
  bench_pids+=("$bench_pid")
}

# bench_wait <pid>: waits for a background process; its status is returned.
bench_wait() {
  local status=0 pid=$1 kept=() other
  wait "$pid" || status=$?
  for other in "${bench_pids[@]}"; do [ "$other" = "$pid" ] || kept+=("$other"); done
  bench_pids=("${kept[@]}")
  return "$status"
}

pinned() { taskset -c "$cores" "$@"; }
seconds() { date +%s.%N; }
calc() { echo "$1" | bc -l; }
# median: of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# median_of <file> <column>: the median of one column of a file.
median_of() { awk -v c="$2" '{ print $c }' "$1" | median; }

# timed <log> <command...>: runs the command pinned; sets took_wall, took_cpu (user +
# system) and took_peak (peak resident kB). Its output goes to <log>, shown when it fails.
timed() {
  local log=$1 wall user system peak
  shift
  if ! /usr/bin/time -f '%e %U %S %M' -o "$work/.time" taskset -c "$cores" "$@" > "$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "$bench_name: failed: $*" >&2
    exit 2
  fi
  read -r wall user system peak < <(tail -n 1 "$work/.time")
  took_wall=$wall
  took_cpu=$(calc "$user + $system")
  took_peak=$peak
}

# make_pictures <count> <folder>: picture<i>.png of 3000 x 2000, each of its own hue.
make_pictures() {
  local i
  for ((i = 0; i < $1; ++i)); do
    [ -f "$2/picture$i.png" ] || pinned ffmpeg -nostdin -v error -y -f lavfi \
      -i "testsrc2=size=3000x2000:rate=1,hue=h=$((i * 45 % 360))" -frames:v 1 "$2/picture$i.png"
  done
}

# make_music <seconds> <file>: a stereo 48 kHz tone.
make_music() {
  pinned ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=330:sample_rate=48000" -t "$1" -ac 2 "$2"
}

# raw_frames <job> <out.yuv> <size> <render-tracklist option...>: the engine's frames of a
# job as raw 4:2:0 video, drawn through a pipe (B, G, R, A would take four times the room).
raw_frames() {
  local job=$1 out=$2 size=$3 fifo="$work/frames.bgra" drawer
  shift 3
  rm -f "$fifo"
  mkfifo "$fifo"
  bench_background "$cli" render-tracklist "$job" "$@" --raw "$fifo" > "$work/frames.log" 2>&1
  drawer=$bench_pid
  if ! pinned ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt bgra -video_size "$size" -framerate 25 -i "$fifo" \
      -f rawvideo -pix_fmt yuv420p "$out"; then
    echo "$bench_name: the engine's frames could not be read" >&2
    exit 2
  fi
  bench_wait "$drawer" || { cat "$work/frames.log" >&2; exit 2; }
  rm -f "$fifo"
}

# Goals: judge_at_most <label> <value> <goal> <text> prints one line and notes a miss in
# bench_missed (a script exits with it: 1 when a goal is missed); judge_at_least likewise
# for a lower bound. Something that fails to run exits 2.
bench_missed=0
judge_line() {
  printf '%-26s %9.3f  (goal %s %s)  %-6s %s\n' "$1" "$2" "$5" "$3" "$6" "$4"
}
judge_at_most() {
  local verdict=ok
  if [ "$(calc "$2 > $3")" = 1 ]; then verdict=MISSED; bench_missed=1; fi
  judge_line "$1" "$2" "$3" "$4" '<=' "$verdict"
}
judge_at_least() {
  local verdict=ok
  if [ "$(calc "$2 < $3")" = 1 ]; then verdict=MISSED; bench_missed=1; fi
  judge_line "$1" "$2" "$3" "$4" '>=' "$verdict"
}

bench_machine() {
  echo "machine  $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); runs on cores $cores"
}
