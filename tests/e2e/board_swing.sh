#!/usr/bin/env bash
# The real board on a real X display with a real pcscd and a virtual card:
# swings made with the X pointer move the marker and rewrite the roster.
BIN=$1
source "$(dirname "$0")/lib.sh"

A=0123456789ABCDEF
write_roster "メンバーA,1,0,0,0,0,,,,$A" "Member B,0,0,0,0,1,,,,FEDCBA9876543210"
start_vcard
card lay "$A"
start_board
# The board pins the pointer at startup; a swing is a move away from there.
wait_for 'eval "$(xdotool getmouselocation --shell)"; [ "$X,$Y" = 450,55 ]' 10 || fail "pointer not pinned at start"
# A swing within 2 s of startup reads no card, and the startup time is kept
# in whole seconds (rounded, so up to 0.5 s late): wait that out.
sleep 3

xdotool mousemove 600 55
wait_for 'roster_utf8 | grep -q "^メンバーA,0,1,0,0,0,,,$(date +%Y)年.*秒,$A\$"' 10 \
  || fail "right swing not in the roster: $(roster_utf8); board said: $(cat "$E2E_DIR/board.log")"
# The stamp is the board's local time, CP932 on disk with CR LF.
head -c 200 "$E2E_DIR/state_data.txt" | grep -q $'\r$' || fail "no CR LF"
eval "$(xdotool getmouselocation --shell)"
[ "$X" = 450 ] && [ "$Y" = 55 ] || fail "cursor not pinned back: $X,$Y"
grep -q "Member B,0,0,0,0,1,,,,FEDCBA9876543210" <(roster_utf8) || fail "other member changed"

xdotool mousemove 300 55
wait_for 'roster_utf8 | grep -q "^メンバーA,1,0,0,0,0,,,.*,$A\$"' 10 || fail "left swing not in the roster: $(roster_utf8)"

# No card: after the 2 s guard the swing reads nothing and writes nothing.
card remove
sleep 3     # past the 2 s guard of the last (rounded) touch
before=$(md5sum < "$E2E_DIR/state_data.txt")
xdotool mousemove 600 55
sleep 1
[ "$(md5sum < "$E2E_DIR/state_data.txt")" = "$before" ] || fail "a swing without card wrote the roster"
kill -0 "$BOARD_PID" || fail "board died"

# "z" ends the board at once.
xdotool key z
wait_for '! kill -0 '"$BOARD_PID"' 2>/dev/null' 3 || fail "z did not end the board"
wait "$BOARD_PID"; rc=$?
BOARD_PID=""
[ "$rc" = 0 ] || fail "board exit status $rc"
echo "board swing end to end: ok"
