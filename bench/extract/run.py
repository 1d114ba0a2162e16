#!/usr/bin/env python3
"""Whole-process extraction benchmark: kelp and kelpx against tar -x and a floor program.

Builds the bench preset, writes the inputs (once) into build/bench-data, then for each archive
runs kelp, tar -x of the same files and the floor program alternately into fresh empty folders,
several times, and prints medians, ratios, peak memory and system calls per member. A second
table sets kelpx -j 1 and -j 8 beside kelp and the common archivers on the same trees: unzip and
bsdtar of a ZIP (deflate), 7-Zip of the same ZIP, and tar --zstd (when they are installed).
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.path.join(ROOT, "build", "bench")
DATA = os.environ.get("KELP_BENCH_DATA", os.path.join(ROOT, "build", "bench-data"))
REPEATS = int(os.environ.get("KELP_BENCH_REPEATS", "5"))
ALL_KINDS = ["small", "large", "compressed", "icr2"]
KINDS = os.environ.get("KELP_BENCH_KINDS", " ".join(ALL_KINDS)).split()


def run(cmd, cwd=None, **kw):
    subprocess.run(cmd, cwd=cwd, check=True, **kw)


def build():
    run(["cmake", "--preset", "bench"], cwd=ROOT, stdout=subprocess.DEVNULL)
    run(["cmake", "--build", "--preset", "bench"], cwd=ROOT, stdout=subprocess.DEVNULL)


def prepare():
    if not os.path.exists(os.path.join(DATA, "ready")):
        os.makedirs(DATA, exist_ok=True)
        run([os.path.join(BUILD, "bench", "extract", "kelp_bench_archives"), DATA])
        for kind in ALL_KINDS:
            run(["tar", "-cf", os.path.join(DATA, "tar-" + kind + ".tar"), "-C",
                 os.path.join(DATA, "tree-" + kind), "."])
        open(os.path.join(DATA, "ready"), "w").close()
    for kind in ALL_KINDS:
        tree = os.path.join(DATA, "tree-" + kind)
        archive = os.path.join(DATA, "zip-" + kind + ".zip")
        if shutil.which("zip") and not os.path.exists(archive):
            run(["zip", "-q", "-r", archive, "."], cwd=tree)
        archive = os.path.join(DATA, "tar-" + kind + ".tar.zst")
        if shutil.which("zstd") and not os.path.exists(archive):
            run(["tar", "--zstd", "-cf", archive, "-C", tree, "."])


def commands(kind):
    kelp = os.path.join(BUILD, "Kelp", "kelp")
    floor = os.path.join(BUILD, "bench", "extract", "kelp_bench_floor")
    return {
        "kelp": [kelp, os.path.join(DATA, kind, kind + ".dat")],
        "tar": ["tar", "-xf", os.path.join(DATA, "tar-" + kind + ".tar")],
        "floor": [floor, os.path.join(DATA, "blob-" + kind), os.path.join(DATA, "manifest-" + kind)],
    }


def others(kind):
    """kelpx and the archivers of the second table, each where it is installed."""
    kelpx = os.path.join(BUILD, "kelpx", "kelpx")
    dat = os.path.join(DATA, kind, kind + ".dat")
    zipped = os.path.join(DATA, "zip-" + kind + ".zip")
    cmds = {
        "kelpx -j 1": [kelpx, "extract", "-q", "-j", "1", dat],
        "kelpx -j 8": [kelpx, "extract", "-q", "-j", "8", dat],
    }
    if shutil.which("unzip"):
        cmds["unzip"] = ["unzip", "-q", zipped]
    if shutil.which("bsdtar"):
        cmds["bsdtar (zip)"] = ["bsdtar", "-xf", zipped]
    if shutil.which("7z"):
        cmds["7-Zip (zip)"] = ["7z", "x", "-bd", "-y", zipped]
    if shutil.which("zstd"):
        cmds["tar --zstd"] = ["tar", "--zstd", "-xf", os.path.join(DATA, "tar-" + kind + ".tar.zst")]
    return cmds


def fresh(out):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)


def timed(cmd, out):
    fresh(out)
    subprocess.run(["sync"])
    start = time.perf_counter()
    run(cmd, cwd=out, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def peak_kib(cmd, out):
    fresh(out)
    r = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, cwd=out, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True, check=True)
    return int(r.stderr.strip().splitlines()[-1])


def syscalls(cmd, out):
    fresh(out)
    log = os.path.join(DATA, "strace.log")
    run(["strace", "-c", "-f", "-o", log] + cmd, cwd=out, stdout=subprocess.DEVNULL)
    for line in open(log):
        if line.strip().endswith("total"):
            return int(line.split()[3])
    return 0


def decode_share(cmd, out):
    """The part of kelp's run spent in the decoder, from perf's CPU samples (user and kernel)."""
    if shutil.which("perf") is None:
        return float("nan")
    fresh(out)
    data = os.path.join(DATA, "perf.data")
    run(["perf", "record", "-q", "-e", "cpu-clock", "-F", "2000", "-o", data] + cmd, cwd=out,
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    report = subprocess.run(["perf", "report", "-i", data, "--sort", "symbol", "--stdio"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    for line in report.splitlines():
        if "Tarn::Papy::Explode" in line:
            return float(line.split("%")[0]) / 100
    return float("nan")


def main():
    build()
    prepare()
    out = os.path.join(DATA, "out")
    print(f"cores: {os.cpu_count()}, repeats: {REPEATS}, medians in seconds")
    print("| archive | members | kelp | tar -x | floor | kelp/tar | kelp/floor | kelp peak MiB | "
          "largest member MiB | syscalls/member kelp | tar | floor |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|")
    second = []
    for kind in KINDS:
        cmds = commands(kind)
        # Check once that kelp writes exactly the tree that tar holds.
        fresh(out)
        run(cmds["kelp"], cwd=out, stdout=subprocess.DEVNULL)
        diff = subprocess.run(["diff", "-r", "-q", out, os.path.join(DATA, "tree-" + kind)],
                              stdout=subprocess.PIPE, text=True)
        if diff.returncode != 0:
            sys.exit(f"kelp's tree differs for {kind}:\n{diff.stdout[:2000]}")
        extra = others(kind)
        for name in ("kelpx -j 1", "kelpx -j 8"):
            fresh(out)
            run(extra[name], cwd=out, stdout=subprocess.DEVNULL)
            diff = subprocess.run(["diff", "-r", "-q", out, os.path.join(DATA, "tree-" + kind)],
                                  stdout=subprocess.PIPE, text=True)
            if diff.returncode != 0:
                sys.exit(f"{name}'s tree differs for {kind}:\n{diff.stdout[:2000]}")
        everything = dict(cmds, **extra)
        times = {name: [] for name in everything}
        names = list(everything)
        # Every tool in turn, starting one further each repeat, so none always runs first.
        for r in range(REPEATS):
            shift = r % len(names)
            for name in names[shift:] + names[:shift]:
                times[name].append(timed(everything[name], out))
        med = {name: statistics.median(t) for name, t in times.items()}
        second.append((kind, med, peak_kib(extra["kelpx -j 8"], out) / 1024))
        members = sum(1 for _ in open(os.path.join(DATA, "manifest-" + kind)))
        largest = max(int(l.split()[0]) for l in open(os.path.join(DATA, "manifest-" + kind)))
        calls = {name: syscalls(cmd, out) / members for name, cmd in cmds.items()}
        print(f"| {kind} | {members} | {med['kelp']:.3f} | {med['tar']:.3f} | {med['floor']:.3f} | "
              f"{med['kelp'] / med['tar']:.2f} | {med['kelp'] / med['floor']:.2f} | "
              f"{peak_kib(cmds['kelp'], out) / 1024:.1f} | {largest / 2**20:.2f} | "
              f"{calls['kelp']:.1f} | {calls['tar']:.1f} | {calls['floor']:.1f} |")
        if kind == "compressed":
            print(f"| decoding's share of kelp's run (perf samples) | | "
                  f"{decode_share(cmds['kelp'], out):.2f} | | | | | | | | | |")
    print()
    tools = [name for name in others(KINDS[0]) if not name.startswith("kelpx")]
    print("| archive | kelp | kelpx -j 1 | kelpx -j 8 | floor | tar -x | " +
          " | ".join(tools) + " | kelpx -j 8/floor | kelp/kelpx -j 8 | kelpx -j 1/kelp | "
          "kelpx -j 8/tar | kelpx -j 8 peak MiB |")
    print("|---" * (10 + len(tools)) + "|")
    for kind, med, peak in second:
        j1, j8 = med["kelpx -j 1"], med["kelpx -j 8"]
        print(f"| {kind} | {med['kelp']:.3f} | {j1:.3f} | {j8:.3f} | {med['floor']:.3f} | "
              f"{med['tar']:.3f} | " + " | ".join(f"{med[t]:.3f}" for t in tools) +
              f" | {j8 / med['floor']:.2f} | {med['kelp'] / j8:.2f} | {j1 / med['kelp']:.2f} | "
              f"{j8 / med['tar']:.2f} | {peak:.1f} |")
    shutil.rmtree(out, ignore_errors=True)


if __name__ == "__main__":
    main()
