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
    cmake --build "$build" --target vessa-scan >/dev/null
    vessa_scan=$build/bin/vessa-scan
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vessa-scan-bench.XXXXXX")
if [[ -z "${KEEP_HOME:-}" ]]; then trap 'rm -rf "$work"' EXIT; fi
home=${SCAN_HOME:-$work/home}

if [[ -z "${SCAN_HOME:-}" ]]; then
echo "Generating the home folder under $home ..."
python3 - "$home" <<'PY'
import os, random, sys, time
home = sys.argv[1]
rng = random.Random(20260301)
count = {"files": 0}
old = time.time() - 200 * 86400

def write(path, size=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if size is None:
        size = rng.choice((0, 0, 0, 120, 400, 900, 1800, 3000, 5200, 7000))
    with open(path, "wb") as f:
        if size:
            f.write(b"x" * size)
    count["files"] += 1

def tree(base, folders, per_folder, depth=2, prefix="f"):
    """folders leaf folders spread over `depth` levels, per_folder files in each."""
    for n in range(folders):
        parts = [f"d{(n >> (4 * level)) % 16:x}" for level in range(depth - 1)]
        leaf = os.path.join(base, *parts, f"{prefix}{n:05d}")
        for i in range(per_folder):
            write(os.path.join(leaf, f"{prefix}{i}.dat"))

# Package caches (hidden folders and Library/Caches).
tree(f"{home}/.npm/_cacache/content-v2/sha512", 4000, 10, depth=3)
tree(f"{home}/.cargo/registry/src/index.crates.io", 1000, 20)
tree(f"{home}/.gradle/caches/modules-2/files-2.1", 1500, 10)
tree(f"{home}/.m2/repository/org", 1000, 10)
tree(f"{home}/go/pkg/mod/github.com", 500, 10)
tree(f"{home}/Library/Caches/pip/http", 1000, 10)
tree(f"{home}/Library/Caches/Yarn/v6", 500, 10)
tree(f"{home}/Library/Caches/Homebrew/downloads", 10, 20)
for n in range(30):
    tree(f"{home}/Library/Caches/com.example.app{n}", 50, 10)
# Unexplained folders of at least 10 MiB: caches, and data of applications no longer installed.
for n in range(5):
    write(f"{home}/Library/Caches/com.example.big{n}/blob", 11 << 20)
    write(f"{home}/Library/Application Support/com.gone.tool{n}/store.db", 12 << 20)
tree(f"{home}/Library/Application Support/Notes", 200, 10)
tree(f"{home}/Library/Logs", 200, 10)

# Derived data, with previews in some projects.
for n in range(10):
    base = f"{home}/Library/Developer/Xcode/DerivedData/App{n}-{rng.getrandbits(64):016x}"
    tree(f"{base}/Build/Products", 200, 10)
    tree(f"{base}/Index.noindex", 150, 10)
    if n % 2 == 0:
        tree(f"{base}/Previews", 50, 10)

# JavaScript projects: node_modules of packages that carry their own package.json, dist and
# nested node_modules; build output beside the project's package.json.
for p in range(60):
    project = f"{home}/code/web{p:02d}"
    write(f"{project}/package.json", 600)
    tree(f"{project}/src", 10, 5)
    tree(f"{project}/dist", 4, 5)
    if p % 3 == 0:
        tree(f"{project}/.next/cache", 20, 10)
    if p % 4 == 0:
        tree(f"{project}/build", 5, 6)
    for k in range(90):
        package = f"{project}/node_modules/pkg{k:03d}"
        write(f"{package}/package.json", 700)
        tree(f"{package}/lib", 4, 8)
        tree(f"{package}/dist", 1, 6)
        if k % 10 == 0:
            tree(f"{package}/node_modules/inner", 1, 8)

# Rust and Gradle projects.
for p in range(10):
    project = f"{home}/code/rust{p}"
    write(f"{project}/Cargo.toml", 300)
    tree(f"{project}/src", 4, 5)
    tree(f"{project}/target/debug", 100, 20)
for p in range(5):
    project = f"{home}/code/android{p}"
    write(f"{project}/build.gradle", 300)
    tree(f"{project}/build/intermediates", 100, 10)

# Downloads: ordinary files, installers, and stale ones.
for n in range(500):
    write(f"{home}/Downloads/file{n:03d}.pdf")
for name in ("Xcode_15.2.dmg", "Firefox 120.0.dmg", "Tool-2.pkg", "Setup.pkg"):
    write(f"{home}/Downloads/{name}", 3 << 20)
for n in range(50):
    path = f"{home}/Downloads/old{n:02d}.zip"
    write(path, 8000)
    os.utime(path, (old, old))

# The user's own documents: what a scan must leave alone.
tree(f"{home}/Documents", 6000, 10, depth=3)
tree(f"{home}/Pictures", 500, 10)
print(f"{count['files']} files")
PY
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
    -n "du -s" "du -s $home" \
    -n gdu "gdu -n -p -s --no-prefix $home"

read -r scan_mean du_mean gdu_mean < <(python3 - "$json" <<'PY'
import json, sys
means = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
print(means["vessa-scan"], means["du -s"], means["gdu"])
PY
)
ratio_du=$(python3 -c "print(f'{$scan_mean / $du_mean:.2f}')")
ratio_gdu=$(python3 -c "print(f'{$scan_mean / $gdu_mean:.2f}')")
if python3 -c "import sys; sys.exit(0 if $scan_mean <= $du_mean else 1)"; then verdict="met"; else verdict="NOT met"; fi

section=$work/section.md
{
    echo "## Whole scan"
    echo
    echo "\`bench/scan-benchmark.sh\`, $(date -u +%Y-%m-%d). Machine: $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')), $(uname -sr), home folder on $(stat -f -c %T "$work")."
    echo "Home folder: $files files in $folders folders ($du_bytes bytes by \`du -sk\`): package caches, derived data, 60 JavaScript projects with node_modules trees, Rust and Gradle build output, Library/Caches and Application Support children, Downloads with installers, logs, documents."
    echo "Warm cache: 2 warm-up runs, then $runs timed runs each (hyperfine, no shell). Load average before the runs: $load_before."
    echo "Commands: \`vessa-scan --home HOME\` (Release build; all 44 probes through the scan engine, 5 probes and 10 sizings at once; no Spotlight tool on this machine, so the file index walks the home folder once), \`du -s HOME\`, \`gdu -n -p -s --no-prefix HOME\`."
    echo
    cat "$markdown"
    echo
    echo "vessa-scan takes ${ratio_du}× the time of \`du -s\` and ${ratio_gdu}× the time of gdu; target (no slower than \`du -s\`): $verdict."
    echo "Report: $report_groups groups, $report_items items, $report_bytes bytes found, $report_errors messages (the simulator tool is absent). Groups: $group_list."
} > "$section"

python3 - "$results" "$section" <<'PY'
import os, re, sys
path, section = sys.argv[1], open(sys.argv[2]).read()
text = open(path).read() if os.path.exists(path) else "# Benchmark results\n\n"
pattern = re.compile(r"^## Whole scan\n.*?(?=^## |\Z)", re.S | re.M)
if pattern.search(text):
    text = pattern.sub(lambda _: section + "\n", text)
else:
    text = text.rstrip("\n") + "\n\n" + section
open(path, "w").write(text.rstrip("\n") + "\n")
PY
echo "Wrote the Whole scan section of $results"
