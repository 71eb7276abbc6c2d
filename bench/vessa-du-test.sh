#!/usr/bin/env bash
# Checks vessa-du as a program: a name that is not UTF-8 is measured as du measures it, and a
# missing path is reported on stderr with exit status 1 (never a silent 0).
#   bench/vessa-du-test.sh /path/to/vessa-du
set -u
tool=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/vessa-du-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
odd=$work/$'a\xff'
mkdir -p "$odd/sub"
head -c 307200 /dev/zero > "$odd/sub/file"
failed=0

ours=$("$tool" "$odd" | cut -f1)
theirs=$(du -sB1 -- "$odd" | cut -f1)
if [[ "$ours" != "$theirs" ]]; then echo "non-UTF-8 folder: vessa-du $ours, du -sB1 $theirs"; failed=1; fi

"$tool" "$work/missing" > "$work/out" 2> "$work/err"
status=$?
if [[ $status -ne 1 || -s "$work/out" || ! -s "$work/err" ]]; then
    echo "missing path: status $status, stdout '$(cat "$work/out")', stderr '$(cat "$work/err")'"; failed=1
fi

# A bad path does not stop the others from being measured.
"$tool" "$work/missing" "$odd/sub/file" > "$work/out" 2>/dev/null
status=$?
file_bytes=$(du -sB1 -- "$odd/sub/file" | cut -f1)
if [[ $status -ne 1 || "$(cut -f1 "$work/out")" != "$file_bytes" ]]; then
    echo "mixed paths: status $status, stdout '$(cat "$work/out")', du -sB1 of the file $file_bytes"; failed=1
fi
exit $failed
