#!/usr/bin/python3
"""Turns the compressor benchmark's JSON output into the Markdown tables of bench/README.md.

    build/bench/bench/bench_implode --corpus=build/bench/corpus --benchmark_format=json \\
        --benchmark_out=implode.json ...
    /usr/bin/python3 bench/implode_table.py implode.json

Per row: StormLib's speed and output, then for each level its speed, its speed over StormLib's
and its output size against StormLib's. Per kind and level: the least and the median speed ratio
over the kind's rows, and the least, median and largest size ratio.
"""
import json
import statistics
import sys

LEVELS = ["fast", "default", "best"]
# The real-file kinds first, as the targets are set on them.
KINDS = ["prose", "source", "elf", "tabular", "image8", "pcm8", "pcm16", "text", "structured",
         "incompressible", "runs"]
SIZES = ["4K", "64K", "all"]


def main():
    with open(sys.argv[1]) as f:
        runs = json.load(f)["benchmarks"]
    rows = {}
    for run in runs:
        if run.get("run_type") == "aggregate" and run.get("aggregate_name") != "median":
            continue
        compressor, row = run["name"].split("/", 1)
        row = row.split("_")[0]  # drop "_median"
        rows.setdefault(row, {})[compressor] = (run["bytes_per_second"] / 1e6, run["out"], run["in"])

    print("| row | StormLib MB/s | StormLib out/in | "
          + " | ".join(f"{l} MB/s | {l} ×speed | {l} size" for l in LEVELS) + " |")
    print("|---|---|---|" + "---|---|---|" * len(LEVELS))
    def key(row):
        kind, mode, code, size = row.split("/")
        return (KINDS.index(kind), mode != "binary", code, SIZES.index(size))

    kinds = {}
    kind_order = []
    for row in sorted(rows, key=key):
        r = rows[row]
        if "stormlib" not in r or any(l not in r for l in LEVELS):
            continue
        storm_speed, storm_out, storm_in = r["stormlib"]
        cells = [f"{storm_speed:.1f}", f"{storm_out / storm_in:.3f}"]
        kind = row.split("/")[0]
        if kind not in kinds:
            kinds[kind] = {l: ([], []) for l in LEVELS}
            kind_order.append(kind)
        for l in LEVELS:
            speed, out, _ = r[l]
            speed_ratio = speed / storm_speed
            size_ratio = out / storm_out
            kinds[kind][l][0].append(speed_ratio)
            kinds[kind][l][1].append(size_ratio)
            cells += [f"{speed:.1f}", f"{speed_ratio:.2f}", f"{100 * (size_ratio - 1):+.2f} %"]
        print(f"| {row} | " + " | ".join(cells) + " |")

    print()
    print("| kind | level | ×speed min | ×speed median | size min | size median | size max |")
    print("|---|---|---|---|---|---|---|")
    for kind in kind_order:
        for l in LEVELS:
            speeds, sizes = kinds[kind][l]
            print(f"| {kind} | {l} | {min(speeds):.2f} | {statistics.median(speeds):.2f} | "
                  f"{100 * (min(sizes) - 1):+.2f} % | {100 * (statistics.median(sizes) - 1):+.2f} % | "
                  f"{100 * (max(sizes) - 1):+.2f} % |")


if __name__ == "__main__":
    main()
