#!/usr/bin/env bash
# Start-up and resident memory of the built program beside a bare Qt window
# (bench/peer/bare_window.cpp), on an X display of their own (Xvfb, no window
# manager):
#   bench/startup_memory_compare.sh [BUILD_DIR] [RUNS]
# (BUILD_DIR defaults to build/, RUNS to 10 starts of each). Builds nothing.
#
# Start-up: from the program's start to the first mapping of its window, seen
# from outside the process by the same detector for both (first_shown_probe).
# Memory: VmRSS once the window has been shown and the process is idle, and,
# for ours, once a search of 10,000 hits has arrived in the grid: Enter typed
# with xdotool, the page served by a loopback site on the site root compiled
# into the program, then the process idle again. Medians of all runs.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
RUNS="${2:-10}"
OURS="$BUILD/diagram-search"
PEER="$BUILD/bench/gui/bare_qt_window"
PROBE="$BUILD/bench/gui/first_shown_probe"
SITE="$BUILD/bench/gui/bench_site"
TITLE="Tolvane电路图纸搜索工具"

source "$(dirname "$0")/serve.sh"
require_programs "$OURS" "$PEER" "$PROBE" "$SITE"
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (Debian packages xvfb, xdotool)." >&2; exit 1; }
done
require_count RUNS "$RUNS"

WORK="$(mktemp -d)"
XVFB=""
SERVER=""
RUNNING=""
cleanup() {
  [ -n "$RUNNING" ] && kill "$RUNNING" 2>/dev/null
  [ -n "$SERVER" ] && kill "$SERVER" 2>/dev/null && wait "$SERVER" 2>/dev/null
  [ -n "$XVFB" ] && kill "$XVFB" 2>/dev/null && wait "$XVFB" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# -displayfd: the server takes a free display and writes its number.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" 2>/dev/null &
XVFB=$!
for _ in $(seq 200); do
  [ -s "$WORK/display" ] && break
  sleep 0.05
done
[ -s "$WORK/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$WORK/display")"
export QT_QPA_PLATFORM=xcb
unset XAUTHORITY

rss_kb() { awk '$1 == "VmRSS:" { print $2 }' "/proc/$1/status"; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Waits until the process has used no CPU for a whole second (at most 30 s).
wait_idle() {
  local pid="$1" before after
  after="$(cpu_ticks "$pid")"
  for _ in $(seq 30); do
    before="$after"
    sleep 1
    after="$(cpu_ticks "$pid")"
    [ "$before" = "$after" ] && return 0
  done
  return 1
}

# start NAME PROGRAM [ARGS]: shows the program; sets SHOWN_MS, RUNNING, WINDOW.
start() {
  local out
  out="$("$PROBE" "$TITLE" "${@:2}" 2>/dev/null)" || { echo "$1: its window never showed" >&2; exit 1; }
  SHOWN_MS="$(awk '$1 == "shown_ms" { print $2 }' <<<"$out")"
  RUNNING="$(awk '$1 == "pid" { print $2 }' <<<"$out")"
  WINDOW="$(awk '$1 == "window" { print $2 }' <<<"$out")"
}

# Ends the shown program and waits until it is gone (a zombie counts as gone).
stop() {
  kill "$RUNNING" 2>/dev/null || true
  for _ in $(seq 250); do
    [ -r "/proc/$RUNNING/stat" ] || break
    [ "$(awk '{ print $3 }' "/proc/$RUNNING/stat" 2>/dev/null)" = Z ] && break
    sleep 0.02
  done
  RUNNING=""
}

median() { sort -g "$1" | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# Each run starts both, one after the other, so that a busy machine weighs on both alike.
for run in $(seq "$RUNS"); do
  start ours "$OURS"
  echo "$SHOWN_MS" >>"$WORK/ours_ms"
  wait_idle "$RUNNING" || true
  rss_kb "$RUNNING" >>"$WORK/ours_rss"
  stop
  start peer "$PEER" "$TITLE"
  echo "$SHOWN_MS" >>"$WORK/peer_ms"
  wait_idle "$RUNNING" || true
  rss_kb "$RUNNING" >>"$WORK/peer_rss"
  stop
  printf '  start %d of %d done\n' "$run" "$RUNS"
done

# 10,000 hits: the program searches the site root it was built with.
SITE_ROOT="$(sed -n 's/^SITE_ROOT:STRING=//p' "$BUILD/CMakeCache.txt")"
PORT="$(sed -n 's#^http://\(127\.0\.0\.1\|localhost\):\([0-9][0-9]*\)$#\2#p' <<<"$SITE_ROOT")"
if [ -z "$PORT" ]; then
  echo "  (no 10,000-hit figure: the program's site root $SITE_ROOT is no loopback address with a port)"
else
  "$SITE" --port="$PORT" --hits=10000 --bytes=1000000 --log >"$WORK/site" 2>"$WORK/site_err" &
  SERVER=$!
  for _ in $(seq 100); do
    [ -s "$WORK/site" ] && break
    kill -0 "$SERVER" 2>/dev/null || break
    sleep 0.05
  done
  if [ ! -s "$WORK/site" ]; then
    echo "  (no 10,000-hit figure: cannot serve on port $PORT: $(cat "$WORK/site_err"))"
    SERVER=""
  else
    HIT_RUNS=$(( RUNS < 3 ? RUNS : 3 ))
    for run in $(seq "$HIT_RUNS"); do
      start ours "$OURS"
      served="$(grep -c '^served' "$WORK/site" || true)"
      # Keys go to the window with the focus: the keyword box of ours, once it has it.
      for _ in $(seq 200); do
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$WINDOW" ] && break
        sleep 0.05
      done
      xdotool key Return
      for _ in $(seq 200); do
        [ "$(grep -c '^served' "$WORK/site" || true)" -gt "$served" ] && break
        sleep 0.05
      done
      [ "$(grep -c '^served' "$WORK/site" || true)" -gt "$served" ] || { echo "the search never reached the site" >&2; exit 1; }
      wait_idle "$RUNNING" || true
      rss_kb "$RUNNING" >>"$WORK/ours_hits_rss"
      stop
    done
  fi
fi

OURS_MS="$(median "$WORK/ours_ms")"
PEER_MS="$(median "$WORK/peer_ms")"
OURS_RSS="$(median "$WORK/ours_rss")"
PEER_RSS="$(median "$WORK/peer_rss")"
HITS_RSS=""
[ -s "$WORK/ours_hits_rss" ] && HITS_RSS="$(median "$WORK/ours_hits_rss")"

echo "start-up to the window first shown, and VmRSS, $RUNS starts each (medians)"
awk -v om="$OURS_MS" -v pm="$PEER_MS" -v orss="$OURS_RSS" -v prss="$PEER_RSS" -v hrss="$HITS_RSS" 'BEGIN {
  printf "  start-up : ours %8.1f ms   bare Qt window %8.1f ms   ratio %.2f (target: 1.20 or less)\n", om, pm, om / pm
  printf "  idle RSS : ours %8.1f MB   bare Qt window %8.1f MB   ratio %.2f (target: 1.20 or less)\n", orss / 1024, prss / 1024, orss / prss
  if (hrss != "")
    printf "  10,000 hits RSS: ours %4.1f MB   bare Qt window %8.1f MB   ratio %.2f (target: 1.20 or less)\n", hrss / 1024, prss / 1024, hrss / prss
}'
