#!/usr/bin/env bash
# A result row whose title runs over 20 MB (a hit line that misses its
# "</a></td>", so the title takes in the page up to the next hit's end),
# through the real window, against its target:
#   bench/endless_title_compare.sh [BUILD_DIR] [RUNS]
# (BUILD_DIR defaults to build/, RUNS to 40 searches). Builds nothing.
#
# The figure: from the end of the search worker's extraction (its first hit
# handed over) to the window answering with the rows shown: the completion
# text stands in pane 1, the grid has painted its new rows, and an event
# posted after that paint has been handled. In the window offscreen, against
# a loopback site. Beside it, for scale, the whole search of that page:
# StartSearch to the completion text.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
RUNS="${2:-40}"
HITS=3
TITLE_BYTES=$((20 << 20))
TARGET_MS=100
SITE="$BUILD/bench/gui/bench_site"
BENCH="$BUILD/bench/gui/search_window_bench"

source "$(dirname "$0")/serve.sh"
require_programs "$SITE" "$BENCH"
require_count RUNS "$RUNS"

WORK="$(mktemp -d)"
SITE_CLEANUP="$WORK"
start_site "$WORK/port" "$SITE" --hits="$HITS" --endless-title="$TITLE_BYTES"
ROOT_URL="http://127.0.0.1:$PORT"

QT_QPA_PLATFORM=offscreen "$BENCH" --site="$ROOT_URL" --answer --runs="$RUNS" --hits="$HITS" 2>"$WORK/err" |
  awk '$1 == "sample" { print $2 }' >"$WORK/answer" || { cat "$WORK/err" >&2; echo "the answer benchmark failed" >&2; exit 1; }
QT_QPA_PLATFORM=offscreen "$BENCH" --site="$ROOT_URL" --runs="$RUNS" --hits="$HITS" 2>"$WORK/err" |
  awk '$1 == "sample" { print $2 }' >"$WORK/search" || { cat "$WORK/err" >&2; echo "the search benchmark failed" >&2; exit 1; }
[ -s "$WORK/answer" ] && [ -s "$WORK/search" ] || { echo "no figures" >&2; exit 1; }

# median, 90th percentile and worst of a file of samples
figures() {
  sort -g "$1" | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    p = v[int(0.9 * (NR - 1) + 0.5) + 1]
    printf "%.3f %.3f %.3f\n", m, p, v[NR]
  }'
}
read -r A_MED A_P90 A_MAX < <(figures "$WORK/answer")
read -r S_MED S_P90 _ < <(figures "$WORK/search")

echo "a $HITS-hit result page whose first title runs over $TITLE_BYTES bytes, from $ROOT_URL, $(wc -l <"$WORK/answer") searches"
awk -v am="$A_MED" -v ap="$A_P90" -v ax="$A_MAX" -v sm="$S_MED" -v sp="$S_P90" -v t="$TARGET_MS" 'BEGIN {
  printf "  extraction end to rows shown, window answering: median %8.3f ms, p90 %8.3f ms, worst %8.3f ms\n", am, ap, ax
  printf "  target: %d ms or less at the worst: %s\n", t, (ax <= t ? "met" : "NOT met")
  printf "  for scale, the whole search (StartSearch to the completion text): median %.3f ms, p90 %.3f ms\n", sm, sp
}'
