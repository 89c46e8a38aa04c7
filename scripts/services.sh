#!/usr/bin/env bash
# Xvfb and pcscd for the tests and the demo. Source it, then call
# start_xvfb DISPLAY / start_pcscd, and stop_services on the way out.
# Only what this shell started is stopped.

RB_STARTED_PIDS=()

start_xvfb() {
  local display=$1
  local n=${display#:}
  if [ -e "/tmp/.X11-unix/X$n" ] && DISPLAY=$display xdpyinfo >/dev/null 2>&1; then
    return 0
  fi
  rm -f "/tmp/.X$n-lock" "/tmp/.X11-unix/X$n"
  # -noreset: the server must outlive its last client between tests.
  Xvfb "$display" -screen 0 1024x768x24 -noreset -nolisten tcp >/dev/null 2>&1 &
  RB_STARTED_PIDS+=($!)
  for _ in $(seq 50); do
    DISPLAY=$display xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "services: Xvfb $display did not come up" >&2
  return 1
}

pcscd_running() { pgrep -x pcscd >/dev/null 2>&1; }

start_pcscd() {
  pcscd_running && return 0
  mkdir -p /run/pcscd
  pcscd --foreground --error >/dev/null 2>&1 &
  RB_STARTED_PIDS+=($!)
  for _ in $(seq 50); do
    [ -S /run/pcscd/pcscd.comm ] && return 0
    sleep 0.1
  done
  echo "services: pcscd did not come up" >&2
  return 1
}

stop_services() {
  local pid
  for pid in "${RB_STARTED_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${RB_STARTED_PIDS[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  RB_STARTED_PIDS=()
}
