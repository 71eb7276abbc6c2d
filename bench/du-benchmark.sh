#!/usr/bin/env bash
# Times vessa-du against `du -s` and gdu on a generated tree (about 200,000 files in
# 20,000 folders, with hard links, a sparse file, hidden entries and symbolic links), warm
# cache, and checks that vessa-du counts the bytes `du -sk` counts. Writes the "Sizing"
# section of bench/RESULTS.md.
#
#   bench/du-benchmark.sh            build (Release), generate, measure, write RESULTS.md
#   RUNS=20 bench/du-benchmark.sh    more timed runs per tool
#   BUILD_DIR=... / KEEP_TREE=1      another build directory / keep the generated tree
#   VESSA_DU=/path/to/vessa-du       measure a tool built elsewhere (no build step)
#   TREE_DIR=/path                   generate the tree there once and reuse it on later runs
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-sizing-rel}
runs=${RUNS:-10}
results=$root/bench/RESULTS.md

for tool in hyperfine gdu du python3 cmake ninja; do
    command -v "$tool" >/dev/null || { echo "du-benchmark: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

if [[ -n "${VESSA_DU:-}" ]]; then
    vessa_du=$VESSA_DU
else
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESSA_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" --target vessa-du >/dev/null
    vessa_du=$build/bin/vessa-du
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vessa-du-bench.XXXXXX")
if [[ -z "${KEEP_TREE:-}" ]]; then trap 'rm -rf "$work"' EXIT; fi
trees=${TREE_DIR:-$work}
tree=$trees/tree

if [[ -d "$tree" ]]; then
    echo "Reusing the tree under $tree"
else
echo "Generating the tree under $tree ..."
python3 - "$tree" "$trees/outside" <<'PY'
import os, random, sys
tree, outside = sys.argv[1], sys.argv[2]
rng = random.Random(20240601)
os.makedirs(outside, exist_ok=True)
with open(os.path.join(outside, "big"), "wb") as f:
    f.write(b"o" * (64 << 20))          # behind a link: must not be counted
files = []
folders = 0
# 10 × 20 × 100 leaf folders (plus their 210 parents), ten files in each leaf.
for a in range(10):
    for b in range(20):
        for c in range(100):
            leaf = os.path.join(tree, f"a{a:02d}", f"b{b:02d}", f"c{c:03d}")
            os.makedirs(leaf)
            folders += 1
            for i in range(10):
                name = f".dot{i}" if i == 9 and c % 10 == 0 else f"f{i}.dat"
                path = os.path.join(leaf, name)
                size = rng.choice((0, 1, 100, 900, 3000, 5000, 12000, 40000, 80000))
                with open(path, "wb") as f:
                    if size:
                        f.write(b"x" * size)
                files.append(path)
# Hard links: 2,000 second names, some in the same folder, some across the tree.
for n in range(2000):
    source = files[rng.randrange(len(files))]
    target = os.path.join(os.path.dirname(files[rng.randrange(len(files))]), f"hard{n}")
    os.link(source, target)
# One sparse file of 4 GiB length holding a few blocks.
with open(os.path.join(tree, "sparse.img"), "wb") as f:
    f.seek((4 << 30) - 5)
    f.write(b"tail!")
# Symbolic links to files, to folders inside, out of the tree, and dangling ones.
for n in range(1000):
    folder = os.path.dirname(files[rng.randrange(len(files))])
    target = files[rng.randrange(len(files))] if n % 3 else os.path.dirname(files[rng.randrange(len(files))])
    os.symlink(target, os.path.join(folder, f"link{n}"))
os.symlink(outside, os.path.join(tree, "to-outside"))
os.symlink(os.path.join(outside, "big"), os.path.join(tree, "to-big"))
os.symlink(os.path.join(tree, "missing"), os.path.join(tree, "dangling"))
os.makedirs(os.path.join(tree, ".cache", "hidden"))
with open(os.path.join(tree, ".cache", "hidden", "blob"), "wb") as f:
    f.write(b"h" * 200000)
print(f"{len(files) + 2001} files and {folders + 213} folders")
PY
fi

ours=$("$vessa_du" "$tree" | cut -f1)
theirs=$(( $(du -sk "$tree" | cut -f1) * 1024 ))
gdu_bytes=$(gdu -n -p -s --no-prefix "$tree" | awk '{print $1}')
echo "vessa-du: $ours bytes; du -sk × 1024: $theirs bytes; gdu: $gdu_bytes bytes"
if [[ "$ours" == "$theirs" ]]; then match="equal"; else match="DIFFERENT"; fi

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
markdown=$work/times.md
json=$work/times.json
hyperfine --warmup 3 --runs "$runs" -N \
    --export-markdown "$markdown" --export-json "$json" \
    -n vessa-du "$vessa_du $tree" \
    -n "du -s" "du -s $tree" \
    -n gdu "gdu -n -p -s --no-prefix $tree"

read -r ours_mean du_mean gdu_mean < <(python3 - "$json" <<'PY'
import json, sys
means = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
print(means["vessa-du"], means["du -s"], means["gdu"])
PY
)
speedup_du=$(python3 -c "print(f'{$du_mean / $ours_mean:.2f}')")
speedup_gdu=$(python3 -c "print(f'{$gdu_mean / $ours_mean:.2f}')")

section=$work/section.md
{
    echo "## Sizing"
    echo
    echo "\`bench/du-benchmark.sh\`, $(date -u +%Y-%m-%d). Machine: $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')), $(uname -sr), tree on $(stat -f -c %T "$tree")."
    echo "Tree: $(find "$tree" -type f | wc -l) regular file names (2,000 of them second hard links), $(find "$tree" -type d | wc -l) folders, 1,003 symbolic links, one 4 GiB sparse file, hidden entries."
    echo "Warm cache: 3 warm-up runs, then $runs timed runs each (hyperfine, no shell). Load average before the runs: $load_before."
    echo "Commands: \`vessa-du TREE\` (Release build), \`du -s TREE\`, \`gdu -n -p -s --no-prefix TREE\`."
    echo
    cat "$markdown"
    echo
    echo "vessa-du is ${speedup_du}× as fast as \`du -s\` and ${speedup_gdu}× as fast as gdu."
    echo "Bytes: vessa-du $ours, \`du -sk\` × 1024 $theirs ($match); gdu $gdu_bytes."
} > "$section"

python3 "$root/bench/write-results-section.py" "$results" "$section"
echo "Wrote the Sizing section of $results"
[[ "$match" == "equal" ]]
