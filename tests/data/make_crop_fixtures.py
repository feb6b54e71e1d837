#!/usr/bin/env python3
"""Fixtures of the crop tests, written into argv[1]:
one.dcm     40 x 30, 16-bit MONOCHROME2, pixel (x, y) = x + 100 y, with a 40 x 30 graphics
            overlay in group 6000 set where (x + 2 y) % 7 == 0;
mf.dcm      three such frames, frame k adding 5000 k, with the same overlay;
aspect.dcm  one frame of 40 x 101 stored rows with Pixel Aspect Ratio 1\\2 and no overlay."""
import os
import sys

import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.pixel_data_handlers.numpy_handler import pack_bits
from pydicom.uid import ExplicitVRLittleEndian, generate_uid

folder = sys.argv[1]


def write(name, frames, rows=30, cols=40, overlay=True, aspect=None):
    ds = Dataset()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
    ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.Modality = 'OT'
    ds.PatientName = 'Crop^Test'
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows, ds.Columns = rows, cols
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 16, 15, 0
    if frames > 1:
        ds.NumberOfFrames = frames
    if aspect:
        ds.PixelAspectRatio = aspect
    y, x = np.mgrid[0:rows, 0:cols]
    ds.PixelData = np.concatenate([(x + 100 * y + 5000 * k).astype(np.uint16).ravel()
                                   for k in range(frames)]).tobytes()
    if overlay:
        ds.add_new(0x60000010, 'US', rows)
        ds.add_new(0x60000011, 'US', cols)
        ds.add_new(0x60000040, 'CS', 'G')
        ds.add_new(0x60000050, 'SS', [1, 1])
        ds.add_new(0x60000100, 'US', 1)
        ds.add_new(0x60000102, 'US', 0)
        ds.add_new(0x60003000, 'OW', pack_bits(((x + 2 * y) % 7 == 0).astype(np.uint8).ravel()))
    ds.save_as(os.path.join(folder, name), write_like_original=False)


write('one.dcm', 1)
write('mf.dcm', 3)
write('aspect.dcm', 1, rows=101, overlay=False, aspect=[1, 2])
