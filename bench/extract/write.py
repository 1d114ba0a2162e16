#!/usr/bin/env python3
"""Writing benchmark: kelpx create and update on the extraction benchmark's trees.

Uses the inputs run.py writes into build/bench-data (made here when missing). For each tree,
kelpx create at every method and level with -j 1 and -j 8, then kelpx update of one changed
member and of nothing changed, also with -j 1 and -j 8; prints medians of KELP_BENCH_REPEATS runs
(default 3), MB/s of the tree's bytes, and the archive's size. Every archive made is checked to
be the same with -j 1 and -j 8, and the first of each tree to extract back to it.
"""
import filecmp
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run as extract_bench  # noqa: E402  (the same build and inputs)

ROOT = extract_bench.ROOT
DATA = extract_bench.DATA
KELPX = os.path.join(extract_bench.BUILD, "kelpx", "kelpx")
REPEATS = int(os.environ.get("KELP_BENCH_REPEATS", "3"))
KINDS = extract_bench.KINDS
WORK = os.path.join(DATA, "write-work")


def tree_bytes(tree):
    total = 0
    for folder, _, files in os.walk(tree):
        total += sum(os.path.getsize(os.path.join(folder, f)) for f in files)
    return total


def timed(cmd):
    times = []
    for _ in range(REPEATS):
        start = time.perf_counter()
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def first_file(tree):
    for folder, dirs, files in sorted(os.walk(tree)):
        dirs.sort()
        if files:
            return os.path.relpath(os.path.join(folder, sorted(files)[0]), tree)
    raise RuntimeError("empty tree " + tree)


def main():
    if "--no-build" not in sys.argv:
        extract_bench.build()
    if not all(os.path.isdir(os.path.join(DATA, "tree-" + kind)) for kind in KINDS):
        extract_bench.prepare()
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    rows = []
    for kind in KINDS:
        tree = os.path.join(DATA, "tree-" + kind)
        size = tree_bytes(tree)
        mb = size / 1e6
        layout = "icr2" if kind == "icr2" else "n4"
        ways = [("stored", ["--method", "stored"])] if layout == "icr2" else [
            ("stored", ["--method", "stored"]),
            ("dcl fast", ["--level", "fast"]),
            ("dcl default", ["--level", "default"]),
            ("dcl best", ["--level", "best"]),
        ]
        checked = False
        for name, options in ways:
            made = {}
            for jobs in ("1", "8"):
                archive = os.path.join(WORK, "%s-%s-j%s.dat" % (kind, name.replace(" ", "-"), jobs))
                seconds = timed([KELPX, "create", "-q", "--force", "--layout", layout, "-j", jobs]
                                + options + [archive, tree])
                made[jobs] = archive
                rows.append((kind, "create " + name, jobs, seconds, mb / seconds,
                             os.path.getsize(archive)))
            if not filecmp.cmp(made["1"], made["8"], shallow=False):
                raise RuntimeError("-j 1 and -j 8 differ: " + made["1"])
            if not checked:
                out = os.path.join(WORK, "out")
                shutil.rmtree(out, ignore_errors=True)
                subprocess.run([KELPX, "extract", "-q", "-C", out, made["1"]], check=True)
                subprocess.run(["diff", "-r", "-q", out, tree], check=True)
                shutil.rmtree(out)
                checked = True
            os.remove(made["8"])
        # The default archive (N4) or the stored one (ICR2), updated.
        base = os.path.join(WORK, "%s-%s-j1.dat" % (kind, ways[-2 if layout == "n4" else 0][0]
                                                  .replace(" ", "-")))
        edit = os.path.join(WORK, "edit-" + kind)
        shutil.rmtree(edit, ignore_errors=True)
        member = first_file(tree)
        os.makedirs(os.path.dirname(os.path.join(edit, member)), exist_ok=True)
        with open(os.path.join(tree, member), "rb") as original:
            data = original.read()
        for jobs in ("1", "8"):
            # Each run changes the member again: a run that found nothing changed would write
            # nothing and time only the comparison.
            times = []
            for repeat in range(REPEATS):
                with open(os.path.join(edit, member), "wb") as changed:
                    changed.write(data + b"changed %d %s" % (repeat, jobs.encode()))
                start = time.perf_counter()
                subprocess.run([KELPX, "update", "-q", "-j", jobs, base, edit], check=True)
                times.append(time.perf_counter() - start)
            seconds = statistics.median(times)
            rows.append((kind, "update one member", jobs, seconds, mb / seconds,
                         os.path.getsize(base)))
        for jobs in ("1", "8"):
            seconds = timed([KELPX, "update", "-q", "-j", jobs, base, tree])
            rows.append((kind, "update, nothing changed", jobs, seconds, mb / seconds,
                         os.path.getsize(base)))
    print("| tree | run | -j | seconds | MB/s of the tree | archive bytes |")
    print("|---|---|---|---|---|---|")
    for kind, name, jobs, seconds, rate, archive in rows:
        print("| %s | %s | %s | %.3f | %.0f | %d |" % (kind, name, jobs, seconds, rate, archive))


if __name__ == "__main__":
    main()
