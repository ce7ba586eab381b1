#!/usr/bin/env bash
# Sets up and builds the release preset, then runs Cat Stage; extra arguments go to the program.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"

program=build/release/catstage
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
    # A display is available: open the window and play with the mouse.
    exec "$program" "$@"
else
    # No display: play the built-in demo headless and keep a picture and a recording of it. Nobody is there
    # to answer a consent form, so the demo's configuration turns the ads off.
    mkdir -p out
    "$program" --headless --demo --config assets/config/demo.json --data-dir out/data \
        --screenshot out/stage.png --record out/mix.wav "$@"
    echo "No display found, so the demo ran without a window."
    echo "Screenshot of the stage: $(pwd)/out/stage.png"
    echo "Recording of the mix:    $(pwd)/out/mix.wav"
fi
