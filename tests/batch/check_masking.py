#!/usr/bin/env python3
"""Checks a masked file against its source: argv[1] source, argv[2] output, then rectangle
sets "first:x1,y1,x2,y2;..." (first is the number of the first applicable rectangle, unused
here) as argv[3] with the rectangles to apply in order. The expected pixels are made from the
source's pixels as pydicom reads them: per frame, each rectangle with negative corners made
0, corners ordered, cut at the last column and row, filled with the pixel at its top-left
corner read at that moment; the alpha sample of a four-sample pixel (the first of ARGB, else
the fourth) is never filled. Prints OK or the first difference."""
import sys

import numpy as np
import pydicom

source = pydicom.dcmread(sys.argv[1])
output = pydicom.dcmread(sys.argv[2])
rects = [tuple(int(v) for v in r.split(',')) for r in sys.argv[3].split(';') if r]
a = source.pixel_array
b = output.pixel_array
frames = int(getattr(source, 'NumberOfFrames', 1) or 1)
if frames == 1:
    a = a[np.newaxis]
    b = b[np.newaxis]
if a.ndim == 3:
    a = a[..., np.newaxis]
    b = b[..., np.newaxis]
expected = a.copy()
rows, cols = a.shape[1], a.shape[2]
if a.shape[3] == 4:
    colour = [1, 2, 3] if source.PhotometricInterpretation == 'ARGB' else [0, 1, 2]
else:
    colour = list(range(a.shape[3]))
for f in range(frames):
    for x1, y1, x2, y2 in rects:
        x1, y1, x2, y2 = (max(v, 0) for v in (x1, y1, x2, y2))
        left, right = min(x1, x2), min(max(x1, x2), cols - 1)
        top, bottom = min(y1, y2), min(max(y1, y2), rows - 1)
        if left > right or top > bottom:
            continue
        for s in colour:
            expected[f, top:bottom + 1, left:right + 1, s] = expected[f, top, left, s]
if b.shape != expected.shape:
    print('shape', b.shape, 'expected', expected.shape)
elif not np.array_equal(b, expected):
    where = np.argwhere(b != expected)[0]
    print('first difference at frame, row, column, sample', tuple(where), 'got', b[tuple(where)],
          'expected', expected[tuple(where)], 'source', a[tuple(where)])
else:
    print('OK')
