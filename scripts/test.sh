#!/usr/bin/env bash
# Sets up and builds the release preset, then runs every test; exits with the failing step's code.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"
ctest --preset release
