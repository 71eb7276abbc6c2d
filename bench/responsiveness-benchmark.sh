#!/usr/bin/env bash
# Main-thread responsiveness of the cleanup view model: a 1 ms heartbeat on the main thread
# while it scans a generated home folder of about 350,000 entries (the layout of
# scan-benchmark.sh, scaled down), restores a scan cache of 20,000 items and deletes 10,000
# selected items, with the real engine and the real executor. Prints the three longest gaps
# of each stretch; the goal is no gap over 16 ms.
#
#   bench/responsiveness-benchmark.sh          build (Release), generate, measure
#   BUILD_DIR=... / KEEP_HOME=1 / SCAN_HOME=DIR as in scan-benchmark.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench-rel}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESSA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target vessa-responsiveness -j4 >/dev/null
tool=$build/bin/vessa-responsiveness

work=$(mktemp -d "${TMPDIR:-/tmp}/vessa-responsiveness.XXXXXX")
if [[ -z "${KEEP_HOME:-}" ]]; then trap 'rm -rf "$work"' EXIT; fi
home=${SCAN_HOME:-$work/home}
mkdir -p "$work/stores"

if [[ -z "${SCAN_HOME:-}" ]]; then
echo "Generating the home folder under $home ..."
python3 "$root/bench/generate-home.py" "$home" 0.6
fi
echo "$(find "$home" | wc -l) entries"
"$tool" --home "$home" --work "$work/stores"
