#!/usr/bin/env bash
# Starts the real application (the optimised build, no sanitizers) on a virtual X display under
# the openbox window manager with the hero demonstration list, waits for it to draw, and saves
# the whole screen as a PNG.
# Usage: scripts/screenshot-window.sh OUT.png [seconds to wait, default 4] [Qt options, e.g. -reverse]
set -euo pipefail
if [ $# -lt 1 ]; then
    echo "usage: $0 OUT.png [wait-seconds]" >&2
    exit 2
fi
out=$(realpath -m "$1")
wait_seconds=${2:-4}
shift $(( $# < 2 ? $# : 2 ))
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset app >/dev/null
cmake --build build/app --target vessa -j"${JOBS:-3}"
# The demonstration list never reads or writes the real caches; the settings go to a scratch
# folder so that a screenshot leaves nothing behind.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME="$scratch/config"
export XDG_DATA_HOME="$scratch/data"
export VESSA_DEMO_DATA=hero
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    wm=""
    if command -v openbox >/dev/null; then openbox & wm=$!; sleep 1; fi
    wait_seconds=$1; shot=$2; shift 2
    build/app/bin/vessa "$@" & app=$!
    sleep "$wait_seconds"
    import -window root "$shot"
    kill "$app"
    wait "$app" 2>/dev/null || true
    if [ -n "$wm" ]; then kill "$wm"; wait "$wm" 2>/dev/null || true; fi
' _ "$wait_seconds" "$out" "$@"
echo "$out"
