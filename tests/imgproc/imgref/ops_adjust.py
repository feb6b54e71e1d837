"""Levels, equalisation, inversion, fills, thresholds, subtraction, gamma, brightness and
contrast, curves and hue, each from its formula. Steps marked single precision run in
np.float32; everything else in float64 or int64. Powers go through math.pow one value at a
time (the C library's), never a vectorised power."""

import copy
import math

import numpy as np

from refframe import Result, keep_unselected, trunc

F32 = np.float32


# ---- the frame of these operations -------------------------------------------------------

def colour_palette8(case):
    if case.bits != 8 or case.palette is None:
        return False
    p = case.palette[:, :3].astype(np.int64)
    return bool(np.any((p[:, 0] != p[:, 1]) | (p[:, 1] != p[:, 2])))


def converted(case, fn):
    """The operation on a 24-bit copy made through the palette, same selection; the result
    is that copy's (its header is not stated)."""
    c = copy.copy(case)
    c.src = case.palette[case.src][:, :, :3].astype(np.int64)
    c.bits, c.kind, c.palette = 24, 4, None
    c.minimum, c.maximum, c.palette_entries = 0, 255, 0
    out = fn(c)
    if out is None:
        return None
    if isinstance(out, Result):
        return out
    return Result(out, 24, header={})


def with_source(case, src):
    c = copy.copy(case)
    c.src = src
    return c


def clip(v, lo, hi):
    return np.minimum(np.maximum(v, lo), hi)


def lum(r, g, b):
    return np.minimum(trunc(0.299 * r + 0.587 * g + 0.114 * b + 0.5), 255)


def luminance_of(case):
    """Per pixel: the luminance of its colour (8 bits: of its palette entry)."""
    if case.bits == 8:
        e = case.palette[case.src].astype(np.int64)
        return lum(e[:, :, 0], e[:, :, 1], e[:, :, 2])
    return lum(case.src[:, :, 0], case.src[:, :, 1], case.src[:, :, 2])


def has_selection(case):
    return case.mask is not None


def bbox_area(case):
    if not has_selection(case):
        return float(case.width * case.height)
    ys, xs = np.nonzero(case.sel)
    return float((xs.max() - xs.min() + 1) * (ys.max() - ys.min() + 1))


def selected_count(case):
    n = int(case.sel.sum()) if has_selection(case) else 0
    return float(n if n else case.width * case.height)


def apply_planes(case, tables):
    """Selected pixels through one 256-entry table per plane (grey: one)."""
    planes = case.planes()
    out = case.src.copy()
    for c, p in enumerate(planes):
        v = tables[c][p]
        if case.colour:
            out[:, :, c] = v
        else:
            out = v
    return keep_unselected(case, out)


def range_rule(values, signed):
    """The header range a 16-bit block gets from its pixels."""
    lo, hi = int(values.min()), int(values.max())
    if not signed:
        hi = max(hi, 255)
        if hi == 255 or lo > hi:
            lo = 0
    return lo, hi


def k_of(case):
    return case.maximum - case.minimum + 1


# ---- automatic levels, equalisation, inversion ------------------------------------------

def level_table(h, t):
    lo = next((k for k in range(0, 255) if h[k] > t), 0)
    hi = next((k for k in range(255, 0, -1) if h[k] > t), 255)
    if lo == hi:
        hi += 1
    r = hi - lo
    k = np.arange(256)
    if r == 0:
        return k
    q = (k - lo).astype(F32) / F32(r) * F32(255)
    return clip(trunc(q.astype(np.float64) + 0.5), 0, 255)


def levels16(case):
    mn, mx, K = case.minimum, case.maximum, k_of(case)
    v = case.src[case.sel]
    v = v[v >= mn]
    h = np.bincount(np.minimum(v, mx) - mn, minlength=K)
    lo = next((j for j in range(0, K - 1) if h[j] > 0), K)
    hi = next((j for j in range(K - 1, 0, -1) if h[j] > 0), K)
    if lo == hi:
        hi += 1
    r = hi - lo
    c = clip(case.src, mn, mx)
    if r == 0:
        e = c
    else:
        q = (c - mn - lo).astype(F32) / F32(r) * F32(mx - mn)
        e = clip(mn + trunc(q.astype(np.float64) + 0.5), mn, mx)
    return keep_unselected(case, e)


def auto_levels(case, contrast=False):
    if colour_palette8(case):
        return converted(case, lambda c: auto_levels(c, contrast))
    if case.bits == 16:
        return levels16(case)
    n = bbox_area(case)
    t = n / math.sqrt(n)
    if case.bits == 8 or contrast:
        h = np.bincount(luminance_of(case)[case.sel], minlength=256)
        table = level_table(h, t)
        return apply_planes(case, [table] * 3)
    tables = [level_table(np.bincount(p[case.sel], minlength=256), t) for p in case.planes()]
    return apply_planes(case, tables)


def invert(case):
    if colour_palette8(case):
        pal = case.palette.copy()
        pal[:, :3] = 255 - pal[:, :3]
        return Result(case.src.copy(), 8, header={"kind": case.kind}, palette=pal)
    if case.bits == 16:
        out = keep_unselected(case, case.maximum - clip(case.src, case.minimum, case.maximum))
        lo, hi = range_rule(out, case.signed)
        return Result(out, 16, case.signed, header={"minimum": lo, "maximum": hi,
                                                   "windowCenter": case.window_center})
    table = 255 - np.arange(256)
    return apply_planes(case, [table] * 3)


def equalize_table(h, s):
    c = np.cumsum(h).astype(F32).astype(np.float64)
    return np.minimum(trunc(c / s + 0.5), 255)


def equalize16(case):
    mn, mx, K = case.minimum, case.maximum, k_of(case)
    v = case.src[case.sel]
    v = v[v >= mn]
    h = np.bincount(np.minimum(v, mx) - mn, minlength=K)
    s = selected_count(case) / K
    cum = np.cumsum(h).astype(F32).astype(np.float64)
    first = trunc(cum[clip(case.src, mn, mx) - mn] / s + 0.5)   # kept wide: 0..K
    mid = np.where(case.sel, first, case.src)
    m, M = range_rule(mid, case.signed)
    G = M - m
    t = clip(mid, m, M)
    if G == 0:
        e = t
    else:
        q = (t - m).astype(F32) / F32(G) * F32(mx - mn)
        e = mn + trunc(q.astype(np.float64) + 0.5)
    out = np.where(case.sel, clip(e, mn, mx), case.src)
    lo, hi = range_rule(out, case.signed)
    return Result(out, 16, case.signed, header={"minimum": lo, "maximum": hi})


def equalize(case, per_channel=False):
    if colour_palette8(case):
        return converted(case, lambda c: equalize(c, per_channel))
    if case.bits == 16:
        return equalize16(case)
    n = selected_count(case)
    if case.bits == 8:
        mid = apply_planes(case, [equalize_table(np.bincount(case.src[case.sel], minlength=256), n / 256)])
    elif per_channel:
        mid = apply_planes(case, [equalize_table(np.bincount(p[case.sel], minlength=256), n / 256)
                                  for p in case.planes()])
    else:
        h = sum(np.bincount(p[case.sel], minlength=256) for p in case.planes())
        mid = apply_planes(case, [equalize_table(h, 3 * n / 256)] * 3)
    return auto_levels(with_source(case, mid))


# ---- fills, thresholds, subtraction -------------------------------------------------------

def low16_signed(v):
    return ((v & 0xFFFF) ^ 0x8000) - 0x8000


def fill_rgb(case, red, green, blue):
    if case.bits <= 16:
        return fill_value(case, red & 0xFF)
    out = case.src.copy()
    for c, v in enumerate((red, green, blue)):
        out[:, :, c] = v & 0xFF
    return keep_unselected(case, out)


def fill_value(case, value):
    w = low16_signed(value)
    if case.colour:
        b = min(max(w, 0), 255)
        return fill_rgb(case, b, b, b)
    if case.bits == 8:
        v = min(max(w, 0), 255)
    elif case.kind in (1, 3):
        v = min(value & 0xFFFF, case.palette_entries - 1)
    else:
        v = min(max(w, case.minimum), case.maximum)
    return keep_unselected(case, np.full_like(case.src, v))


def window8(low, high):
    i = np.arange(256)
    if low == high:
        return np.where(i == low, 255, 0)
    q = (i - low).astype(F32) / F32(high - low) * F32(255)
    return clip(trunc(q.astype(np.float64) + 0.5), 0, 255)


def stretch8(low, high):
    q = np.arange(256).astype(F32) / F32(255) * F32(high - low) + F32(low)
    return clip(trunc(q.astype(np.float64) + 0.5), 0, 255)


def threshold16(case, low, high, mode):
    mn, mx = case.minimum, case.maximum
    v = case.src
    if mode == 0:
        e = np.where(v < low, mn, np.where(v > high, mx, v))
    elif mode == 2:
        e = np.where((v < low) | (v > high), mn, mx)
    else:
        c = np.minimum(v, mx)
        if mode == 1:
            if low == high:
                e = np.where(c == low, mx, mn)
            else:
                q = (c - low).astype(F32) / F32(high - low) * F32(mx - mn)
                e = clip(mn + trunc(q.astype(np.float64) + 0.5), mn, mx)
        elif mn == mx:
            e = c
        else:
            q = (c - mn).astype(F32) / F32(mx - mn) * F32(high - low) + F32(low)
            e = clip(trunc(q.astype(np.float64) + 0.5), mn, mx)
    return keep_unselected(case, np.where(v < mn, v, e))


def threshold_colour(case, low, high, mode, channels):
    out = case.src.copy()
    if mode in (0, 2):
        l = luminance_of(case)
        for c in channels:
            p = case.src[:, :, c]
            if mode == 0:
                out[:, :, c] = np.where(l < low, 0, np.where(l > high, 255, p))
            else:
                out[:, :, c] = np.where((l < low) | (l > high), 0, 255)
    else:
        table = window8(low, high) if mode == 1 else stretch8(low, high)
        for c in channels:
            out[:, :, c] = table[case.src[:, :, c]]
    return keep_unselected(case, out)


def threshold(case, low, high, mode):
    if mode not in (0, 1, 2, 3):
        return None
    if colour_palette8(case):
        return converted(case, lambda c: threshold(c, low, high, mode))
    if case.bits == 16:
        return threshold16(case, low, high, mode)
    if case.colour:
        return threshold_colour(case, low, high, mode, (0, 1, 2))
    v = case.src
    if mode == 0:
        e = np.where(v < low, 0, np.where(v > high, 255, v))
    elif mode == 2:
        e = np.where((v < low) | (v > high), 0, 255)
    else:
        e = (window8(low, high) if mode == 1 else stretch8(low, high))[v]
    return keep_unselected(case, e)


def threshold_channel(channel):
    def op(case, low, high, mode):
        if mode not in (0, 1, 2, 3):
            return None
        if colour_palette8(case):
            return converted(case, lambda c: op(c, low, high, mode))
        if not case.colour:
            return None
        return threshold_colour(case, low, high, mode, (channel,))
    return op


def subtract(case, dx, dy, invert, mask):
    """mask: "fliplr" (the source mirrored) or "self"."""
    if case.colour or colour_palette8(case) or (case.bits == 16 and case.kind in (1, 3)):
        return case.src.copy()
    m = np.fliplr(case.src) if mask == "fliplr" else case.src
    h, w = case.src.shape
    ys, xs = np.mgrid[0:h, 0:w]
    px, py = xs - dx, ys - dy
    paired = (px >= 0) & (px < w) & (py >= 0) & (py < h)
    partner = m[np.clip(py, 0, h - 1), np.clip(px, 0, w - 1)]
    d = case.src - partner
    e = int(np.abs(d[paired]).max()) if paired.any() else 0
    if invert:
        d = -d
    if case.bits == 8:
        scale = 101.4 / e if e > 0 else 1.0
        return np.where(paired, clip(trunc(d * scale + 127), 0, 255), 127)
    K = k_of(case)
    mid = case.minimum + K // 2
    scale = (mid - K / 10.0) / e if e > 0 else 1.0
    return np.where(paired, clip(trunc(d * scale + mid), case.minimum, case.maximum), mid)


# ---- gamma, brightness and contrast, curves, hue ------------------------------------------

def clamp_gamma(g):
    return min(max(g, 0.2), 5.0)


def gamma_table8(g):
    inv = 1.0 / clamp_gamma(g)
    return np.array([min(math.trunc(math.pow(i / 255.0, inv) * 255.0 + 0.5), 255) for i in range(256)])


def gamma(case, gamma):
    if case.bits != 16 and (case.colour or colour_palette8(case)):
        return gamma_rgb(case, gamma, gamma, gamma)
    if case.bits == 8:
        return apply_planes(case, [gamma_table8(gamma)])
    mn, mx = case.minimum, case.maximum
    top = float(mx - mn)
    if top == 0:
        return keep_unselected(case, np.full_like(case.src, mn))
    inv = 1.0 / clamp_gamma(gamma)
    index = clip(case.src, mn, mx) - mn
    used = np.unique(index)
    table = np.zeros(mx - mn + 1, dtype=np.int64)
    table[used] = [math.trunc(math.pow(i / top, inv) * top + mn) for i in used.tolist()]
    return keep_unselected(case, clip(table[index], mn, mx))


def gamma_rgb(case, red, green, blue):
    if colour_palette8(case):
        return converted(case, lambda c: gamma_rgb(c, red, green, blue))
    if not case.colour:
        return gamma(case, red)
    return apply_planes(case, [gamma_table8(g) for g in (red, green, blue)])


def contrast_range(E, lo, hi, c, tmin, tmax):
    R = hi - lo
    nlo = nhi = lo
    if R == 0:
        E = np.full_like(E, float(lo))
    else:
        d = 0.5 - R * abs(c) / 200
        nlo, nhi = math.trunc(lo - d), math.trunc(hi + d)
        E = clip(np.trunc((E - lo) * (nhi - nlo) / R + nlo + 0.5), tmin, tmax)
    if c > 0:
        e = c / 100 * R + 0.5
        L2, H2 = math.trunc(lo - e), math.trunc(hi + e)
        if nhi == nlo:
            E = np.full_like(E, float(min(max(nlo, tmin), tmax)))
        else:
            E = clip(np.trunc((E - nlo) * (H2 - L2) / (nhi - nlo) + L2 + 0.5), tmin, tmax)
    return E


def contrast8(E, c):
    # 1.275 and 2.55 as the fractions 255 / 200 and 255 / 100.
    d = 255 * abs(c) / 200 + 0.5
    lo1, hi1 = math.trunc(d), math.trunc(255 - d)
    E = clip(np.trunc((255 - E) * (lo1 - hi1) / 255 + hi1 + 0.5), 0, 255)
    if c > 0:
        w = 0.5 - 255 * c / 100
        L2, H2 = math.trunc(w), math.trunc(255 - w)
        with np.errstate(divide="ignore", invalid="ignore"):
            E = np.nan_to_num(clip(np.trunc((E - hi1) * (L2 - H2) / (lo1 - hi1) + H2 + 0.5), 0, 255), nan=0.0)
    return E


def brightness_contrast(case, brightness, contrast):
    b = -brightness if case.monochrome1 else brightness
    c = contrast
    if case.bits == 16:
        mn, mx, K = case.minimum, case.maximum, k_of(case)
        shift = b / 100 * K
        E = clip(np.trunc((mn + np.arange(K)) + shift), mn, mx)
        if c != 0:
            E = contrast_range(E, mn, mx, c, mn, mx)
        v = case.src
        out = np.where(v < mn, v, E.astype(np.int64)[clip(v, mn, mx) - mn])
        return keep_unselected(case, out)
    shift = b / 100 * 255
    E = clip(np.trunc(np.arange(256) + shift), 0, 255)
    if c != 0 and case.colour:
        new = [E[p[case.sel]] for p in case.planes()]
        allv = np.concatenate(new)
        lo = float(allv.min()) if allv.size else 255.0
        hi = float(allv.max()) if allv.size else 0.0
        E = contrast_range(E, lo, hi, c, 0, 255)
    elif c != 0:
        E = contrast8(E, c)
    return apply_planes(case, [E.astype(np.int64)] * 3)


def curve_of(n, mult):
    """The test curve: ((i * mult) mod n) / (n - 1), every entry within 0..1."""
    i = np.arange(n)
    return ((i * mult) % n) / float(n - 1)


def curve_table8(curve):
    return np.minimum(trunc(curve * 255.0), 255)


def curves(case, mult):
    if case.bits != 16 and (case.colour or colour_palette8(case)):
        return curves_rgb(case, [mult] * 3)
    if case.bits == 8:
        return apply_planes(case, [curve_table8(curve_of(256, mult))])
    mn, mx = case.minimum, case.maximum
    curve = curve_of(k_of(case), mult)
    e = clip(trunc((mx - mn) * curve[clip(case.src, mn, mx) - mn] + mn), mn, mx)
    return keep_unselected(case, e)


def curves_rgb(case, mults):
    if colour_palette8(case):
        return converted(case, lambda c: curves_rgb(c, mults))
    if case.bits == 16:
        return None   # 256-entry curves do not cover a 16-bit range
    if not case.colour:
        return curves(case, mults[0])
    return apply_planes(case, [curve_table8(curve_of(256, m)) for m in mults])


def to_byte(x):
    t = np.trunc(x)
    return np.where(t <= 0, 0, np.where(t >= 255, 255, t)).astype(np.int64)


def hsv(case, hue, saturation, value):
    if colour_palette8(case):
        return converted(case, lambda c: hsv(c, hue, saturation, value))
    if case.bits == 16:
        return case.src.copy()
    if case.bits == 8:
        x = np.arange(256) / 255.0
        return apply_planes(case, [trunc(clip(x + x * value / 100.0, 0.0, 1.0) * 255.0)])
    r, g, b = (case.src[:, :, c].astype(np.float64) for c in range(3))
    mx = np.maximum(np.maximum(r, g), b)
    mn = np.minimum(np.minimum(r, g), b)
    val = mx / 255.0
    with np.errstate(divide="ignore", invalid="ignore"):
        sat = np.where(mx == 0, 0.0, (mx - mn) / mx)
        d = mx - mn
        h = np.where(r == mx, (g - b) * 60.0 / d, np.where(g == mx, (b - r) * 60.0 / d + 120.0,
                                                           (r - g) * 60.0 / d + 240.0))
    h = np.where(sat == 0, 0.0, h)
    h = np.where(h < 0, h + 360.0, h)
    h = h + hue
    h = np.where(h < 0, h + 360.0, h)
    h = np.where(h >= 360, h - 360.0, h)
    sat = clip(sat + sat * saturation / 100.0, 0.0, 1.0)
    val = clip(val + val * value / 100.0, 0.0, 1.0)
    sector = np.floor(h / 60.0)
    f = h / 60.0 - sector
    p = to_byte((1.0 - sat) * val * 255.0)
    q = to_byte((1.0 - f * sat) * val * 255.0)
    t = to_byte((1.0 - (1.0 - f) * sat) * val * 255.0)
    V = to_byte(val * 255.0)
    s = np.clip(sector, -1, 6).astype(np.int64)
    choices = {0: (V, t, p), 1: (q, V, p), 2: (p, V, t), 3: (p, q, V), 4: (t, p, V)}
    out = case.src.copy()
    for c in range(3):
        ch = np.select([s == k for k in choices], [choices[k][c] for k in choices], default=(V, p, q)[c])
        out[:, :, c] = np.where(sat == 0, trunc(val * 255.0), ch)
    return keep_unselected(case, out)


OPS = {
    "AutoLevels": lambda case: auto_levels(case, False),
    "AutoContrast": lambda case: auto_levels(case, True),
    "Invert": invert,
    "Equalize": lambda case: equalize(case, False),
    "EqualizePerChannel": lambda case: equalize(case, True),
    "FillSelectionRGB": fill_rgb,
    "FillSelectionValue": fill_value,
    "Threshold": threshold,
    "ThresholdRed": threshold_channel(0),
    "ThresholdGreen": threshold_channel(1),
    "ThresholdBlue": threshold_channel(2),
    "Subtract": subtract,
    "GammaCorrection": gamma,
    "GammaCorrectionRGB": gamma_rgb,
    "BrightnessContrast": brightness_contrast,
    "Curves": curves,
    "CurvesRGB": curves_rgb,
    "HueSaturationValue": hsv,
}
