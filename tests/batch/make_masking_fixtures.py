#!/usr/bin/env python3
"""Fixtures of the masking tests, written into argv[1], each 64 columns x 48 rows of random
pixels in explicit VR little endian:
u8.dcm    8-bit MONOCHROME2;        s16.dcm  signed 16-bit MONOCHROME2 (negative values too);
rgb24.dcm 8-bit RGB;                argb32.dcm 8-bit ARGB (four samples, alpha first);
mf8.dcm   three 8-bit frames;
u8jl.dcm, s16jl.dcm  u8 and s16 in JPEG lossless (dcmcjpeg +e1);
bad.dcm   two JPEG lossless frames whose fragments hold no JPEG stream."""
import os
import subprocess
import sys

import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.encaps import encapsulate
from pydicom.uid import ExplicitVRLittleEndian, JPEGLosslessSV1, generate_uid

folder = sys.argv[1]
rng = np.random.default_rng(7)


def dataset(rows, cols, samples, bits, signed, photometric, frames, syntax=ExplicitVRLittleEndian):
    ds = Dataset()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
    ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.file_meta.TransferSyntaxUID = syntax
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.StudyInstanceUID = generate_uid()
    ds.SeriesInstanceUID = generate_uid()
    ds.Modality = 'OT'
    ds.PatientName = 'Mask^Test'
    ds.SamplesPerPixel = samples
    ds.PhotometricInterpretation = photometric
    if samples > 1:
        ds.PlanarConfiguration = 0
    ds.Rows, ds.Columns = rows, cols
    ds.BitsAllocated, ds.BitsStored, ds.HighBit = bits, bits, bits - 1
    ds.PixelRepresentation = 1 if signed else 0
    if frames > 1:
        ds.NumberOfFrames = frames
    return ds


def write(name, samples, bits, signed, photometric, frames=1):
    ds = dataset(48, 64, samples, bits, signed, photometric, frames)
    dtype = {(8, False): np.uint8, (16, False): np.uint16, (16, True): np.int16}[(bits, signed)]
    info = np.iinfo(dtype)
    shape = (frames, 48, 64, samples)
    ds.PixelData = rng.integers(info.min, info.max, size=shape, endpoint=True, dtype=dtype).tobytes()
    path = os.path.join(folder, name)
    ds.save_as(path, write_like_original=False)
    return path


u8 = write('u8.dcm', 1, 8, False, 'MONOCHROME2')
s16 = write('s16.dcm', 1, 16, True, 'MONOCHROME2')
write('rgb24.dcm', 3, 8, False, 'RGB')
write('argb32.dcm', 4, 8, False, 'ARGB')
write('mf8.dcm', 1, 8, False, 'MONOCHROME2', frames=3)
for source, name in ((u8, 'u8jl.dcm'), (s16, 's16jl.dcm')):
    subprocess.run(['dcmcjpeg', '+e1', source, os.path.join(folder, name)], check=True)

bad = dataset(48, 64, 1, 8, False, 'MONOCHROME2', 2, JPEGLosslessSV1)
bad.PixelData = encapsulate([b'\x00\x01\x02\x03' * 8, b'\x10\x11\x12\x13' * 8])
bad['PixelData'].is_undefined_length = True
bad.save_as(os.path.join(folder, 'bad.dcm'), write_like_original=False)
