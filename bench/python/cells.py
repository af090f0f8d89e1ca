"""The cost of an evaluated cell through the Python module, beside the same
document driven from C++.

A W1-like chain: c0 = 1, c_i = c_{i-1} + 1 for N cells, every cell a Python
action. One update replaces c0's action with one holding a new value and
reads the last cell, so that all N cells run again. The script prints the
time per update and per evaluated cell (the minimum over the repetitions), and
with --depman-bench PATH it runs the C++ W1_chain update case of depman_bench
(a release build) for the same N and prints the ratio.

    PYTHONPATH=build/python-release/python python3 bench/python/cells.py --depman-bench \\
        build/release/bench/depman_bench

(build/python-release: a Release build with the module, as bench/README.md shows.)
"""

import argparse
import json
import subprocess
import tempfile
import time

import depman


class Input(depman.Action):
    def __init__(self, value):
        super().__init__()
        self.value = value

    def invoke(self, env):
        return {"c0": self.value}

    def get_defs(self):
        return ["c0"]


class Next(depman.Action):
    """c_i = c_{i-1} + 1."""

    def __init__(self, i):
        super().__init__()
        self.previous, self.name = f"c{i - 1}", f"c{i}"

    def invoke(self, env):
        return {self.name: env.lookup(self.previous)[self.previous] + 1.0}

    def get_defs(self):
        return [self.name]


def python_update_seconds(n, repetitions):
    """The fastest of `repetitions` updates of c0 on an evaluated N-cell chain."""
    with depman.Depman() as doc:
        first = last = doc.add_after(0, Input(1.0))
        for i in range(1, n):
            last = doc.add_after(last, Next(i))
        doc.get_value(last, f"c{n - 1}")
        best = float("inf")
        for value in range(2, repetitions + 2):
            start = time.perf_counter()
            doc.update(first, Input(float(value)))
            result = doc.get_value(last, f"c{n - 1}")
            best = min(best, time.perf_counter() - start)
            assert result == value + n - 1
        assert doc.get_stats().invocations == n * (repetitions + 1)
    return best


def cpp_update_seconds(depman_bench, n):
    """depman_bench's time for one W1_chain update at the same N (the median of 5)."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run(
            [depman_bench, f"--benchmark_filter=^W1_chain/update/N={n}/depman$",
             "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true",
             f"--benchmark_out={out.name}", "--benchmark_out_format=json"],
            check=True, capture_output=True)
        runs = json.load(open(out.name))["benchmarks"]
    median = next(r for r in runs if r.get("aggregate_name") == "median")
    return median["real_time"] * {"us": 1e-6, "ms": 1e-3, "ns": 1e-9}[median["time_unit"]]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", type=int, nargs="+", default=[1000, 10000])
    parser.add_argument("--repetitions", type=int, default=20)
    parser.add_argument("--depman-bench", help="path of a release depman_bench, for C++ figures")
    args = parser.parse_args()
    print(f"{'N':>7}  {'Python update':>14}  {'per cell':>9}  {'C++ update':>11}  {'per cell':>9}"
          f"  {'ratio':>6}")
    for n in args.sizes:
        py = python_update_seconds(n, args.repetitions)
        row = f"{n:>7}  {py * 1e3:>11.2f} ms  {py / n * 1e9:>6.0f} ns"
        if args.depman_bench:
            cpp = cpp_update_seconds(args.depman_bench, n)
            row += f"  {cpp * 1e3:>8.2f} ms  {cpp / n * 1e9:>6.0f} ns  {py / cpp:>5.1f}x"
        print(row)


if __name__ == "__main__":
    main()
