#!/usr/bin/env bash
# Builds the screenshot harness and writes OUT/<light|dark>/<en|pt-BR>/<page>.png for every page.
# Usage: scripts/screenshots.sh OUT [--only PAGE[,PAGE...]]
set -euo pipefail
if [ $# -lt 1 ]; then
    echo "usage: $0 OUT [--only PAGE[,PAGE...]]" >&2
    exit 2
fi
out=$(realpath -m "$1")
shift
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset test >/dev/null
cmake --build build/test --target vessa_screenshots -j"${JOBS:-3}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
QT_QPA_PLATFORM=offscreen build/test/bin/vessa_screenshots "$out" "$@"
find "$out" -name '*.png' | sort
