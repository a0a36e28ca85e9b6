#!/usr/bin/python3
# stats_reference.py - the reference values the statistics' unit tests
# compare with, computed by SciPy rather than by the arena's own code.
# The table is committed; the tests do not need SciPy.
#
# usage (Debian's python3 with python3-scipy):
#   /usr/bin/python3 tests/arena/stats_reference.py > tests/arena/stats_reference.inc
import math

from scipy import special, stats

out = []
out.append("// stats_reference.inc - made by tests/arena/stats_reference.py (SciPy %s); do not edit." %
           __import__("scipy").__version__)
out.append("// usage: /usr/bin/python3 tests/arena/stats_reference.py > tests/arena/stats_reference.inc")


def num(v):
    if math.isinf(v):
        return "INFINITY" if v > 0 else "-INFINITY"
    return repr(float(v))


# The normal quantile.
out.append("static const RefQuantile ref_normal_quantiles[] = {")
for p in [1e-12, 1e-6, 0.001, 0.0125, 0.025, 0.1, 0.3, 0.5, 0.8, 0.975, 0.999, 1 - 1e-9]:
    out.append("    {%s, %s}," % (num(p), num(stats.norm.ppf(p))))
out.append("};")

# The regularized lower incomplete gamma function P(a, x).
out.append("static const RefGamma ref_gamma_p[] = {")
for a, x in [(0.5, 0.1), (1, 1), (2.5, 1.0), (3, 7.5), (10, 9), (50, 60), (1000, 990), (1e4, 1.02e4)]:
    out.append("    {%s, %s, %s}," % (num(a), num(x), num(special.gammainc(a, x))))
out.append("};")

# Garwood's exact Poisson interval of a count over an exposure, at 95 %.
out.append("static const RefPoisson ref_poisson[] = {")
for k, exposure in [(0, 1), (0, 40), (1, 1), (2, 3.5), (5, 1), (10, 10), (50, 2), (1000, 100), (12345, 80)]:
    low = stats.chi2.ppf(0.025, 2 * k) / 2 if k > 0 else 0.0
    high = stats.chi2.ppf(0.975, 2 * k + 2) / 2
    out.append("    {%s, %s, %s, %s}," % (num(k), num(exposure), num(low / exposure), num(high / exposure)))
out.append("};")

# Elo differences and shares of points: the logistic curve.
out.append("static const RefElo ref_elo[] = {")
for s in [0.01, 0.1, 0.25, 0.5, 0.64, 0.75, 0.9, 0.999]:
    out.append("    {%s, %s}," % (num(s), num(400 * special.logit(s) / math.log(10))))
out.append("};")

# Pentanomial counts: the share per game from the pair scores, its
# interval from their variance (z of 97.5 %), the Elo difference of each
# end, and the LOS.
out.append("static const RefPentanomial ref_pentanomial[] = {")
z = stats.norm.ppf(0.975)
for counts in [(3, 10, 40, 12, 5), (0, 0, 7, 0, 0), (1, 4, 10, 20, 15), (20, 5, 1, 0, 0), (0, 0, 0, 2, 98),
               (10, 0, 0, 0, 10), (2, 2, 2, 2, 2)]:
    values = [k / 4 for k in range(5) for _ in range(counts[k])]
    n = len(values)
    mean = sum(values) / n
    sd = stats.tstd(values) * math.sqrt((n - 1) / n)  # the variance over n
    se = sd / math.sqrt(n)
    low, high = max(0.0, mean - z * se), min(1.0, mean + z * se)
    if se > 0:
        los = stats.norm.cdf((mean - 0.5) / se)
    else:
        los = 1.0 if mean > 0.5 else 0.0 if mean < 0.5 else 0.5

    def elo(s):
        return -math.inf if s <= 0 else math.inf if s >= 1 else 400 * special.logit(s) / math.log(10)

    out.append("    {{%s}, %s, %s, %s, %s, %s, %s}," % (", ".join(str(c) for c in counts), num(mean), num(low),
                                                       num(high), num(elo(low)), num(elo(high)), num(los)))
out.append("};")

# Holm's adjustment by its definition: p_(i) times the hypotheses left,
# never below an earlier one's.
out.append("static const RefHolm ref_holm[] = {")
for ps in [[0.01, 0.04, 0.03, 0.005], [0.2, 0.001, 0.5, 0.02, 0.04], [0.3, 0.3, 0.01]]:
    m = len(ps)
    order = sorted(range(m), key=lambda i: (ps[i], i))
    adj = [0.0] * m
    for rank, i in enumerate(order):
        adj[i] = max(min(1.0, (m - r) * ps[order[r]]) for r in range(rank + 1))
    pad = ps + [0.0] * (5 - m)
    apad = adj + [0.0] * (5 - m)
    out.append("    {%d, {%s}, {%s}}," % (m, ", ".join(num(p) for p in pad), ", ".join(num(a) for a in apad)))
out.append("};")

print("\n".join(out))
