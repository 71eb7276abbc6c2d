#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing, benchmarking and running Vessa need.
# Idempotent: packages already present are skipped, so a second run costs seconds.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-base-dev-tools libqt6dbus6 libqt6widgets6 qt6-qpa-plugins libgl-dev
    nlohmann-json3-dev libplist-dev libicu-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    dbus dbus-bin dbus-daemon
    fonts-material-design-icons-iconfont fonts-dejavu-core
    xvfb xauth imagemagick openbox xdotool
    desktop-file-utils
    libqt6svg6
    hyperfine gdu coreutils python3
    clang-format
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=()
if [ "$(id -u)" -ne 0 ]; then SUDO=(sudo); fi
# Passed through env: sudo drops the caller's environment, and a debconf prompt would hang.
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
