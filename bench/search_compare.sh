#!/usr/bin/env bash
# A whole search through the real window against its limit, side by side:
#   bench/search_compare.sh [BUILD_DIR] [RUNS]
# (BUILD_DIR defaults to build/, RUNS to 400 searches in all). Builds nothing.
#
# Ours: StartSearch to the completion text in status pane 1, all 1,000 hit rows
# of a GBK result page in the grid, in the window offscreen, against a loopback
# site. The limit: curl fetching the same page from the same site (its own
# transfer time, -w %{time_total}, without its process start) plus our
# extraction of that page (compile, search all, both group texts of every hit),
# which every search needs however it shows its hits. Medians of all runs.
# Ours is then taken apart: our page fetch alone, the extraction, and the rest
# (the worker's thread, the hand-overs, the rows going into the grid).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
RUNS="${2:-400}"
HITS=1000
BYTES=200000
SITE="$BUILD/bench/gui/bench_site"
BENCH="$BUILD/bench/gui/search_window_bench"

source "$(dirname "$0")/serve.sh"
require_programs "$SITE" "$BENCH"
command -v curl >/dev/null || { echo "curl is not installed (Debian package curl)." >&2; exit 1; }
require_count RUNS "$RUNS"

WORK="$(mktemp -d)"
SITE_CLEANUP="$WORK"
start_site "$WORK/port" "$SITE" --hits="$HITS" --bytes="$BYTES"
ROOT_URL="http://127.0.0.1:$PORT"
URL="$ROOT_URL/search.asp?keyword=bench&Condition=title&types=DownLoad"

# Rounds alternate between the two, so that a busy machine weighs on both alike.
ROUNDS=4
PER_ROUND=$(( (RUNS + ROUNDS - 1) / ROUNDS ))
curl -s -o /dev/null "$URL"  # warm-up
: >"$WORK/ours"
: >"$WORK/curl"
: >"$WORK/extract"
: >"$WORK/fetch"
for round in $(seq "$ROUNDS"); do
  QT_QPA_PLATFORM=offscreen "$BENCH" --site="$ROOT_URL" --runs="$PER_ROUND" --hits="$HITS" --bytes="$BYTES" \
    2>/dev/null | awk '$1 == "sample" { print $2 }' >>"$WORK/ours" ||
    { echo "the search benchmark failed" >&2; exit 1; }
  for _ in $(seq "$PER_ROUND"); do
    curl -s -o /dev/null -w '%{time_total}\n' "$URL" | awk '{ printf "%.4f\n", $1 * 1000 }'
  done >>"$WORK/curl"
  "$BENCH" --extract --runs="$PER_ROUND" --hits="$HITS" --bytes="$BYTES" 2>/dev/null |
    awk '$1 == "sample" { print $2 }' >>"$WORK/extract" || { echo "the extraction failed" >&2; exit 1; }
  "$BENCH" --fetch="$URL" --runs="$PER_ROUND" 2>/dev/null | awk '$1 == "sample" { print $2 }' >>"$WORK/fetch" ||
    { echo "the page fetch failed" >&2; exit 1; }
  printf '  round %d of %d done\n' "$round" "$ROUNDS"
done

median() { sort -g "$1" | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
OURS="$(median "$WORK/ours")"
CURL="$(median "$WORK/curl")"
EXTRACT="$(median "$WORK/extract")"
FETCH="$(median "$WORK/fetch")"
[ -n "$OURS" ] && [ -n "$CURL" ] && [ -n "$EXTRACT" ] && [ -n "$FETCH" ] || { echo "no figures" >&2; exit 1; }

echo "search of a $HITS-hit GBK result page ($BYTES bytes) from $ROOT_URL, $(wc -l <"$WORK/ours") searches"
awk -v o="$OURS" -v c="$CURL" -v e="$EXTRACT" -v f="$FETCH" 'BEGIN {
  printf "  ours: StartSearch to the completion text, rows in : %8.3f ms (median)\n", o
  printf "  peer: curl transfer                               : %8.3f ms (median)\n", c
  printf "        + our extraction of the page                : %8.3f ms (median)\n", e
  printf "        = the limit                                 : %8.3f ms\n", c + e
  printf "  ratio ours / limit : %.2f (target: 1.20 or less)\n", o / (c + e)
  printf "  ours taken apart: page fetch %.3f ms, extraction %.3f ms, the rest %.3f ms\n", f, e, o - f - e
  printf "    (the rest: the worker thread, the hand-overs, the rows going into the grid)\n"
}'
