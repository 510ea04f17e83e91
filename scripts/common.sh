# Shared by the scripts: the Debian packages the project needs, and builds.
# shellcheck shell=bash
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 4)"

# Everything the build, the tests and the tool need, from Debian 12.
PACKAGES_BUILD=(g++ cmake make pkg-config qt6-base-dev libgl-dev libcurl4-openssl-dev libboost-regex-dev
  libboost-dev libgtest-dev libgmock-dev libbenchmark-dev curl ninja-build libxcb1-dev)
PACKAGES_RUN=(fonts-wqy-microhei xvfb xauth x11-utils xdotool)

# ensure_packages pkg...: installs the missing ones with apt-get when run as
# root; otherwise prints the one line to run and stops.
ensure_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null ||
      { apt-get update >/dev/null && apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null; }
  else
    echo "Missing Debian packages. Run:"
    echo "  sudo apt-get install -y ${missing[*]}"
    exit 1
  fi
}

# build_tree kind: configures and builds build/ (plain), build-asan/ or build-tsan/.
build_tree() {
  local kind="$1"
  shift
  local dir sanitize
  case "$kind" in
    plain) dir="$ROOT/build"; sanitize="" ;;
    asan) dir="$ROOT/build-asan"; sanitize="address" ;;
    tsan) dir="$ROOT/build-tsan"; sanitize="thread" ;;
    *) echo "unknown build kind $kind" >&2; return 2 ;;
  esac
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE="$sanitize" "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}
