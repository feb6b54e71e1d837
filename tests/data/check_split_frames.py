#!/usr/bin/python3
"""Checks single-frame files against the frames of the file they were split from.

Usage: check_split_frames.py REFERENCE OUT1 OUT2 ...
OUTk must hold frame k of REFERENCE (a native multi-frame file), pixel for pixel. Compressed
files are decoded first with dcmdjpeg, so pydicom needs no codec of its own. Prints "OK n" or
every difference, exiting 1 on one.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
import pydicom

COMPRESSED_PREFIX = "1.2.840.10008.1.2.4."


def pixels(path):
    ds = pydicom.dcmread(path)
    if str(ds.file_meta.TransferSyntaxUID).startswith(COMPRESSED_PREFIX):
        with tempfile.TemporaryDirectory() as tmp:
            plain = os.path.join(tmp, "plain.dcm")
            subprocess.run(["dcmdjpeg", path, plain], check=True)
            return ds, pydicom.dcmread(plain).pixel_array
    return ds, ds.pixel_array


source, reference = pixels(sys.argv[1])
if int(getattr(source, "NumberOfFrames", 1) or 1) == 1:
    reference = reference[np.newaxis, ...]
problems = []
outputs = sys.argv[2:]
if len(outputs) != reference.shape[0]:
    problems.append("%d outputs for %d frames" % (len(outputs), reference.shape[0]))
for k, out in enumerate(outputs):
    got = pixels(out)[1]
    if got.shape != reference[k].shape or not np.array_equal(got, reference[k]):
        problems.append("%s differs from frame %d" % (out, k + 1))
for p in problems:
    print(p)
if not problems:
    print("OK %d" % len(outputs))
sys.exit(1 if problems else 0)
