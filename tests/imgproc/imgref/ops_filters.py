"""Smoothing, sharpening and Gaussian blur, each from its formula over clipped windows."""

import math

import numpy as np

from refframe import from_planes, keep_unselected, limit, per_plane, shifted, trunc, window_sum


def box_blur(case, radius):
    if radius < 0:
        return case.src.copy()

    def plane(p):
        s, n = window_sum(p, radius)
        return trunc(limit(case, s / n + 0.5))
    return per_plane(case, plane)


def local_averaging(case, radius, threshold):
    if radius < 0:
        return case.src.copy()
    qs, ps = [], []
    for p in case.planes():
        s, n = window_sum(p, radius)
        others = n - 1
        # A window of the pixel alone has no neighbours to average: the pixel stays.
        mean = (s - p) / np.maximum(others, 1) + 0.5
        qs.append(np.where(others > 0, trunc(limit(case, mean)), p))
        ps.append(p)
    near = np.ones(case.sel.shape, dtype=bool)
    for q, p in zip(qs, ps):
        near &= np.abs(q - p) < threshold
    planes = [np.where(near, q, p) for q, p in zip(qs, ps)]
    return keep_unselected(case, from_planes(case, planes))


def sharpen_more(case):
    def plane(p):
        s, n = window_sum(p, 1)
        return trunc(limit(case, (p * n - (s - p)).astype(np.float64) + 0.5))
    return per_plane(case, plane)


def unsharp_mask(case, radius, amount, threshold):
    if radius < 0:
        return case.src.copy()
    g = amount / 100.0

    def plane(p):
        s, n = window_sum(p, radius)
        q = trunc(limit(case, p * (1.0 + g) - (s / n) * g))
        return np.where(np.abs(q - p) > threshold, q, p)
    return per_plane(case, plane)


def gaussian_limit(case, v):
    if case.bits == 8:
        return np.minimum(np.maximum(v, 0), 255)
    if case.bits == 16:
        return limit(case, v)
    return np.minimum(v, 255)


def gaussian_blur(case, sigma):
    if not (math.isfinite(sigma) and sigma > 0):
        return case.src.copy()
    # Taps farther than the image is long never fall inside it.
    longest = max(case.width, case.height)
    d = longest if 2.0 * sigma > longest else int(2.0 * sigma)
    w = {k: math.pow(2.718, -(k * k) / (2.0 * sigma * sigma)) / (math.sqrt(6.28318) * sigma)
         for k in range(-d, d + 1)}

    def one_pass(plane, vertical):
        a = np.zeros(plane.shape, dtype=np.float64)
        u = np.zeros(plane.shape, dtype=np.float64)
        for k in range(-d, d + 1):
            v, ok = shifted(plane, k, 0) if vertical else shifted(plane, 0, k)
            a = a + np.where(ok, w[k] * v, 0.0)
            u = u + np.where(ok, w[k], 0.0)
        out = trunc(gaussian_limit(case, a / np.where(u > 0, u, 1.0) + 0.5))
        return np.where(u > 0, out, plane)

    sel = case.sel
    rows = [np.where(sel, one_pass(p, False), p) for p in case.planes()]
    cols = [np.where(sel, one_pass(r, True), r) for r in rows]
    return from_planes(case, cols)


OPS = {
    "BoxBlur": box_blur,
    "LocalAveraging": local_averaging,
    "SharpenMore": sharpen_more,
    "UnsharpMask": unsharp_mask,
    "GaussianBlur": gaussian_blur,
}
