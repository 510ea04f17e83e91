# Sourced by the comparison scripts: start_site FILE COMMAND... starts a
# loopback site that writes its port to FILE, stops it when the script exits,
# and sets PORT.
# shellcheck shell=bash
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
