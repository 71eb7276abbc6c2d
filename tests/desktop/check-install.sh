#!/usr/bin/env bash
# entry FILE: desktop-file-validate accepts the desktop entry and has nothing to say about it,
# not even a hint (exit 77, a skip, without the validator).
# install BUILD: `cmake --install` into a scratch DESTDIR places the executable, its resources,
# the entry and the icon in their XDG places, and the entry starts the installed executable.
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }

validate() {
    if ! command -v desktop-file-validate >/dev/null; then
        echo "desktop-file-validate is not installed (scripts/install-deps.sh installs it)"
        exit 77
    fi
    local said
    said=$(desktop-file-validate "$1" 2>&1) || fail "desktop-file-validate rejects $1: $said"
    [ -z "$said" ] || fail "desktop-file-validate has remarks on $1: $said"
}

case "${1:-}" in
entry)
    validate "$2"
    ;;
install)
    build=$2
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    prefix=/opt/vessa-install-check
    DESTDIR="$scratch" cmake --install "$build" --prefix "$prefix" >/dev/null
    root="$scratch$prefix"
    [ -x "$root/bin/vessa" ] || fail "no executable at bin/vessa"
    # Where the executable looks for its resources, relative to itself.
    for f in strings/en.json strings/pt-BR.json colors.json symbols.json; do
        [ -f "$root/bin/../share/vessa/resources/$f" ] || fail "resource $f missing beside the executable"
    done
    entry="$root/share/applications/io.vessa.Vessa.desktop"
    icon="$root/share/icons/hicolor/scalable/apps/io.vessa.Vessa.svg"
    [ -f "$entry" ] || fail "no desktop entry"
    [ -f "$icon" ] || fail "no scalable icon"
    grep -q '<svg' "$icon" || fail "the icon is not an SVG"
    grep -qx "Exec=$prefix/bin/vessa" "$entry" || fail "the entry does not start the installed executable"
    grep -qx 'Categories=System;Filesystem;' "$entry" || fail "the entry's categories"
    grep -q '^Name\[pt_BR\]=' "$entry" || fail "no Portuguese name"
    grep -q '^Comment\[pt_BR\]=' "$entry" || fail "no Portuguese comment"
    grep -qx 'Icon=io.vessa.Vessa' "$entry" || fail "the entry names another icon"
    if command -v desktop-file-validate >/dev/null; then validate "$entry"; fi
    ;;
*)
    echo "usage: $0 entry FILE | install BUILD" >&2
    exit 2
    ;;
esac
