#!/usr/bin/env python3
"""Fixtures of the overlay tests, written into argv[1]:
us3.dcm       an ultrasound image of 128 x 96 with three calibration regions
              (cm/cm, sec/cm, sec/cm/sec), each a quarter or half of the image;
spacing.dcm   a 64 x 64 CT image with Pixel Spacing 0.7\\0.3 (row, column);
expected.txt  the labels pydicom computes from those files for the test's distances."""
import math
import sys

import numpy as np
import pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid

root = sys.argv[1]


def base(sop_class, modality, w, h):
    ds = Dataset()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = sop_class
    ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = sop_class
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.Modality = modality
    ds.PatientName = 'Overlay^Test'
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows, ds.Columns = h, w
    return ds


# Ultrasound: 8-bit grey 100 everywhere.
us = base('1.2.840.10008.5.1.4.1.1.6.1', 'US', 128, 96)
us.BitsAllocated = us.BitsStored = 8
us.HighBit = 7
us.PixelRepresentation = 0
us.PixelData = np.full((96, 128), 100, np.uint8).tobytes()
regions = [  # x0, y0, x1, y1, unit x, unit y, delta x, delta y, data type, spatial format
    (0, 0, 63, 47, 3, 3, 0.05, 0.05, 1, 1),
    (64, 0, 127, 47, 4, 3, 0.01, 0.1, 3, 3),
    (0, 48, 127, 95, 4, 7, 0.02, 0.5, 23, 9),
]
items = []
for x0, y0, x1, y1, ux, uy, dx, dy, dtype, fmt in regions:
    it = Dataset()
    it.RegionSpatialFormat = fmt
    it.RegionDataType = dtype
    it.RegionFlags = 0
    it.RegionLocationMinX0, it.RegionLocationMinY0 = x0, y0
    it.RegionLocationMaxX1, it.RegionLocationMaxY1 = x1, y1
    it.PhysicalUnitsXDirection, it.PhysicalUnitsYDirection = ux, uy
    it.PhysicalDeltaX, it.PhysicalDeltaY = dx, dy
    items.append(it)
us.SequenceOfUltrasoundRegions = items
us.save_as(root + '/us3.dcm', write_like_original=False)

ct = base('1.2.840.10008.5.1.4.1.1.2', 'CT', 64, 64)
ct.BitsAllocated = ct.BitsStored = 16
ct.HighBit = 15
ct.PixelRepresentation = 0
ct.PixelSpacing = ['0.7', '0.3']
ct.WindowCenter, ct.WindowWidth = '500', '1000'
ct.PixelData = np.full((64, 64), 300, np.uint16).tobytes()
ct.save_as(root + '/spacing.dcm', write_like_original=False)

# The labels, from the files as pydicom reads them.
names = {3: 'cm', 4: 'sec', 7: 'cm/sec'}
out = []
s = pydicom.dcmread(root + '/spacing.dcm').PixelSpacing
row, col = float(s[0]), float(s[1])
dx, dy = 30, 40   # the test's distance from (10, 10) to (40, 50)
out.append('spacing_mm\t %.2fmm ' % math.hypot(dx * col, dy * row))
seq = pydicom.dcmread(root + '/us3.dcm').SequenceOfUltrasoundRegions
for i, (dx, dy) in ((0, (30, 40)), (1, (20, 0)), (1, (20, 10)), (2, (0, 10)), (2, (30, 20))):
    r = seq[i]
    ux, uy = r.PhysicalUnitsXDirection, r.PhysicalUnitsYDirection
    if ux == uy:
        main, second = ' %.4f%s ' % (math.hypot(dx * r.PhysicalDeltaX, dy * r.PhysicalDeltaY), names[ux]), ''
    else:
        h = ' %.4f%s ' % (abs(dx) * r.PhysicalDeltaX, names[ux]) if dx else ''
        v = ' %.4f%s ' % (abs(dy) * r.PhysicalDeltaY, names[uy]) if dy else ''
        main, second = (h, v) if h else (v, '')
    out.append('us_%d_%d_%d\t%s\t%s' % (i + 1, dx, dy, main, second))
with open(root + '/expected.txt', 'w', encoding='utf-8') as f:
    f.write('\n'.join(out) + '\n')
