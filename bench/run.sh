#!/usr/bin/env bash
# Measures the board against its budgets and prints every figure with its
# budget, the ratio and PASS/OVER. Benchmarks, not tests: the figures depend
# on the machine and on what else runs on it, so this is never part of the
# test command, and it exits 0 whether budgets are met or not (non-zero only
# when it cannot measure).
#
#   bash bench/run.sh
#
# Environment:
#   BENCH_BUILD         build folder (default build-bench), configured with
#                       -DROOMBOARD_BENCH=ON
#   BENCH_IDLE_SECONDS  idle CPU window (default 60; 10 for a quick look)
#   BENCH_PAINT_RUNS    starts timed to the first painted board (default 10)
#   BENCH_MIN_TIME      seconds per Google Benchmark (default 2)
#   BENCH_SKIP_BUILD=1  use the build folder as it is
#   TMPDIR              where the file benchmarks write (default /tmp: the
#                       machine's disk, so fsync costs what it costs there)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${BENCH_BUILD:-build-bench}
IDLE_SECONDS=${BENCH_IDLE_SECONDS:-60}
PAINT_RUNS=${BENCH_PAINT_RUNS:-10}
MIN_TIME=${BENCH_MIN_TIME:-2}
BIN=$ROOT/$BUILD/bin

say() { printf '%s\n' "$*" >&2; }

if [ "${BENCH_SKIP_BUILD:-0}" != 1 ]; then
  bash scripts/setup.sh
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROOMBOARD_BENCH=ON >/dev/null
  cmake --build "$BUILD" -j2 --target roomboard cardrwlib vcard fake_flash_player \
    board_bench reader_bench bare_window first_paint >/dev/null
fi
for p in roomboard libcardrwlib.so vcard fake_flash_player board_bench reader_bench bare_window first_paint; do
  [ -e "$BIN/$p" ] || { say "bench: $BIN/$p is missing"; exit 1; }
done

WORK=$(mktemp -d /tmp/roomboard-bench.XXXXXX)
RESULTS=$WORK/results
: > "$RESULTS"
record() { printf '%s=%s\n' "$1" "$2" >> "$RESULTS"; }   # name=value for the report

source scripts/services.sh
BOARD_PID="" BARE_PID="" CLOCK_PID="" VCARD_CHILD="" PCSCD_PID=""
cleanup() {
  local pid
  for pid in "$BOARD_PID" "$BARE_PID" "$CLOCK_PID" "$VCARD_CHILD" "$PCSCD_PID"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
  for pid in "$BOARD_PID" "$BARE_PID" "$CLOCK_PID" "$VCARD_CHILD" "$PCSCD_PID"; do
    [ -n "$pid" ] && wait "$pid" 2>/dev/null || true
  done
  stop_services   # the X servers: only those started here
  rm -rf "$WORK"
}
trap cleanup EXIT

# Two fresh X servers of our own, one for the board and one for the baseline.
free_display() {
  local n=$1
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  echo ":$n"
}
DISPLAY_BOARD=$(free_display 81)
start_xvfb "$DISPLAY_BOARD"
XVFB_BOARD=${RB_STARTED_PIDS[-1]}
DISPLAY_BARE=$(free_display $((${DISPLAY_BOARD#:} + 1)))
start_xvfb "$DISPLAY_BARE"
XVFB_BARE=${RB_STARTED_PIDS[-1]}
# A third for the reference: the bare window with one ticking label.
DISPLAY_CLOCK=$(free_display $((${DISPLAY_BARE#:} + 1)))
start_xvfb "$DISPLAY_CLOCK"
# A pcscd of our own (own socket, own vpcd port, its own /run/pcscd in a
# private mount namespace, as the reader tests do), so that the shared one
# and whoever uses it meanwhile see nothing of the bench. The board opens
# the reader at startup and every minute.
PCSC_DIR=$WORK/pcscd
mkdir -p "$PCSC_DIR/run" "$PCSC_DIR/conf" /run/pcscd
VPCD_PORT=$((27000 + 2 * (RANDOM % 200)))  # below the ephemeral range
printf 'FRIENDLYNAME "Virtual PCD"\nDEVICENAME /dev/null:0x%x\nLIBPATH /usr/lib/pcsc/drivers/serial/libifdvpcd.so\nCHANNELID 0x%x\n' \
  "$VPCD_PORT" "$VPCD_PORT" > "$PCSC_DIR/conf/vpcd"
unshare --mount --propagation private sh -c \
  "mount --bind '$PCSC_DIR/run' /run/pcscd && exec pcscd --foreground --error -c '$PCSC_DIR/conf'" \
  >"$PCSC_DIR/log" 2>&1 &
PCSCD_PID=$!
for _ in $(seq 100); do [ -S "$PCSC_DIR/run/pcscd.comm" ] && break; sleep 0.05; done
[ -S "$PCSC_DIR/run/pcscd.comm" ] || { say "bench: own pcscd did not come up: $(cat "$PCSC_DIR/log")"; exit 1; }
export PCSCLITE_CSOCK_NAME=$PCSC_DIR/run/pcscd.comm ROOMBOARD_BENCH_VPCD_PORT=$VPCD_PORT
VCARD_ARGS=(--port "$VPCD_PORT" --reader "Virtual PCD 00 00")

# --- the board's folder: ten members, weather file and content ---------------
BOARD_DIR=$WORK/board
mkdir -p "$BOARD_DIR/tenkimulti"
names=(青木一郎 井上花子 上田健 江藤美咲 小野翔太 加藤優 木村彩 工藤大輔 小林真由 佐藤次郎)
for k in $(seq 0 9); do
  states=(0 0 0 0 0); states[$((k % 5))]=1
  printf '%s,%s,%s,%s,%s,%s,,,2026年12月07日(月)18時0%d分00秒,0123456789ABCDE%X\r\n' \
    "${names[$k]}" "${states[@]}" "$k" "$k"
done | iconv -f UTF-8 -t CP932 > "$BOARD_DIR/state_data.txt"
printf '%s\r\n' "20261208 0900 hareto0000000000001000000" | iconv -f UTF-8 -t CP932 > "$BOARD_DIR/tenkimulti/tenki.txt"
printf 'FWS\x07\x19\x00\x00\x00\x78\x00\x05\x5f\x00\x00\x0f\xa0\x00\x00\x0c\x01\x00\x40\x00\x00\x00' \
  > "$BOARD_DIR/tenkimulti/0124.swf"

# A private desktop where the stand-in player opens .swf (as tests/e2e does).
export HOME=$WORK/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_RUNTIME_DIR=$WORK/runtime
export XDG_CONFIG_DIRS=$WORK/no-config XDG_DATA_DIRS=/usr/share
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID MATE_DESKTOP_SESSION_ID BROWSER
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/applications"; mkdir -m 700 "$XDG_RUNTIME_DIR"
cat > "$XDG_DATA_HOME/applications/roomboard-bench-player.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Stand-in player
Exec=$BIN/fake_flash_player %f
MimeType=application/vnd.adobe.flash.movie;application/x-shockwave-flash;
EOF
cat > "$XDG_CONFIG_HOME/mimeapps.list" <<EOF
[Default Applications]
application/vnd.adobe.flash.movie=roomboard-bench-player.desktop
application/x-shockwave-flash=roomboard-bench-player.desktop
EOF
PLAYER_LOG=$WORK/player.log
export FAKE_PLAYER_LOG=$PLAYER_LOG

# --- measuring processes ------------------------------------------------------
# CPU of every thread in ns (schedstat); utime+stime in clock ticks (stat)
# as a cross-check, which counts in 10 ms steps only.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d\n", s }'; }
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
status_kb() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }
now_ms() { date +%s%3N; }
wait_window() {  # display pid
  for _ in $(seq 100); do
    DISPLAY=$1 xdotool search --onlyvisible --name '^Form1$' >/dev/null 2>&1 && return 0
    kill -0 "$2" 2>/dev/null || { say "bench: the program on $1 ended at startup"; return 1; }
    sleep 0.1
  done
  say "bench: no window on $1"; return 1
}

say "bench: load before: $(cut -d' ' -f1-3 /proc/loadavg)"
record load_before "$(cut -d' ' -f1-3 /proc/loadavg)"

# --- idle CPU and memory, side by side -----------------------------------------
(cd "$BOARD_DIR" && DISPLAY=$DISPLAY_BOARD exec "$BIN/roomboard" >"$WORK/board.log" 2>&1) &
BOARD_PID=$!
(cd "$WORK" && DISPLAY=$DISPLAY_BARE exec "$BIN/bare_window" >"$WORK/bare.log" 2>&1) &
BARE_PID=$!
(cd "$WORK" && DISPLAY=$DISPLAY_CLOCK exec "$BIN/bare_window" --clock >"$WORK/clock.log" 2>&1) &
CLOCK_PID=$!
wait_window "$DISPLAY_BOARD" "$BOARD_PID"
wait_window "$DISPLAY_BARE" "$BARE_PID"
wait_window "$DISPLAY_CLOCK" "$CLOCK_PID"
sleep 3   # startup is over; the first clock ticks have painted

say "bench: idle CPU over ${IDLE_SECONDS} s (board on $DISPLAY_BOARD, bare window on $DISPLAY_BARE)"
c0=$(cpu_ns "$CLOCK_PID")
b0=$(cpu_ns "$BOARD_PID"); r0=$(cpu_ns "$BARE_PID"); bt0=$(cpu_ticks "$BOARD_PID"); rt0=$(cpu_ticks "$BARE_PID")
xb0=$(cpu_ticks "$XVFB_BOARD"); xr0=$(cpu_ticks "$XVFB_BARE"); t0=$(now_ms)
sleep "$IDLE_SECONDS"
c1=$(cpu_ns "$CLOCK_PID")
b1=$(cpu_ns "$BOARD_PID"); r1=$(cpu_ns "$BARE_PID"); bt1=$(cpu_ticks "$BOARD_PID"); rt1=$(cpu_ticks "$BARE_PID")
xb1=$(cpu_ticks "$XVFB_BOARD"); xr1=$(cpu_ticks "$XVFB_BARE"); t1=$(now_ms)
hz=$(getconf CLK_TCK)
record idle_window_ms $((t1 - t0))
record idle_board_ms "$(( (b1 - b0) / 1000000 ))"
record idle_bare_ms "$(( (r1 - r0) / 1000000 ))"
record idle_clock_ms "$(( (c1 - c0) / 1000000 ))"
record idle_board_ticks_ms "$(( (bt1 - bt0) * 1000 / hz ))"
record idle_bare_ticks_ms "$(( (rt1 - rt0) * 1000 / hz ))"
record idle_xvfb_board_ms "$(( (xb1 - xb0) * 1000 / hz ))"
record idle_xvfb_bare_ms "$(( (xr1 - xr0) * 1000 / hz ))"
record rss_board_kb "$(status_kb "$BOARD_PID" VmHWM)"
record rss_bare_kb "$(status_kb "$BARE_PID" VmHWM)"
record rss_clock_kb "$(status_kb "$CLOCK_PID" VmHWM)"
record anon_board_kb "$(status_kb "$BOARD_PID" RssAnon)"
record anon_bare_kb "$(status_kb "$BARE_PID" RssAnon)"
kill "$BARE_PID" "$CLOCK_PID"; wait "$BARE_PID" "$CLOCK_PID" 2>/dev/null || true; BARE_PID="" CLOCK_PID=""

# --- the weather show on the same board ------------------------------------------
say "bench: weather show"
coproc VCARD { exec "$BIN/vcard" "${VCARD_ARGS[@]}"; }
VCARD_CHILD=$VCARD_PID   # bash drops VCARD_PID once the coprocess ends
card() {
  local reply
  echo "$*" >&"${VCARD[1]}"
  read -r -t 10 reply <&"${VCARD[0]}" || { say "bench: vcard gave no answer"; return 1; }
  [ "$reply" = ok ] || { say "bench: vcard: $* -> $reply"; return 1; }
}
if card lay 3326B5F6B8B7E1D6; then
  s0=$(cpu_ns "$BOARD_PID"); st0=$(now_ms)
  DISPLAY=$DISPLAY_BOARD xdotool mousemove 600 55
  closed=""
  for _ in $(seq 300); do
    grep -q '^close' "$PLAYER_LOG" 2>/dev/null && { closed=1; break; }
    sleep 0.1
  done
  s1=$(cpu_ns "$BOARD_PID"); st1=$(now_ms)
  if [ -n "$closed" ]; then
    record show_ms $((st1 - st0))
    record show_cpu_ms "$(( (s1 - s0) / 1000000 ))"
  else
    say "bench: the player was not closed: $(cat "$PLAYER_LOG" 2>/dev/null) $(cat "$WORK/board.log")"
  fi
  card remove || true
fi
echo quit >&"${VCARD[1]}" 2>/dev/null || true
wait "$VCARD_CHILD" 2>/dev/null || true
VCARD_CHILD=""
kill "$BOARD_PID"; wait "$BOARD_PID" 2>/dev/null || true; BOARD_PID=""

# --- process start to the first painted board ------------------------------------
# The painted content is three screen rows through the column headers, the
# first and the last member row, taken from a settled board; a start is
# timed from just before its fork until those rows show exactly that.
say "bench: first paint, $PAINT_RUNS starts each"
paint_runs() {  # display dir reference program -> medians recorded under $5
  local display=$1 dir=$2 ref=$3 prog=$4 name=$5 out
  (cd "$dir" && DISPLAY=$display "$BIN/first_paint" --capture "$ref" --settle 1500 -- "$prog" >/dev/null)
  : > "$WORK/$name.paint"
  for _ in $(seq "$PAINT_RUNS"); do
    sleep 0.3
    out=$(cd "$dir" && DISPLAY=$display "$BIN/first_paint" --expect "$ref" --timeout 10000 -- "$prog" 2>&1) \
      || { say "bench: $name: $out"; continue; }
    echo "$out" >> "$WORK/$name.paint"
  done
}
paint_runs "$DISPLAY_BOARD" "$BOARD_DIR" "$WORK/board.ref" "$BIN/roomboard" board
paint_runs "$DISPLAY_BARE" "$WORK" "$WORK/bare.ref" "$BIN/bare_window" bare
for name in board bare; do
  record "paint_${name}_runs" "$(sed -n 's/.*paint_ms=\([0-9.]*\).*/\1/p' "$WORK/$name.paint" | paste -sd' ')"
  record "map_${name}_runs" "$(sed -n 's/.*map_ms=\([0-9.]*\).*/\1/p' "$WORK/$name.paint" | paste -sd' ')"
done

# --- Google Benchmarks ------------------------------------------------------------
say "bench: board_bench in ${TMPDIR:-/tmp}"
"$BIN/board_bench" --benchmark_min_time="$MIN_TIME" --benchmark_out="$WORK/board.json" \
  --benchmark_out_format=json 2>/dev/null | grep -E '^(BM_|bench_folder)' >&2 || true
say "bench: board_bench on tmpfs (/dev/shm): the code without the disk"
TMPDIR=/dev/shm "$BIN/board_bench" --benchmark_min_time="$MIN_TIME" --benchmark_out="$WORK/board_tmpfs.json" \
  --benchmark_out_format=json --benchmark_filter='Swing|Rewrite|StatusPageWrite' 2>/dev/null \
  | grep -E '^BM_' >&2 || true
# pcscd, the virtual card and the reads on one CPU: on a virtual machine a
# wakeup that crosses to another (idle) CPU costs hundreds of microseconds,
# far more than the read, and which read pays it depends on timing alone.
ONE_CPU=$(( $(nproc) - 1 ))
say "bench: reader_bench (pcscd, vcard and the bench on CPU $ONE_CPU)"
taskset -a -p -c "$ONE_CPU" "$PCSCD_PID" >/dev/null
taskset -c "$ONE_CPU" "$BIN/reader_bench" --benchmark_min_time="$MIN_TIME" --benchmark_out="$WORK/reader.json" \
  --benchmark_out_format=json 2>&1 | grep -E '^BM_' >&2 || true

record load_after "$(cut -d' ' -f1-3 /proc/loadavg)"
say "bench: load after: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 "$ROOT/bench/report.py" "$RESULTS" "$WORK/board.json" "$WORK/board_tmpfs.json" "$WORK/reader.json" \
  "${TMPDIR:-/tmp}"
