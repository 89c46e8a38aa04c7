#!/usr/bin/env bash
# Every test: installs what is missing, builds, starts Xvfb and pcscd,
# runs the suite, stops what it started.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=${JOBS:-$(nproc)}

bash scripts/setup.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$JOBS"

source scripts/services.sh
trap stop_services EXIT
export ROOMBOARD_TEST_DISPLAY=${ROOMBOARD_TEST_DISPLAY:-:97}
start_xvfb "$ROOMBOARD_TEST_DISPLAY"
start_pcscd

ctest --test-dir build --output-on-failure -j"$JOBS"

echo
echo "=== Windows: cross build with mingw-w64, test programs under wine ==="
bash scripts/windows-tests.sh
bash scripts/safety-tests.sh
