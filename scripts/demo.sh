#!/usr/bin/env bash
# The board with a sample roster and a simulated card reader.
# Uses your X display when there is one, else a virtual one (Xvfb), and
# then says where it saved a screenshot. Quit the board with the "z" key.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=${JOBS:-$(nproc)}

bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$JOBS" --target roomboard cardenroll cardpanel vcard cardrwlib idmreadlib

DEMO=$ROOT/demo
mkdir -p "$DEMO/tenkimulti" "$DEMO/WebPictures" "$DEMO/enroll"
if [ ! -s "$DEMO/state_data.txt" ]; then
  # Made-up members; the IDms are what the card panel lays.
  printf '%s\r\n' \
    "山田 太郎,1,0,0,0,0,,,,0123456789ABCDEF" \
    "佐藤 花子,0,1,0,0,0,,,,1111222233334444" \
    "Alex Kim,0,0,0,0,1,,,,A1B2C3D4E5F60718" \
    | iconv -f UTF-8 -t CP932 > "$DEMO/state_data.txt"
fi
# Flag at the 21st character set: the clock turns blue at the first minute tick.
[ -e "$DEMO/tenkimulti/tenki.txt" ] || printf '20261212 weather    1      0\r\n' > "$DEMO/tenkimulti/tenki.txt"

source scripts/services.sh
trap stop_services EXIT
VIRTUAL=""
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  export DISPLAY=:98
  start_xvfb "$DISPLAY"
  VIRTUAL=1
  echo "demo: no X display here; running on a virtual one ($DISPLAY)."
fi
start_pcscd

(cd "$DEMO" && exec "$ROOT/build/bin/cardpanel") &
PANEL=$!
trap 'kill $PANEL 2>/dev/null || true; stop_services' EXIT

echo "demo: board folder $DEMO (roster state_data.txt, tenkimulti/, WebPictures/)"
echo "demo: lay a card in the card panel, then swing the mouse left or right;"
echo "demo: press z on the board to quit. The registration tool: (cd $DEMO/enroll && $ROOT/build/bin/cardenroll)"
if [ -n "$VIRTUAL" ]; then
  # Nobody can touch a virtual display: lay a member's card on the second
  # virtual reader and swing once, so the screenshot shows a selection.
  (cd "$DEMO" && exec "$ROOT/build/bin/roomboard") &
  BOARD=$!
  coproc CARD { exec "$ROOT/build/bin/vcard" --port 35964; }
  echo "lay 0123456789ABCDEF" >&"${CARD[1]}"
  read -r -t 10 answer <&"${CARD[0]}" || answer="no answer"
  [ "$answer" = ok ] || echo "demo: the virtual card was not taken: $answer"
  sleep 2.5
  xdotool mousemove 600 55
  sleep 0.5
  import -window root "$DEMO/screenshot.png"
  echo quit >&"${CARD[1]}" || true
  echo "demo: screenshot of the board: $DEMO/screenshot.png"
  kill "$BOARD" 2>/dev/null || true
  wait "$BOARD" 2>/dev/null || true
else
  (cd "$DEMO" && exec "$ROOT/build/bin/roomboard")
fi
