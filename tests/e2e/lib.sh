# Helpers for the end-to-end scripts: a temporary board folder, the virtual
# card, the real roomboard on the test display. Source it; set BIN first.
set -euo pipefail

: "${BIN:?BIN must name the bin folder of the build}"
export DISPLAY=${ROOMBOARD_TEST_DISPLAY:-${DISPLAY:-}}
[ -n "$DISPLAY" ] || { echo "no X display: set ROOMBOARD_TEST_DISPLAY (scripts/test.sh starts Xvfb)"; exit 1; }
xdpyinfo >/dev/null 2>&1 || { echo "X display $DISPLAY is not up"; exit 1; }
pgrep -x pcscd >/dev/null || { echo "pcscd is not running (scripts/test.sh starts it)"; exit 1; }

E2E_DIR=$(mktemp -d /tmp/roomboard-e2e.XXXXXX)
BOARD_PID=""
VCARD_PID=""

e2e_cleanup() {
  [ -n "$BOARD_PID" ] && kill "$BOARD_PID" 2>/dev/null || true
  if [ -n "$VCARD_PID" ]; then
    echo quit >&"${VCARD[1]}" 2>/dev/null || true
    kill "$VCARD_PID" 2>/dev/null || true
  fi
  wait 2>/dev/null || true
  rm -rf "$E2E_DIR"
}
trap e2e_cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }

# Writes the roster from UTF-8 lines, as the board PC stores it.
write_roster() {
  printf '%s\r\n' "$@" | iconv -f UTF-8 -t CP932 > "$E2E_DIR/state_data.txt"
}

roster_utf8() { iconv -f CP932 -t UTF-8 < "$E2E_DIR/state_data.txt" | tr -d '\r'; }

start_vcard() {
  coproc VCARD { exec "$BIN/vcard"; }
  VCARD_PID=$VCARD_PID
}

# vcard answers every command with one line.
card() {
  local reply
  echo "$*" >&"${VCARD[1]}"
  read -r -t 10 reply <&"${VCARD[0]}" || fail "vcard gave no answer to '$*'"
  [ "$reply" = ok ] || fail "vcard: $* -> $reply"
}

# Starts the board in the folder and waits until its window is mapped.
start_board() {
  (cd "$E2E_DIR" && exec "$BIN/roomboard" >"$E2E_DIR/board.log" 2>&1) &
  BOARD_PID=$!
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name '^Form1$' >/dev/null 2>&1 && return 0
    kill -0 "$BOARD_PID" 2>/dev/null || fail "roomboard ended at startup: $(cat "$E2E_DIR/board.log")"
    sleep 0.1
  done
  fail "the board window did not appear"
}

# Waits up to $2 seconds for the command $1 to succeed.
wait_for() {
  local cond=$1 limit=${2:-5}
  local tries=$((limit * 10))
  for _ in $(seq "$tries"); do
    eval "$cond" && return 0
    sleep 0.1
  done
  return 1
}
