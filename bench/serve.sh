# Sourced by the comparison scripts.
# shellcheck shell=bash

# require_programs PROGRAM...: stops the script unless each built program is there.
require_programs() {
  local program
  for program in "$@"; do
    [ -x "$program" ] || { echo "No $program: build the tree first (scripts/build)." >&2; exit 1; }
  done
}

# require_count NAME VALUE: stops the script unless VALUE is a positive number.
require_count() {
  case "$2" in '' | *[!0-9]* | 0) echo "$1 must be a positive number" >&2; exit 2 ;; esac
}

# start_site FILE COMMAND...: starts a loopback site that writes its port to
# FILE, stops it when the script exits, and sets PORT.
start_site() {
  local port_file="$1"
  shift
  "$@" >"$port_file" &
  SERVER=$!
  trap 'kill "$SERVER" 2>/dev/null; wait "$SERVER" 2>/dev/null; rm -rf "${SITE_CLEANUP:-}"' EXIT
  for _ in $(seq 100); do
    [ -s "$port_file" ] && break
    sleep 0.05
  done
  PORT="$(head -n1 "$port_file")"
  [ -n "$PORT" ] || { echo "the loopback site did not start" >&2; exit 1; }
}
