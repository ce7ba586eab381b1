#!/usr/bin/env bash
# Sets up and builds the release preset, then runs Cat Stage; extra arguments go to the program.
#
# A local stand-in of the maker's servers (promo-server) runs beside the game on a free loopback port, and
# the game is pointed at it through a configuration file made from the shipped one, so the promotion panel
# fills with icons and the visit pings are counted (see the page it prints). It stops when the game ends.
# Set CATSTAGE_NO_PROMO_SERVER=1 to run against the addresses of the shipped configuration instead.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"

program=build/release/catstage
server=build/release/tools/promo-server/promo-server
headless=1
[[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]] && headless=0
# Nobody is there to answer a consent form in a headless run, so the demo's configuration turns the ads off.
config=assets/config/catstage.json
((headless)) && config=assets/config/demo.json

if [[ -z "${CATSTAGE_NO_PROMO_SERVER:-}" ]]; then
    work=$(mktemp -d)
    server_pid=""
    stop_server() {
        if [[ -n "$server_pid" ]]; then
            kill "$server_pid" 2>/dev/null || true
            wait "$server_pid" 2>/dev/null || true
        fi
        rm -rf "$work"
    }
    trap stop_server EXIT
    "$server" --port 0 --port-file "$work/port" --write-config "$work/catstage.json" --base-config "$config" &
    server_pid=$!
    for _ in $(seq 1 100); do
        [[ -s "$work/port" ]] && break
        if ! kill -0 "$server_pid" 2>/dev/null; then
            echo "promo-server did not start" >&2
            exit 1
        fi
        sleep 0.05
    done
    [[ -s "$work/port" ]] || { echo "promo-server did not report its port" >&2; exit 1; }
    config="$work/catstage.json"
fi

status=0
if ((headless == 0)); then
    # A display is available: open the window and play with the mouse.
    "$program" --config "$config" "$@" || status=$?
else
    # No display: play the built-in demo headless, on the wall clock so the catalogue, its icons and the
    # pings arrive as they would in a window, and keep a picture and a recording of it.
    mkdir -p out
    "$program" --headless --realtime --demo --config "$config" --data-dir out/data \
        --screenshot out/stage.png --record out/mix.wav "$@" || status=$?
    asked_help=0
    for arg in "$@"; do [[ "$arg" == "--help" || "$arg" == "-h" ]] && asked_help=1; done
    if ((status == 0 && asked_help == 0)); then
        echo "No display found, so the demo ran without a window."
        if (($# == 0)); then
            # With arguments of their own the outputs may be elsewhere; the program's log names them.
            echo "Screenshot of the stage: $(pwd)/out/stage.png"
            echo "Recording of the mix:    $(pwd)/out/mix.wav"
        fi
    fi
fi
exit "$status"
