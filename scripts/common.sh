# Shared by the scripts: the Debian packages the project needs, and builds.
# shellcheck shell=bash
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 4)"

# Everything the build, the tests and the tool need, from Debian 12.
PACKAGES_BUILD=(g++ cmake make pkg-config qt6-base-dev libgl-dev libcurl4-openssl-dev libboost-regex-dev
  libboost-dev libgtest-dev libgmock-dev libbenchmark-dev curl ninja-build libxcb1-dev clang-format
  zlib1g-dev libssl-dev)
PACKAGES_RUN=(fonts-wqy-microhei xvfb xauth x11-utils xdotool openbox imagemagick dbus-daemon)

# The Wayland session tests: a compositor, and Qt's platform plugin to reach it.
PACKAGES_RUN+=(weston qt6-wayland)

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

# build_tree kind [cmake args...]: configures and builds one of the presets
# of CMakePresets.json: plain (build/), asan (build-asan/), tsan (build-tsan/)
# or fuzz (build-fuzz/, with clang).
build_tree() {
  local kind="$1"
  shift
  case "$kind" in
    plain | asan | tsan | fuzz) ;;
    *) echo "unknown build kind $kind" >&2; return 2 ;;
  esac
  (cd "$ROOT" && cmake --preset "$kind" "$@" >/dev/null && cmake --build --preset "$kind" -j "$JOBS")
}

# build_dir kind: the folder that build kind builds in.
build_dir() {
  case "$1" in
    plain) echo "$ROOT/build" ;;
    *) echo "$ROOT/build-$1" ;;
  esac
}

# check_format: fails on any difference from .clang-format in the sources.
check_format() {
  local files
  mapfile -t files < <(cd "$ROOT" && find src tests bench fuzz -name '*.h' -o -name '*.cpp' | sort)
  if ! (cd "$ROOT" && clang-format --dry-run -Werror "${files[@]}"); then
    echo "Sources differ from .clang-format; run: clang-format -i \$(find src tests bench fuzz -name '*.h' -o -name '*.cpp')" >&2
    return 1
  fi
}
