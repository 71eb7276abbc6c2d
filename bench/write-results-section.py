#!/usr/bin/env python3
# Puts a "## TITLE" section into bench/RESULTS.md, replacing the one of that title if present.
#   bench/write-results-section.py RESULTS.md SECTION.md
# SECTION.md starts with its own "## TITLE" line.
import os, re, sys

path, section = sys.argv[1], open(sys.argv[2]).read()
title = section.splitlines()[0]
text = open(path).read() if os.path.exists(path) else "# Benchmark results\n\n"
pattern = re.compile("^" + re.escape(title) + r"\n.*?(?=^## |\Z)", re.S | re.M)
if pattern.search(text):
    text = pattern.sub(lambda _: section + "\n", text)
else:
    text = text.rstrip("\n") + "\n\n" + section
open(path, "w").write(text.rstrip("\n") + "\n")
