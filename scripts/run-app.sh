#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset app
cmake --build --preset app
if [ -x build/app/bin/vessa ]; then
    exec build/app/bin/vessa "$@"
fi

