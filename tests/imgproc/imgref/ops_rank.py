"""Rank filters, edge operators and convolution mask sets, each from its formula.

Rank filters sort every clipped window; the edge operators spell out their masks; the mask
sets weigh every cell of the grid one by one. None of this follows how the engine counts."""

import math

import numpy as np

from refframe import from_planes, keep_unselected, limit, per_plane, shifted, trunc, window_sum

INT32_MIN = -2147483648


# ---- rank filters -------------------------------------------------------------------------

def window_layers(plane, r, fill):
    """Each pixel's clipped window as layers along axis 0; cells outside the image hold fill."""
    return np.stack([np.where(ok, v, fill) for v, ok in
                     (shifted(plane, dy, dx) for dy in range(-r, r + 1) for dx in range(-r, r + 1))])


def rank_values(case, plane):
    # 16-bit values count as limited to the block's range.
    return limit(case, plane) if case.bits == 16 else plane


def pick(case, plane, radius, which):
    values = rank_values(case, plane)
    big = np.iinfo(np.int64).max
    if which == "min":
        return window_layers(values, radius, big).min(axis=0)
    if which == "max":
        return window_layers(values, radius, -big).max(axis=0)
    # The smallest value whose count of values at or below it reaches n // 2, from the
    # window sorted ascending (cells outside the image sorted to the end).
    s = np.sort(window_layers(values, radius, big), axis=0)
    n = (s != big).sum(axis=0)
    k = np.maximum(n // 2, 1) - 1
    return np.take_along_axis(s, k[None], axis=0)[0]


def rank_op(which):
    def op(case, radius):
        if radius < 0:
            return case.src.copy()
        return per_plane(case, lambda p: pick(case, p, radius, which))
    return op


def dust_and_scratches(case, radius, threshold):
    if radius < 0:
        return case.src.copy()
    planes = case.planes()
    medians = [pick(case, p, radius, "median") for p in planes]
    differs = np.zeros(case.sel.shape, dtype=bool)
    for m, p in zip(medians, planes):
        differs |= np.abs(m - rank_values(case, p)) > threshold
    out = [np.where(differs, m, p) for m, p in zip(medians, planes)]
    return keep_unselected(case, from_planes(case, out))


# ---- edges --------------------------------------------------------------------------------

def laplacian(enhance):
    def op(case):
        def plane(c):
            s, n = window_sum(c, 1)
            k = n - 1 if enhance else n
            return trunc(limit(case, (s - k * c).astype(np.float64) + 0.5))
        return per_plane(case, plane)
    return op


def neighbours(p):
    """The eight neighbours of every pixel, named as the operators name them."""
    n = {}
    for name, dy, dx in (("TL", -1, -1), ("T", -1, 0), ("TR", -1, 1), ("L", 0, -1), ("R", 0, 1),
                         ("BL", 1, -1), ("B", 1, 0), ("BR", 1, 1)):
        n[name] = shifted(p, dy, dx)[0]
    return n


def inner(case, computed, p):
    """The computed values inside, the source on the rectangle's border rows and columns."""
    h, w = p.shape
    out = p.copy()
    if h >= 3 and w >= 3:
        out[1:-1, 1:-1] = computed[1:-1, 1:-1]
    return out


KIRSCH = (
    (("TL", "T", "TR"), ("BL", "B", "BR")),   # north
    (("T", "TR", "R"), ("L", "BL", "B")),     # north-east
    (("TR", "R", "BR"), ("TL", "L", "BL")),   # east
    (("R", "BR", "B"), ("TL", "T", "L")),     # south-east
    (("BL", "B", "BR"), ("TL", "T", "TR")),   # south
    (("L", "BL", "B"), ("T", "TR", "R")),     # south-west
    (("TL", "L", "BL"), ("TR", "R", "BR")),   # west
    (("TL", "T", "L"), ("R", "BR", "B")),     # north-west
)


def kirsch(enhance):
    def op(case):
        def plane(p):
            n = neighbours(p)
            k = None
            for plus, minus in KIRSCH:
                d = sum(n[c] for c in plus) - sum(n[c] for c in minus)
                k = d if k is None else np.maximum(k, d)
            v = limit(case, trunc(0.5 * k + 0.5 * p)) if enhance else limit(case, k)
            return inner(case, v, p)
        return per_plane(case, plane)
    return op


def magnitude(case, p, w):
    n = neighbours(p)
    gy = w * (n["T"] - n["B"]) + n["TL"] + n["TR"] - n["BL"] - n["BR"]
    gx = w * (n["L"] - n["R"]) + n["TL"] + n["BL"] - n["TR"] - n["BR"]
    m = np.sqrt(gx.astype(np.float64) ** 2 + gy.astype(np.float64) ** 2)
    if case.bits != 16:
        # Table entries for gradients of at most 255: lowered to the maximum, then raised
        # to the minimum.
        small = (np.abs(gx) <= 255) & (np.abs(gy) <= 255)
        tab = np.maximum(np.minimum(m, case.maximum), case.minimum)
        m = np.where(small, tab, m)
    return m


def gradient(w, kind, amount=None):
    def op(case, **args):
        a = args.get("amount", 0) / 100.0

        def plane(p):
            m = magnitude(case, p, w)
            if kind == "detect":
                v = m
            elif kind == "enhance":
                v = 0.5 * m + 0.5 * p
            else:
                v = a * m + (1.0 - a) * p
            return inner(case, trunc(limit(case, v)), p)
        return per_plane(case, plane)
    return op


# ---- convolution mask sets ----------------------------------------------------------------

def to_int32_or_min(v):
    """Toward zero; not a number, or outside the int32 range, gives the int32 minimum."""
    v = np.asarray(v, dtype=np.float64)
    ok = np.isfinite(v) & (v > -2147483649.0) & (v < 2147483648.0)
    return np.where(ok, np.trunc(np.where(ok, v, 0.0)), INT32_MIN).astype(np.int64)


def mask_result(plane, half, grid, divisor, offset):
    """One mask's result at every pixel: weighted sum over the clipped window, divided by
    the divisor scaled to the weight kept, truncated, plus the offset."""
    cells = range(2, 4) if half == 0 else range(3 - half, 4 + half)
    a = np.zeros(plane.shape, dtype=np.int64)
    u = np.zeros(plane.shape, dtype=np.int64)
    total = 0
    for r in cells:
        for c in cells:
            wt = int(grid[r * 7 + c])
            total += wt
            # Grid row r is the vertical offset, column c the horizontal one.
            v, ok = shifted(plane, r - 3, c - 3)
            a += np.where(ok, wt * v, 0)
            u += np.where(ok, wt, 0)
    af = a.astype(np.float64)
    if total != 0:
        uf = u.astype(np.float64) * (float(divisor) / float(total))
        with np.errstate(divide="ignore", invalid="ignore"):
            af = np.where(uf > 0, af / np.where(uf > 0, uf, 1.0) + 0.5, af)
    return to_int32_or_min(np.trunc(af) + float(offset))


def combine(mode, values):
    n = len(values)
    f = [v.astype(np.float64) for v in values]
    with np.errstate(divide="ignore", invalid="ignore", over="ignore"):
        if mode == 1:
            s = np.zeros_like(f[0])
            for v in f:
                s = s + v
            return s / n
        if mode == 2:
            p = np.ones_like(f[0])
            for v in f:
                p = p * v
            # The C library's pow element by element: numpy's own vector pow may differ
            # from it in the last place.
            return np.frompyfunc(lambda x: math.pow(x, 1.0 / n) if x >= 0 else math.nan, 1, 1)(p).astype(np.float64)
        if mode == 3:
            s = np.zeros_like(f[0])
            for v in f:
                s = s + 1.0 / v
            return n / s
        if mode == 4:
            return np.min(np.stack(f), axis=0)
        if mode == 5:
            return np.sort(np.stack(f), axis=0)[n // 2]
        if mode == 6:
            return np.max(np.stack(f), axis=0)
        if mode == 7:
            s = np.zeros_like(f[0])
            for v in f:
                s = s + v * v
            return np.sqrt(s)
    return np.zeros_like(f[0])


def threshold_value(case, tmode, percent):
    if tmode == 0:
        return 0
    return int(to_int32_or_min(math.trunc((case.maximum - case.minimum) * (percent / 100.0) + 0.5)))


def passes(tmode, t, v, s):
    if t == 0:
        return np.ones(v.shape, dtype=bool)
    if tmode == 1:
        return v - s > t
    if tmode == 2:
        return v - s < t
    return np.zeros(v.shape, dtype=bool)


def apply_masks(case, half, mode, weights, divisors, offsets, thresholdMode, thresholdPercent):
    count = len(divisors)
    if half < 0 or half > 3 or (count == 0 and mode != 0):
        return None
    if count == 0:
        return case.src.copy()
    t = threshold_value(case, thresholdMode, thresholdPercent)
    grids = [weights[m * 49:(m + 1) * 49] for m in range(count)]
    planes = case.planes()
    out = []
    for p in planes:
        if mode == 0:
            scratch = p
            for m in range(count):
                v = limit(case, mask_result(scratch, half, grids[m], divisors[m], offsets[m]))
                # The value as the pixel stores it.
                v = v.astype(case.dtype()).astype(np.int64)
                scratch = np.where(case.sel & passes(thresholdMode, t, v, scratch), v, scratch)
            out.append(scratch)
        else:
            results = [mask_result(p, half, grids[m], divisors[m], offsets[m]) for m in range(count)]
            v = limit(case, to_int32_or_min(combine(mode, results)))
            out.append(np.where(passes(thresholdMode, t, v, p), v, p))
    return keep_unselected(case, from_planes(case, out))


OPS = {
    "MinMask": rank_op("min"),
    "MedianMask": rank_op("median"),
    "MaxMask": rank_op("max"),
    "DustAndScratches": dust_and_scratches,
    "LaplacianEdgeDetection": laplacian(False),
    "LaplacianEdgeEnhancement": laplacian(True),
    "KirschEdgeDetection": kirsch(False),
    "KirschEdgeEnhancement": kirsch(True),
    "SobelEdgeDetection": gradient(2, "detect"),
    "SobelEdgeEnhancement": gradient(2, "enhance"),
    "PrewittEdgeDetection": gradient(1, "detect"),
    "PrewittEdgeEnhancement": gradient(1, "enhance"),
    "EdgeEnhancement": gradient(1, "mix"),
    "ApplyMasks": apply_masks,
}
