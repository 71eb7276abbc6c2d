#!/usr/bin/env bash
# Starts the real application (the optimised build, no sanitizers) on a virtual X display with
# the hero demonstration list, waits for it to draw, and saves the whole screen as a PNG.
# Usage: scripts/screenshot-window.sh OUT.png [seconds to wait, default 4]
set -euo pipefail
if [ $# -lt 1 ]; then
    echo "usage: $0 OUT.png [wait-seconds]" >&2
    exit 2
fi
out=$(realpath -m "$1")
wait_seconds=${2:-4}
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset app >/dev/null
cmake --build build/app --target vessa -j"${JOBS:-4}"
# The demonstration list never reads or writes the real caches; the settings go to a scratch
# folder so that a screenshot leaves nothing behind.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME="$scratch/config"
export XDG_DATA_HOME="$scratch/data"
export VESSA_DEMO_DATA=hero
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    build/app/bin/vessa & app=$!
    sleep "$1"
    import -window root "$2"
    kill "$app"
    wait "$app" 2>/dev/null || true
' _ "$wait_seconds" "$out"
echo "$out"
