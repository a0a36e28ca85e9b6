#!/usr/bin/env python3
"""plot.py - draws the figures of a kit_bench run (its Google Benchmark JSON)
as a log-log PNG: ns per item against the live particles or the shots in
flight, one line per row (the median over the run's rounds), each bound
dashed in its row's colour, the goals as dotted levels, and Update's ratios
to its bound; or prints the run's table: every row's min and median over
its rounds, which bound won how often, and the load average before and
after.

    plot.py bench.json bench.png
    plot.py --table bench.json

The same JSON always gives the same bytes: the PNG carries no date and no
program version. bench/plot.sh picks a Python that has matplotlib.
"""
import json
import os
import sys


# The rows drawn: (legend, row, counter, colour, dashed).
SERIES = [
    ("Update", "BM_Update", "ns", "#c81e1e", False),
    ("streaming pass (its bound)", "BM_Update", "bound_ns", "#c81e1e", True),
    ("AddParticle", "BM_AddParticle", "ns", "#1e5ac8", False),
    ("its bound (the same bytes into six arrays)", "BM_AddParticle", "bound_ns", "#1e5ac8", True),
    ("sweep, steady state", "BM_ShotSweep", "ns", "#14963c", False),
    ("sweep in play", "BM_ShotSweepInPlay", "ns", "#e68200", False),
    ("hit test in play, per pair", "BM_HitTestInPlay", "ns", "#963caa", False),
]

# The rows whose goal is a time: the JSON gives it as ns / goal_ratio, so
# each build's own goal is drawn. AddParticle's goal is its ratio to its
# bound, which the table gives.
GOAL_ROWS = ["BM_ShotSweepInPlay", "BM_HitTestInPlay"]


# The median of a non-empty list.
def median(values):
    v = sorted(values)
    mid = len(v) // 2
    return v[mid] if len(v) % 2 else (v[mid - 1] + v[mid]) / 2


# {count: [value of each round]} of `row` for `counter`, from the rounds the
# run kept; a run that kept only its aggregates gives its medians.
def rounds_of(entries, row, counter):
    rounds, medians = {}, {}
    for e in entries:
        parts = e["name"].split("/")
        if parts[0] != row or len(parts) < 2 or counter not in e:
            continue
        count = float(parts[1])
        if e.get("run_type") == "aggregate":
            if e.get("aggregate_name") == "median":
                medians[count] = [e[counter]]
        else:
            rounds.setdefault(count, []).append(e[counter])
    return rounds or medians


# The points (count, median over the rounds) of `row` for `counter`.
def points_of(entries, row, counter):
    return sorted((c, median(v)) for c, v in rounds_of(entries, row, counter).items())


# The row's goal in ns, or None where the run gives none.
def goal_of(entries, row):
    ns = points_of(entries, row, "ns")
    ratio = points_of(entries, row, "goal_ratio")
    if not ns or not ratio or not ratio[0][1] > 0:
        return None
    return ns[0][1] / ratio[0][1]


# The colour `row` is drawn in.
def colour_of(row):
    return next(s[3] for s in SERIES if s[1] == row)


# 1000 as "1k", 1000000 as "1M".
def count_name(count):
    return f"{count / 1e6:g}M" if count >= 1e6 else f"{count / 1e3:g}k"


def draw(entries, title, png):
    # Imported here: the table needs no matplotlib.
    import matplotlib

    matplotlib.use("Agg")  # no display; the file only
    import matplotlib.pyplot as plt

    fig, ax = plt.subplots(figsize=(10.8, 6.4), dpi=100)
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_xlim(10**2.9, 10**6.1)
    ax.set_ylim(0.03, 50)  # the hit test with its index is a fraction of a ns
    ax.set_xticks([1e3, 1e4, 1e5, 1e6], [count_name(c) for c in (1e3, 1e4, 1e5, 1e6)])
    marks = [0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50]
    ax.set_yticks(marks, [f"{m:g}" for m in marks])
    ax.minorticks_off()
    ax.grid(True, color="#e1e1e1", linewidth=0.8)
    ax.set_axisbelow(True)
    ax.set_xlabel("particles live / shots in flight")
    ax.set_ylabel("ns per particle / shot / shot x ship pair")
    ax.set_title(title)

    # Each goal's level, labelled in the right margin beside the axis.
    for row in GOAL_ROWS:
        goal = goal_of(entries, row)
        if goal is None:
            continue
        ax.axhline(goal, color=colour_of(row), linewidth=1.2, linestyle=":")
        ax.text(1.01, goal, f"goal {goal:.3g} ns", transform=ax.get_yaxis_transform(), color=colour_of(row),
                fontsize=9, va="center")

    for label, row, counter, colour, dashed in SERIES:
        points = points_of(entries, row, counter)
        if not points:
            continue
        xs, ys = zip(*points)
        ax.plot(xs, ys, color=colour, linewidth=2, linestyle="--" if dashed else "-",
                marker="o" if dashed else "s", markersize=5, markerfacecolor="white" if dashed else colour,
                label=label)

    # Update's goal is its ratio to the bound: the ratios in the empty
    # corner under the lines.
    ratios = sorted(rounds_of(entries, "BM_Update", "ratio").items())
    if ratios:
        text = "   ".join(f"{count_name(c)}: x{median(r):.2f} (min {min(r):.2f})" for c, r in ratios)
        ax.text(0.98, 0.03, f"Update / its bound   {text}", transform=ax.transAxes, ha="right", va="bottom",
                color=colour_of("BM_Update"), fontsize=9, bbox=dict(facecolor="white", edgecolor="#e1e1e1"))

    ax.legend(loc="lower left", bbox_to_anchor=(1.01, 0), frameon=False, fontsize=9)
    fig.tight_layout()
    # No date or version in the file: the same figures give the same bytes.
    fig.savefig(png, metadata={"Software": None})
    plt.close(fig)


# The counters the table gives, where a row has them.
TABLE_COUNTERS = ["ns", "bound_ns", "ratio", "store_ratio", "goal_ratio"]


# The run's table as lines of text: per row and size, min / median over the
# rounds of each counter, and the labels (the bound that won) with how many
# rounds each.
def table(run):
    entries = run.get("benchmarks", [])
    context = run.get("context", {})
    lines = []
    rounds = max((e.get("repetitions", 1) for e in entries), default=0)
    loads = [context.get(k) for k in ("load_avg", "load_avg_after")]
    lines.append(f"{rounds} rounds; load average (1, 5, 15 min) before: {loads[0]}, after: {loads[1]}")
    lines.append("row  " + "  ".join(f"{c} min / median" for c in TABLE_COUNTERS) + "  label: rounds")
    # In the suite's order: the rounds ran interleaved.
    order = {}
    for e in entries:
        if e.get("run_type") != "aggregate":
            order.setdefault(e["run_name"], (e.get("family_index", 0), e.get("per_family_instance_index", 0)))
    names = sorted(order, key=order.get)
    for name in names:
        mine = [e for e in entries if e["run_name"] == name and e.get("run_type") != "aggregate"]
        cells = []
        for c in TABLE_COUNTERS:
            values = [e[c] for e in mine if c in e]
            cells.append(f"{min(values):.3g} / {median(values):.3g}" if values else "-")
        labels = {}
        for e in mine:
            labels[e.get("label", "")] = labels.get(e.get("label", ""), 0) + 1
        said = "; ".join(f"{k}: {v}" for k, v in sorted(labels.items()) if k)
        lines.append(f"{name.replace('/manual_time', '')}  " + "  ".join(cells) + (f"  {said}" if said else ""))
    return lines


def main(argv):
    if len(argv) == 3 and argv[1] == "--table":
        with open(argv[2]) as f:
            print("\n".join(table(json.load(f))))
        return 0
    if len(argv) != 3:
        print(f"usage: {argv[0]} bench.json bench.png | {argv[0]} --table bench.json", file=sys.stderr)
        return 2
    with open(argv[1]) as f:
        entries = json.load(f).get("benchmarks", [])
    if not entries:
        print(f"{argv[1]}: no benchmark figures", file=sys.stderr)
        return 1
    name = os.path.splitext(os.path.basename(argv[1]))[0]
    repetitions = max(e.get("repetitions", 1) for e in entries)
    of = f"medians of {repetitions} rounds" if repetitions > 1 else "one run each"
    draw(entries, f"{name}: ns per item (log-log), {of}", argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
