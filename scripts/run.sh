#!/usr/bin/env bash
# Installs what is missing, builds the optimised program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
# One compile job a core unless the caller chose a number.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
# A window needs a display; without one Qt would only abort after the build.
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  cat >&2 <<'TEXT'
run.sh: there is no display to show the window on (DISPLAY and WAYLAND_DISPLAY
are unset). Run it from a desktop session, with ssh -X, or on a virtual X server
(nothing is shown, but the program runs):
  sudo apt-get install xvfb x11-utils        # Xvfb, and xdpyinfo to wait for it
  bash scripts/with-xvfb.sh bash scripts/run.sh
TEXT
  exit 1
fi
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
exec ./build/release/src/app/speckwork "$@"
