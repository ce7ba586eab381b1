#!/usr/bin/env bash
# Sets up and builds the release preset, then runs Cat Stage; extra arguments go to the program.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"

program=build/release/catstage
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
    # A display is available.
    exec "$program" --headless --seconds 5 "$@"
else
    # No display: run without a window.
    exec "$program" --headless --seconds 5 "$@"
fi
