#!/usr/bin/env bash
# Start-up of the application, from process start to the first painted main window, with a
# restored scan cache of 20,000 items (optimised build, offscreen). Target: at most 0.5 s.
# Usage: bench/startup-benchmark.sh [items, default 20000]
set -euo pipefail
items=${1:-20000}
cd "$(dirname "$0")/.."
cmake --preset app >/dev/null
cmake --build build/app --target vessa-startup -j"${JOBS:-4}" >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/.local/share" XDG_CONFIG_HOME="$scratch/home/.config"
export XDG_CACHE_HOME="$scratch/home/.cache" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME"
# Each run starts from the same cache: a run's own scan may rewrite it before it quits.
make_cache="build/app/bin/vessa-startup --make-cache $items"
$make_cache
ls -l "$XDG_DATA_HOME/Vessa/scan-cache.json"
for _ in 1 2 3 4 5; do $make_cache >/dev/null; build/app/bin/vessa-startup; done
hyperfine --warmup 2 --runs 15 --prepare "$make_cache" build/app/bin/vessa-startup
