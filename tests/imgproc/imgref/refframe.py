"""The frame every reference operation shares: the case as the C++ test wrote it, the
selection rule, limits and truncation, clipped windows, and the assembly of a result that
keeps unselected pixels and the fourth byte of 32-bit pixels.

Everything is computed in int64 or float64 with numpy; nothing here knows how the engine
computes, only what the formulas say."""

import json
import os

import numpy as np


class Case:
    """One (source, selection, operation, arguments) case."""

    def __init__(self, folder, meta):
        self.meta = meta
        self.id = meta["id"]
        self.label = meta["label"]
        self.op = meta["op"]
        self.args = meta["args"]
        self.width = int(meta["width"])
        self.height = int(meta["height"])
        self.bits = int(meta["bits"])
        self.signed = bool(meta["signed"])
        self.monochrome1 = int(meta["monochrome1"])
        self.kind = int(meta["kind"])
        self.minimum = int(meta["minimum"])
        self.maximum = int(meta["maximum"])
        self.window_center = int(meta["windowCenter"])
        self.window_width = int(meta["windowWidth"])
        self.palette_entries = int(meta["paletteEntries"])
        self.palette_index = int(meta["paletteIndex"])
        # (h, w) for 8 and 16 bits, (h, w, 3 or 4) for 24 and 32; int64 for arithmetic.
        self.raw = np.load(os.path.join(folder, meta["source"]))
        self.src = self.raw.astype(np.int64)
        self.palette = np.load(os.path.join(folder, meta["palette"])) if meta.get("palette") else None
        self.mask = np.load(os.path.join(folder, meta["mask"])) if meta.get("mask") else None
        # The selection rule: edge (128) and inside (255) bytes, every pixel without a selection.
        if self.mask is None:
            self.sel = np.ones((self.height, self.width), dtype=bool)
        else:
            self.sel = (self.mask == 255) | (self.mask == 128)
        # The working rectangle, inclusive: the whole image.
        self.rect = (0, 0, self.width - 1, self.height - 1)

    @property
    def colour(self):
        return self.bits in (24, 32)

    def planes(self):
        """The arrays an operation computes: the grey values, or red, green and blue."""
        if self.colour:
            return [self.src[:, :, c] for c in range(3)]
        return [self.src]

    def dtype(self):
        if self.bits == 16:
            return np.dtype("<i2") if self.signed else np.dtype("<u2")
        return np.dtype("u1")


def limit(case, v):
    """Raised to the block minimum, then lowered to its maximum."""
    return np.minimum(np.maximum(v, case.minimum), case.maximum)


def trunc(v):
    """Truncation toward zero, as an integer array."""
    return np.trunc(v).astype(np.int64)


def from_planes(case, planes):
    """A whole image from computed planes; a 32-bit image keeps its fourth byte."""
    if not case.colour:
        return np.asarray(planes[0], dtype=np.int64)
    out = case.src.copy()
    for c in range(3):
        out[:, :, c] = planes[c]
    return out


def keep_unselected(case, image):
    """Unselected pixels take the source's whole pixel."""
    sel = case.sel[:, :, None] if case.colour else case.sel
    return np.where(sel, image, case.src)


def per_plane(case, fn):
    """fn(plane) -> final values of one plane, for every plane; the frame's assembly."""
    return keep_unselected(case, from_planes(case, [fn(p) for p in case.planes()]))


def shifted(plane, dy, dx):
    """(values, valid): values[y, x] = plane[y + dy, x + dx] where that lies in the image
    (the working rectangle), 0 elsewhere."""
    h, w = plane.shape
    values = np.zeros_like(plane)
    valid = np.zeros(plane.shape, dtype=bool)
    ys, ye = max(0, -dy), min(h, h - dy)
    xs, xe = max(0, -dx), min(w, w - dx)
    if ys < ye and xs < xe:
        values[ys:ye, xs:xe] = plane[ys + dy:ye + dy, xs + dx:xe + dx]
        valid[ys:ye, xs:xe] = True
    return values, valid


def window_offsets(r):
    """The offsets of the (2r + 1) x (2r + 1) window, row by row."""
    return [(dy, dx) for dy in range(-r, r + 1) for dx in range(-r, r + 1)]


def window_bounds(size, r):
    """Per position, the first and last index of its window of radius r, clipped."""
    at = np.arange(size)
    return np.maximum(at - r, 0), np.minimum(at + r, size - 1)


def window_sum(plane, r):
    """(S, n): the sum and the pixel count of each pixel's clipped square window, from
    the image's integral (exact in int64 for any radius)."""
    h, w = plane.shape
    integral = np.zeros((h + 1, w + 1), dtype=np.int64)
    integral[1:, 1:] = plane.astype(np.int64).cumsum(0).cumsum(1)
    y0, y1 = window_bounds(h, r)
    x0, x1 = window_bounds(w, r)
    Y0, X0 = np.meshgrid(y0, x0, indexing="ij")
    Y1, X1 = np.meshgrid(y1 + 1, x1 + 1, indexing="ij")
    s = integral[Y1, X1] - integral[Y0, X1] - integral[Y1, X0] + integral[Y0, X0]
    n = (Y1 - Y0) * (X1 - X0)
    return s, n


class Result:
    """An operation's result that departs from the source's format or header: pixels in
    the result's layout, the header fields that the result must hold, and its palette
    ((n, 4) bytes) when it must be checked."""

    def __init__(self, pixels, bits, signed=False, header=None, palette=None):
        self.pixels = pixels
        self.bits = bits
        self.signed = signed
        self.header = header or {}
        self.palette = palette


def dtype_of(bits, signed):
    if bits == 16:
        return np.dtype("<i2") if signed else np.dtype("<u2")
    return np.dtype("u1")


def write_result(folder, case, result):
    """The expected pixels as raw little-endian bytes (id.out) and their description
    (id.out.json); {"none": true} for an operation that gives no image."""
    meta = {}
    if result is None:
        meta["none"] = True
    else:
        if isinstance(result, Result):
            pixels, bits, signed = np.asarray(result.pixels), result.bits, result.signed
            meta["header"] = result.header
            if result.palette is not None:
                meta["palette"] = case.id + ".out.pal"
                np.ascontiguousarray(result.palette, dtype=np.uint8).tofile(os.path.join(folder, meta["palette"]))
        else:
            pixels, bits, signed = np.asarray(result), case.bits, case.signed
        dt = dtype_of(bits, signed)
        info = np.iinfo(dt)
        if pixels.size and (pixels.min() < info.min or pixels.max() > info.max):
            raise ValueError("%s: reference value out of the pixel type's range (%d..%d)"
                             % (case.label, pixels.min(), pixels.max()))
        channels = bits // 8 if bits in (24, 32) else 1
        want = (pixels.shape[0], pixels.shape[1]) + ((channels,) if channels > 1 else ())
        if pixels.ndim != len(want) or pixels.shape != want:
            raise ValueError("%s: reference shape %s for %d bits" % (case.label, pixels.shape, bits))
        meta["width"] = int(pixels.shape[1])
        meta["height"] = int(pixels.shape[0])
        meta["bits"] = bits
        np.ascontiguousarray(pixels.astype(dt)).tofile(os.path.join(folder, case.id + ".out"))
    with open(os.path.join(folder, case.id + ".out.json"), "w") as f:
        json.dump(meta, f)
