#!/usr/bin/env bash
# The whole test suite once more, built with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/, with the libFuzzer targets and
# their short smoke runs (ctest label "fuzz") in the same build.
# scripts/test.sh calls it at its end with Xvfb and pcscd running; run alone,
# it starts them itself.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}
BUILD=${ROOMBOARD_ASAN_BUILD:-build-asan}

bash scripts/setup.sh

SAN="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
# Qt, X11 and pcsc-lite run clean here, so no suppressions are needed.
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The sanitizer runtime as a shared library, so that the reader libraries
# (linked with --no-undefined) find it too; -O1 keeps the instrumented suite
# quick without hiding much from the sanitizers.
RUNTIME_DIR=$(dirname "$(clang -print-file-name=libclang_rt.asan-x86_64.so)")
LINK="-fsanitize=address,undefined -shared-libasan -Wl,-rpath,$RUNTIME_DIR"
# pcsc-lite keeps its clients' contexts in its own globals. A reader library
# unloaded at exit would take pcsc-lite with it, and a context it keeps on
# purpose would read as a leak from an unknown module: every test program
# holds pcsc-lite itself.
KEEP_PCSCLITE="-Wl,--push-state,--no-as-needed -lpcsclite -Wl,--pop-state"
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS="$SAN -O1" -DCMAKE_CXX_FLAGS="$SAN -O1" \
  -DCMAKE_EXE_LINKER_FLAGS="$LINK $KEEP_PCSCLITE" \
  -DCMAKE_SHARED_LINKER_FLAGS="$LINK" -DCMAKE_MODULE_LINKER_FLAGS="$LINK" \
  -DROOMBOARD_FUZZ=ON >/dev/null
cmake --build "$BUILD" -j"$JOBS"

source scripts/services.sh
trap stop_services EXIT
export ROOMBOARD_TEST_DISPLAY=${ROOMBOARD_TEST_DISPLAY:-:97}
start_xvfb "$ROOMBOARD_TEST_DISPLAY"
start_pcscd

ctest --test-dir "$BUILD" --output-on-failure -j"$JOBS"
