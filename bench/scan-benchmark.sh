#!/usr/bin/env bash
# Times a whole scan (vessa-scan over the full probe registry) on a generated home folder of
# about 500,000 files laid out as the probes expect (package caches, derived data, projects
# with node_modules trees and build output, Library/Caches and Application Support children,
# Downloads with installers, logs, and ordinary documents), warm cache, against `du -s` and
# gdu of the same folder. Writes the "Whole scan" section of bench/RESULTS.md.
#
#   bench/scan-benchmark.sh             build (Release), generate, measure, write RESULTS.md
#   RUNS=10 bench/scan-benchmark.sh     more timed runs per command
#   BUILD_DIR=... / KEEP_HOME=1         another build directory / keep the generated home
#   SCAN_HOME=/path/to/home             measure a home folder generated earlier (kept with KEEP_HOME)
#   VESSA_SCAN=/path/to/vessa-scan      measure a tool built elsewhere (no build step)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-probes-rel}
runs=${RUNS:-5}
results=$root/bench/RESULTS.md

for tool in hyperfine gdu du python3 cmake ninja; do
    command -v "$tool" >/dev/null || { echo "scan-benchmark: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

if [[ -n "${VESSA_SCAN:-}" ]]; then
    vessa_scan=$VESSA_SCAN
else
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESSA_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" --target vessa-scan vessa-du >/dev/null
    vessa_scan=$build/bin/vessa-scan
fi
vessa_du=${VESSA_DU:-$(dirname "$vessa_scan")/vessa-du}

work=$(mktemp -d "${TMPDIR:-/tmp}/vessa-scan-bench.XXXXXX")
if [[ -z "${KEEP_HOME:-}" ]]; then trap 'rm -rf "$work"' EXIT; fi
home=${SCAN_HOME:-$work/home}

if [[ -z "${SCAN_HOME:-}" ]]; then
echo "Generating the home folder under $home ..."
python3 "$root/bench/generate-home.py" "$home"
fi

echo "One scan for the report ..."
"$vessa_scan" --home "$home" > "$work/report.json" 2> "$work/scan.log"
cat "$work/scan.log"
read -r report_groups report_items report_bytes report_errors < <(python3 - "$work/report.json" <<'PY'
import json, sys
report = json.load(open(sys.argv[1]))
print(len(report["groups"]), sum(len(g["items"]) for g in report["groups"]), report["foundTotalBytes"], len(report["errors"]))
PY
)
group_list=$(python3 -c "import json,sys; print(', '.join(g['id'] for g in json.load(open(sys.argv[1]))['groups']))" "$work/report.json")

files=$(find "$home" -type f | wc -l)
folders=$(find "$home" -type d | wc -l)
du_bytes=$(( $(du -sk "$home" | cut -f1) * 1024 ))

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
markdown=$work/times.md
json=$work/times.json
hyperfine --warmup 2 --runs "$runs" -N \
    --export-markdown "$markdown" --export-json "$json" \
    -n vessa-scan "$vessa_scan --home $home" \
    -n vessa-du "$vessa_du $home" \
    -n "du -s" "du -s $home" \
    -n gdu "gdu -n -p -s --no-prefix $home"

read -r scan_mean du_mean gdu_mean scan_cpu vdu_cpu du_cpu < <(python3 - "$json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
cpu = lambda name: results[name]["user"] + results[name]["system"]
print(results["vessa-scan"]["mean"], results["du -s"]["mean"], results["gdu"]["mean"], cpu("vessa-scan"), cpu("vessa-du"), cpu("du -s"))
PY
)
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
ratio_du=$(python3 -c "print(f'{$scan_mean / $du_mean:.2f}')")
ratio_gdu=$(python3 -c "print(f'{$scan_mean / $gdu_mean:.2f}')")
cpu_ratio=$(python3 -c "print(f'{$scan_cpu / $vdu_cpu:.2f}')")
cpu_figures=$(python3 -c "print(f'vessa-scan {$scan_cpu:.3f} s, vessa-du {$vdu_cpu:.3f} s, du -s {$du_cpu:.3f} s')")
if python3 -c "import sys; sys.exit(0 if $scan_mean <= 0.2 * $du_mean else 1)"; then verdict="met"; else verdict="NOT met"; fi
if python3 -c "import sys; sys.exit(0 if $scan_cpu <= 1.1 * $vdu_cpu else 1)"; then cpu_verdict="met"; else cpu_verdict="NOT met"; fi

section=$work/section.md
{
    echo "## Whole scan"
    echo
    echo "\`bench/scan-benchmark.sh\`, $(date -u +%Y-%m-%d). Machine: $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')), $(uname -sr), home folder on $(stat -f -c %T "$work")."
    echo "Home folder: $files files in $folders folders ($du_bytes bytes by \`du -sk\`): package caches, derived data, 60 JavaScript projects with node_modules trees, Rust and Gradle build output, Library/Caches and Application Support children, Downloads with installers, logs, documents."
    echo "Warm cache: 2 warm-up runs, then $runs timed runs each (hyperfine, no shell). Load average before the runs: $load_before; after: $load_after."
    echo "Commands: \`vessa-scan --home HOME\` (Release build; all 44 probes through the scan engine, 5 probes and 10 sizings at once; no Spotlight tool on this machine, so the file index walks the home folder once), \`du -s HOME\`, \`gdu -n -p -s --no-prefix HOME\`."
    echo
    cat "$markdown"
    echo
    echo "vessa-scan takes ${ratio_du}× the wall time of \`du -s\` (target at most 0.2×: $verdict) and ${ratio_gdu}× the time of gdu."
    echo "Processor time (user + system, mean per run): $cpu_figures; vessa-scan uses ${cpu_ratio}× the processor time of one vessa-du of the same home (target at most 1.1×: $cpu_verdict)."
    echo "Report: $report_groups groups, $report_items items, $report_bytes bytes found, $report_errors messages (the simulator tool is absent). Groups: $group_list."
} > "$section"

python3 "$root/bench/write-results-section.py" "$results" "$section"
echo "Wrote the Whole scan section of $results"
