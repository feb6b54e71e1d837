#!/usr/bin/python3
"""Checks a staged CD after the CD-R anonymizer against the tree before it. argv: original
staged folder, anonymized folder, rectangle 1 as "x1,y1,x2,y2" (or "-"). Every DICOM file
holds each selected element, wherever it occurs, as blanks or zeros; in single-frame files
rectangle 1 (corners inclusive) holds the value its top-left pixel had and every other pixel
is as before; multi-frame pixels are as before; every other file is byte for byte the same.
Prints "OK <DICOM files>" or the faults."""
import os
import sys

import numpy as np
import pydicom
from pydicom.errors import InvalidDicomError

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdr_selected import SELECTED  # noqa: E402

TAGS = {t for t, _, _ in SELECTED}
before, after, rect = sys.argv[1], sys.argv[2], sys.argv[3]
faults = []
count = 0
for folder, _, names in os.walk(after):
    for name in sorted(names):
        path = os.path.join(folder, name)
        rel = os.path.relpath(path, after)
        old = os.path.join(before, rel)
        try:
            ds = pydicom.dcmread(path)
        except InvalidDicomError:
            if open(path, "rb").read() != open(old, "rb").read():
                faults.append(f"{rel}: not DICOM but changed")
            continue
        count += 1
        for elem in ds.iterall():
            if int(elem.tag) in TAGS:
                v = elem.value
                text = v.decode("latin-1") if isinstance(v, bytes) else str(v)
                if text.strip(" \0") != "":
                    faults.append(f"{rel}: {elem.tag} still {text!r}")
        src = pydicom.dcmread(old).pixel_array.astype(np.int64)
        now = ds.pixel_array.astype(np.int64)
        expect = src.copy()
        if rect != "-" and int(ds.get("NumberOfFrames", 1)) <= 1:
            x1, y1, x2, y2 = (int(v) for v in rect.split(","))
            l, r = sorted((x1, x2))
            t, b = sorted((y1, y2))
            expect[t:b + 1, l:r + 1] = src[t, l]
        if not np.array_equal(now, expect):
            faults.append(f"{rel}: pixels {now.ravel()[:12].tolist()} expected {expect.ravel()[:12].tolist()}")
print("\n".join(faults) if faults else f"OK {count}")
