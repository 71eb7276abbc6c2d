#!/usr/bin/env bash
# Peak memory and time of a start's read of a damaged store: a scan cache whose one item path
# (or group title), or an enrichment cache whose one name, is a single text that fills the
# file. Each read runs in a process of its own under /usr/bin/time -v.
#
#   bench/damaged-store-benchmark.sh                 build (app preset), 512 MiB stores
#   MIB=64 bench/damaged-store-benchmark.sh          smaller stores
#   TOOL=/path/to/vessa-damaged-store ...            measure a tool built elsewhere (no build step)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
mib=${MIB:-512}

if [[ -n "${TOOL:-}" ]]; then
    tool=$TOOL
else
    cmake --preset app -S "$root" >/dev/null
    cmake --build "$root/build/app" --target vessa-damaged-store >/dev/null
    tool=$root/build/app/bin/vessa-damaged-store
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vessa-damaged-store.XXXXXX")
trap 'rm -rf "$work"' EXIT

printf '| store | damage | file | peak memory | time | records read |\n|---|---|---|---|---|---|\n'
for case in "scan-path scan-cache" "scan-title scan-cache" "enrichment-name enrichment-cache"; do
    read -r kind store <<<"$case"
    file=$work/$store.json
    "$tool" write "$kind" "$file" "$mib"
    output=$( { /usr/bin/time -v "$tool" read "$store" "$file"; } 2>"$work/time.txt" )
    peak_kib=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
    elapsed=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$work/time.txt")
    size=$(stat -c %s "$file")
    printf '| %s | %s | %d MiB | %d MiB (%.2f× the file) | %s | %s |\n' "$store" "$kind" $((size / 1048576)) \
        $((peak_kib / 1024)) "$(awk -v p="$peak_kib" -v s="$size" 'BEGIN { print p * 1024 / s }')" "$elapsed" "$(echo "$output" | awk '{print $2}')"
    rm -f "$file"
done
