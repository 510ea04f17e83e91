#!/usr/bin/env bash
# Times the page fetch against curl on the same 1 MB page of one loopback site,
# side by side: bench/page_fetch_compare.sh [BUILD_DIR] [CURL_RUNS]
# (BUILD_DIR defaults to build/, CURL_RUNS to 200 in all). Builds nothing itself.
#
# curl's figure is its own transfer time (-w %{time_total}: connect, request,
# the whole body), which leaves out its process start; that start is shown on
# its own line. Ours is the mean time of one PageFetch call, body into a Text.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
RUNS="${2:-200}"
BENCH="$BUILD/bench/page_fetch_bench"

source "$(dirname "$0")/serve.sh"
require_programs "$BENCH"
if ! command -v curl >/dev/null; then
  echo "curl is not installed (Debian package curl)." >&2
  exit 1
fi
require_count CURL_RUNS "$RUNS"

PORT_FILE="$(mktemp)"
SITE_CLEANUP="$PORT_FILE"
start_site "$PORT_FILE" "$BENCH" --serve
URL="http://127.0.0.1:$PORT/page"

# Rounds alternate between the two, so that a busy machine weighs on both alike.
ROUNDS=4
PER_ROUND=$(( (RUNS + ROUNDS - 1) / ROUNDS ))
curl -s -o /dev/null "$URL"  # warm-up
curl_sum=0
wall_sum=0
ours_sum=0
for round in $(seq "$ROUNDS"); do
  start_ns=$(date +%s%N)
  round_curl=$(for _ in $(seq "$PER_ROUND"); do curl -s -o /dev/null -w '%{time_total}\n' "$URL"; done |
    awk '{ sum += $1 } END { printf "%.1f", sum / NR * 1e6 }')
  end_ns=$(date +%s%N)
  round_wall=$(awk -v a="$start_ns" -v b="$end_ns" -v n="$PER_ROUND" 'BEGIN { printf "%.1f", (b - a) / n / 1000 }')
  round_ours=$("$BENCH" --url="$URL" --benchmark_min_time=0.5 --benchmark_format=csv 2>/dev/null |
    awk -F, '$1 == "\"BM_PageFetch\"" || $1 == "BM_PageFetch" { print $3 }')
  [ -n "$round_ours" ] || { echo "the page fetch benchmark gave no figure" >&2; exit 1; }
  printf '  round %d: curl %8.1f us, PageFetch %8.1f us\n' "$round" "$round_curl" "$round_ours"
  curl_sum=$(awk -v a="$curl_sum" -v b="$round_curl" 'BEGIN { print a + b }')
  wall_sum=$(awk -v a="$wall_sum" -v b="$round_wall" 'BEGIN { print a + b }')
  ours_sum=$(awk -v a="$ours_sum" -v b="$round_ours" 'BEGIN { print a + b }')
done

echo "1 MB page from $URL, $ROUNDS rounds ($PER_ROUND curl runs and 0.5 s of PageFetch calls each)"
awk -v c="$curl_sum" -v w="$wall_sum" -v o="$ours_sum" -v n="$ROUNDS" 'BEGIN {
  printf "  curl (transfer, -w time_total) : %10.1f us per fetch\n", c / n
  printf "  curl (whole process)           : %10.1f us per fetch\n", w / n
  printf "  PageFetch                      : %10.1f us per fetch\n", o / n
  printf "  ratio PageFetch / curl transfer : %.2f (target: 1.20 or less)\n", o / c
}'
