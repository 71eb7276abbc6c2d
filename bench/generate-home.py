#!/usr/bin/env python3
"""Generates a home folder laid out as the probes expect (package caches, derived data,
projects with node_modules trees and build output, Library/Caches and Application Support
children, Downloads with installers, logs, ordinary documents), for the benchmarks.

    bench/generate-home.py HOME [SCALE]
"""
import os, random, sys, time
home = sys.argv[1]
# 1.0: about 500,000 files; the responsiveness benchmark uses 0.6 (about 350,000 entries).
SCALE = float(sys.argv[2]) if len(sys.argv) > 2 else 1.0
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
    """folders leaf folders (scaled) spread over `depth` levels, per_folder files in each."""
    for n in range(max(1, int(folders * SCALE))):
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
