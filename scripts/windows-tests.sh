#!/usr/bin/env bash
# The board PC's side: cross-builds the core, the reader libraries and the
# Win32 desktop file for 64-bit Windows with mingw-w64, then runs the core's
# test programs as Windows programs under wine, in a prefix of their own
# inside the build folder. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}
BUILD=${ROOMBOARD_WIN64_BUILD:-build-win64}
START=$SECONDS

bash scripts/setup.sh g++-mingw-w64-x86-64 wine wine64
INSTALLED=$SECONDS

# No optimisation and no debug information: the quickest build, and the
# tests here are about the platform, not the optimiser (the Linux build
# runs the same tests optimised).
cmake -S . -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DROOMBOARD_GUI=OFF \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DCMAKE_C_FLAGS_DEBUG=-O0 --no-warn-unused-cli >/dev/null
cmake --build "$BUILD" -j"$JOBS"
BUILT=$SECONDS

# wine as the board PC: Japanese Windows (ANSI code page 932) with the
# regional formats a Japanese Windows shows by default; no display, no
# Mono or Gecko installers when the prefix is made.
export WINEPREFIX="$PWD/$BUILD/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
run_wine() { LC_ALL=ja_JP.UTF-8 wine "$@"; }

if [ ! -f "$WINEPREFIX/.roomboard-ready" ]; then
  rm -rf "$WINEPREFIX"
  intl='HKCU\Control Panel\International'
  for setting in "sShortDate yyyy/MM/dd" "sTimeFormat H:mm:ss"; do
    set -- $setting
    run_wine reg add "$intl" /v "$1" /d "$2" /f >"$BUILD/wineprefix.log" 2>&1 ||
      { cat "$BUILD/wineprefix.log"; echo "windows: wine could not set up its prefix"; exit 1; }
  done
  wineserver -w  # the registry is written when the server ends
  touch "$WINEPREFIX/.roomboard-ready"
fi

shopt -s nullglob
programs=("$BUILD"/bin/*_tests.exe)
if ((${#programs[@]} == 0)); then
  echo "windows: no test programs in $BUILD/bin"
  exit 1
fi
passed=0 failed=0 skipped=0 status=0
for exe in "${programs[@]}"; do
  name=$(basename "$exe")
  log="$BUILD/$name.log"
  echo "--- $name (wine)"
  # The Windows console's line ends come through as CR LF.
  if (cd "$BUILD/bin" && LC_ALL=ja_JP.UTF-8 timeout 600 wine "$name" --gtest_brief=1) 2>&1 | tr -d '\r' >"$log"; then
    grep -E '^\[(==========|  PASSED  |  SKIPPED )\] [0-9]+ tests?' "$log" || true
  else
    status=1
    cat "$log"
  fi
  p=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\..*/\1/p' "$log" | tail -1)
  s=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\{0,1\},.*/\1/p' "$log" | tail -1)
  f=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\{0,1\},.*/\1/p' "$log" | tail -1)
  if [ -z "$p$f" ]; then
    echo "$name ended without a result"
    f=1
    status=1
  fi
  passed=$((passed + ${p:-0})) failed=$((failed + ${f:-0})) skipped=$((skipped + ${s:-0}))
done
wineserver -k 2>/dev/null || true
DONE=$SECONDS

echo "windows: install $((INSTALLED - START)) s, build $((BUILT - INSTALLED)) s, wine $((DONE - BUILT)) s"
echo "windows: $passed passed, $failed failed, $skipped skipped"
exit $status
