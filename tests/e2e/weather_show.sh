#!/usr/bin/env bash
# The weather show on the real board: a weather card and a swing open the
# content through xdg-open in private XDG folders, where a stand-in player is
# the .swf handler; it must get Ctrl+F and Ctrl+Enter and be closed about
# 16 s later, while the board keeps ticking. The card stays on the reader:
# the next swing runs the show again, this time with a player that does not
# close, and "z" must still end the board.
BIN=$1
PLAYER=$2
source "$(dirname "$0")/lib.sh"
[ -x "$PLAYER" ] || fail "no stand-in player at '$PLAYER'"

WEATHER_CARD=3326B5F6B8B7E1D6
A=0123456789ABCDEF
PLAYER_LOG=$E2E_DIR/player.log
STAY_FLAG=$E2E_DIR/player-stays
export FAKE_PLAYER_LOG=$PLAYER_LOG FAKE_PLAYER_STAY_IF=$STAY_FLAG

# The stand-in gives up by itself after a minute; end it sooner when the
# test fails half way.
weather_cleanup() {
  local pid
  pid=$(player_pid)
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  e2e_cleanup
}
trap weather_cleanup EXIT

now_ms() { date +%s%3N; }
# t= of the first player log line that matches $1, empty if none.
logged_at() { { grep -m1 -E "$1" "$PLAYER_LOG" 2>/dev/null || true; } | sed -n 's/.* t=\([0-9]*\)$/\1/p'; }
player_pid() { { grep -m1 '^start ' "$PLAYER_LOG" 2>/dev/null || true; } | sed -n 's/.* pid=\([0-9]*\) .*/\1/p'; }
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }

# --- private desktop: the stand-in handles .swf, whatever the host has ------
export HOME=$E2E_DIR/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
export XDG_CONFIG_DIRS=$E2E_DIR/no-config XDG_DATA_DIRS=/usr/share
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID MATE_DESKTOP_SESSION_ID BROWSER
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/applications"
cat > "$XDG_DATA_HOME/applications/roomboard-test-player.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Stand-in player
Exec=$PLAYER %f
MimeType=application/vnd.adobe.flash.movie;application/x-shockwave-flash;
EOF
cat > "$XDG_CONFIG_HOME/mimeapps.list" <<EOF
[Default Applications]
application/vnd.adobe.flash.movie=roomboard-test-player.desktop
application/x-shockwave-flash=roomboard-test-player.desktop
EOF

# --- the board's folder: roster and weather content --------------------------
write_roster "メンバーA,1,0,0,0,0,,,,$A"
mkdir -p "$E2E_DIR/tenkimulti"
# A real SWF 7 header: xdg-open goes by content, not only by name.
printf 'FWS\x07\x19\x00\x00\x00\x78\x00\x05\x5f\x00\x00\x0f\xa0\x00\x00\x0c\x01\x00\x40\x00\x00\x00' \
  > "$E2E_DIR/tenkimulti/0124.swf"
type=$(xdg-mime query filetype "$E2E_DIR/tenkimulti/0124.swf")
case $type in
  application/vnd.adobe.flash.movie|application/x-shockwave-flash) ;;
  *) fail "xdg-mime takes the content for '$type'" ;;
esac
[ "$(xdg-mime query default "$type")" = roomboard-test-player.desktop ] \
  || fail "the stand-in is not the handler of $type: '$(xdg-mime query default "$type")'"
roster_before=$(md5sum < "$E2E_DIR/state_data.txt")

start_vcard
card lay "$WEATHER_CARD"
start_board
sleep 3     # a swing within 2 s of the (rounded) startup time reads no card

# --- the show ----------------------------------------------------------------
swing=$(now_ms)
xdotool mousemove 600 55
wait_for '[ -n "$(logged_at "^start ")" ]' 8 || fail "the player did not start: $(cat "$E2E_DIR/board.log")"
grep -q "^start $E2E_DIR/tenkimulti/0124.swf FWS " "$PLAYER_LOG" || fail "player got: $(head -1 "$PLAYER_LOG")"
ticks0=$(cpu_ticks "$BOARD_PID"); cpu_t0=$(now_ms)

# The time label (Label3 in the Time box) keeps changing during the waits.
crop() { import -window root -crop 130x34+799+719 +repage "$1" 2>/dev/null; }
crop "$E2E_DIR/time1.png"
sleep 2.2
crop "$E2E_DIR/time2.png"
[ -s "$E2E_DIR/time1.png" ] || fail "no screenshot"
cmp -s "$E2E_DIR/time1.png" "$E2E_DIR/time2.png" && fail "the clock stood still during the show"

wait_for '[ -n "$(logged_at "^close ")" ]' 25 \
  || fail "the player was not closed: $(cat "$PLAYER_LOG"); board said: $(cat "$E2E_DIR/board.log");" \
    "windows: $(xwininfo -root -tree 2>&1 | grep -c '')," "player's: $(xwininfo -root -tree 2>&1 | grep Macromedia)"
ticks1=$(cpu_ticks "$BOARD_PID"); cpu_t1=$(now_ms)

f_at=$(logged_at '^key f ctrl=1 ')
enter_at=$(logged_at '^key Return ctrl=1 ')
close_at=$(logged_at '^close ')
[ -n "$f_at" ] || fail "no Ctrl+F at the player: $(cat "$PLAYER_LOG")"
[ -n "$enter_at" ] || fail "no Ctrl+Enter at the player: $(cat "$PLAYER_LOG")"
# The waits are at least 3 s, 3 s and 10 s; the upper bounds only catch a hang.
(( f_at - swing >= 3000 && enter_at - f_at >= 3000 - 50 && close_at - enter_at >= 10000 - 50 )) \
  || fail "chords or close too early: f +$((f_at - swing)) Enter +$((enter_at - swing)) close +$((close_at - swing)) ms"
(( close_at - swing < 30000 )) || fail "closed only after $((close_at - swing)) ms"
grep -q '^key [a-zA-Z]* ctrl=0 ' "$PLAYER_LOG" && fail "a key without Ctrl reached the player: $(cat "$PLAYER_LOG")"

hz=$(getconf CLK_TCK)
echo "show: f +$((f_at - swing)) ms, Enter +$((enter_at - swing)) ms, close +$((close_at - swing)) ms;" \
     "board CPU $(( (ticks1 - ticks0) * 1000 / hz )) ms in $((cpu_t1 - cpu_t0)) ms of show"
# A waiting board sleeps; one that spins uses a whole core.
(( (ticks1 - ticks0) * 1000 / hz * 2 < cpu_t1 - cpu_t0 )) || fail "the board spun during the waits"

# --- afterwards ----------------------------------------------------------------
kill -0 "$BOARD_PID" 2>/dev/null || fail "board died: $(cat "$E2E_DIR/board.log")"
wait_for '! kill -0 "$(player_pid)" 2>/dev/null' 5 || fail "the player kept running after its close"
eval "$(xdotool getmouselocation --shell)"
[ "$X" = 450 ] && [ "$Y" = 55 ] || fail "cursor not pinned back after the show: $X,$Y"
[ "$(md5sum < "$E2E_DIR/state_data.txt")" = "$roster_before" ] || fail "the weather card changed the roster"

# --- a second show, with a player that stays open ------------------------------
mv "$PLAYER_LOG" "$E2E_DIR/player-1.log"
touch "$STAY_FLAG"
xdotool mousemove 600 55   # the show left lastTouchTime alone: the card is read again
wait_for '[ -n "$(logged_at "^start ")" ]' 8 || fail "the second show did not start the player"
wait_for '[ -n "$(logged_at "^close ignored ")" ]' 25 || fail "no close for the second player: $(cat "$PLAYER_LOG")"
[ -n "$(logged_at '^key Return ctrl=1 ')" ] || fail "second player: $(cat "$PLAYER_LOG")"
kill -0 "$(player_pid)" 2>/dev/null || fail "the second player should still be running"
wait_for '[ "$(xdotool getmouselocation | cut -d" " -f1-2)" = "x:450 y:55" ]' 3 || fail "second show: cursor not pinned back"

# The player still has its window, yet the key sink has the focus back.
xdotool key z
wait_for '! kill -0 '"$BOARD_PID"' 2>/dev/null' 3 || fail "z did not end the board after the show"
rc=0
wait "$BOARD_PID" || rc=$?
BOARD_PID=""
[ "$rc" = 0 ] || fail "board exit status $rc"
echo "weather show end to end: ok"
