#!/usr/bin/python3
"""A lossless JPEG coder of the tests' own, for precisions 2 to 16 (the IJG
builds code 8, 12 or 16 bits only): one interleaved scan, per component an
optimal Huffman table with the all-ones code kept free, any predictor, point
transform and restart interval in rows, as the coding defines them.

Usage, repeated per image: lossless_jpeg.py RAW STREAM DCM ROWS COLUMNS SAMPLES
ALLOCATED PRECISION PREDICTOR TRANSFORM RESTART_ROWS
RAW holds the samples (16-bit little-endian, interleaved); the stream goes to
STREAM (an existing non-empty STREAM is taken as it is) and is wrapped into the
file DCM (JPEG Lossless, Process 14).
"""
import heapq
import sys

import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.encaps import encapsulate
from pydicom.uid import generate_uid


def lengths(freq):
    """Huffman code lengths of at most 16 bits for the categories 0 to 16 and one more code."""
    weights = [2 * f + 2 for f in freq] + [1]   # the last one holds the all-ones code
    while True:
        heap = [(w, i, [i]) for i, w in enumerate(weights)]
        heapq.heapify(heap)
        depth, n = [0] * len(weights), len(weights)
        while len(heap) > 1:
            a, b = heapq.heappop(heap), heapq.heappop(heap)
            for s in a[2] + b[2]:
                depth[s] += 1
            heapq.heappush(heap, (a[0] + b[0], n, a[2] + b[2]))
            n += 1
        if max(depth) <= 16:
            return depth
        weights = [int(w ** 0.5) + 1 for w in weights[:-1]] + [1]


def table(freq):
    """The codes by category and the DHT body of a table."""
    depth = lengths(freq)
    order = sorted(range(18), key=lambda s: (depth[s], s))
    codes, code, last = {}, 0, 0
    for s in order:
        code <<= depth[s] - last
        last = depth[s]
        codes[s] = (code, depth[s])
        code += 1
    bits = [sum(1 for s in range(17) if depth[s] == l) for l in range(1, 17)]
    values = [s for s in order if s < 17]
    return codes, bytes(bits) + bytes(values)


def category(d):
    return 16 if d == 32768 else abs(d).bit_length()


def code(x, precision, predictor, pt, restart):
    """The stream of x (rows, columns, samples)."""
    h, w, nc = x.shape
    x = (x.astype(np.int64) >> pt).tolist()
    diffs = []
    for y in range(h):
        top = y == 0 or (restart and y % restart == 0)
        row = []
        for i in range(w):
            for c in range(nc):
                if top and i == 0:
                    p = 1 << (precision - pt - 1)
                elif top:
                    p = x[y][i - 1][c]
                elif i == 0:
                    p = x[y - 1][i][c]
                else:
                    a, b, cc = x[y][i - 1][c], x[y - 1][i][c], x[y - 1][i - 1][c]
                    p = [a, b, cc, a + b - cc, a + ((b - cc) >> 1), b + ((a - cc) >> 1), (a + b) >> 1][predictor - 1]
                d = (x[y][i][c] - p) % 65536
                row.append((c, d - 65536 if d > 32768 else d))
        diffs.append(row)
    tables = [table([sum(1 for r in diffs for (k, d) in r if k == c and category(d) == s) for s in range(17)])
              for c in range(nc)]
    out, acc, n = bytearray(), 0, 0
    def put(value, count):
        nonlocal acc, n
        acc, n = (acc << count) | value, n + count
        while n >= 8:
            n -= 8
            byte = (acc >> n) & 0xFF
            out.append(byte)
            if byte == 0xFF:
                out.append(0)
    def flush():
        if n:
            put((1 << (8 - n)) - 1, 8 - n)
    marker = 0
    for y, row in enumerate(diffs):
        if restart and y and y % restart == 0:
            flush()
            out.extend(bytes([0xFF, 0xD0 + marker]))
            marker = (marker + 1) % 8
        for c, d in row:
            s = category(d)
            put(*tables[c][0][s])
            if 0 < s < 16:
                put(d if d > 0 else d + (1 << s) - 1, s)
    flush()
    head = bytearray(b'\xff\xd8')
    for c in range(nc):
        seg = bytes([c]) + tables[c][1]
        head += b'\xff\xc4' + (len(seg) + 2).to_bytes(2, 'big') + seg
    sof = bytes([precision]) + h.to_bytes(2, 'big') + w.to_bytes(2, 'big') + bytes([nc])
    sof += b''.join(bytes([c + 1, 0x11, 0]) for c in range(nc))
    head += b'\xff\xc3' + (len(sof) + 2).to_bytes(2, 'big') + sof
    if restart:
        head += b'\xff\xdd\x00\x04' + (restart * w).to_bytes(2, 'big')
    sos = bytes([nc]) + b''.join(bytes([c + 1, c << 4]) for c in range(nc)) + bytes([predictor, 0, pt])
    head += b'\xff\xda' + (len(sos) + 2).to_bytes(2, 'big') + sos
    return bytes(head + out + b'\xff\xd9')


def wrap(dcm, stream, rows, cols, spp, alloc, precision):
    """A file of one frame in the lossless syntax."""
    meta = FileMetaDataset()
    meta.TransferSyntaxUID = '1.2.840.10008.1.2.4.57'
    meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
    meta.MediaStorageSOPInstanceUID = generate_uid()
    ds = Dataset()
    ds.file_meta = meta
    ds.SOPClassUID = meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.Modality = 'OT'
    ds.Rows, ds.Columns, ds.SamplesPerPixel = rows, cols, spp
    ds.BitsAllocated, ds.BitsStored, ds.HighBit = alloc, precision, precision - 1
    ds.PixelRepresentation = 0
    ds.PhotometricInterpretation = 'RGB' if spp == 3 else 'MONOCHROME2'
    if spp == 3:
        ds.PlanarConfiguration = 0
    ds.PixelData = encapsulate([stream])
    ds['PixelData'].is_undefined_length = True
    ds['PixelData'].VR = 'OB'
    ds.is_little_endian, ds.is_implicit_VR = True, False
    ds.save_as(dcm, write_like_original=False)


if __name__ == '__main__':
    a = sys.argv[1:]
    for i in range(0, len(a), 11):
        raw, path, dcm, rows, cols, spp, alloc, precision, predictor, pt, restart = a[i:i + 11]
        rows, cols, spp, alloc, precision = int(rows), int(cols), int(spp), int(alloc), int(precision)
        x = np.fromfile(raw, dtype='<u2').reshape(rows, cols, spp)
        with open(path, 'rb') as f:
            stream = f.read()
        if not stream:
            stream = code(x, precision, int(predictor), int(pt), int(restart))
            with open(path, 'wb') as f:
                f.write(stream)
        wrap(dcm, stream, rows, cols, spp, alloc, precision)
