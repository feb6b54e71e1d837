#!/usr/bin/env python3
"""Fixtures of the image command tests, written into argv[1]:
ct.dcm        CT, 40 x 30, 16-bit, pixel (x, y) = x + 100 y, Image Orientation (Patient)
              1\\0\\0\\0\\1\\0, Patient Orientation L\\P, graphics overlays in groups 6000
              (set where (x + 2 y) % 7 == 0) and 6004 (set where x < 5), none in 6002;
mf3.dcm       three 16-bit frames of 8 x 6, frame k = x + 10 y + 1000 k;
pal.dcm       two 8-bit PALETTE COLOR frames of 8 x 6 (index = x + 8 y) with a red ramp;
aspect21.dcm  40 x 20 stored, Pixel Aspect Ratio 2\\1;
aspect12.dcm  40 x 21 stored, Pixel Aspect Ratio 1\\2;
grey3.dcm     three 8-bit MONOCHROME2 frames of 30 x 28, seeded noise, each frame its own;
rgb3.dcm      three 8-bit RGB frames of 30 x 28, seeded noise, each frame its own."""
import os
import sys

import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.pixel_data_handlers.numpy_handler import pack_bits
from pydicom.uid import ExplicitVRLittleEndian, generate_uid

folder = sys.argv[1]


def base(sop='1.2.840.10008.5.1.4.1.1.7', modality='OT'):
    ds = Dataset()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = sop
    ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = sop
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.Modality = modality
    ds.PatientName = 'Imgcmd^Test'
    return ds


def grey16(ds, frames):
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows, ds.Columns = frames[0].shape
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 16, 15, 0
    if len(frames) > 1:
        ds.NumberOfFrames = len(frames)
    ds.PixelData = np.concatenate([f.astype(np.uint16).ravel() for f in frames]).tobytes()


def overlay(ds, group, bits):
    rows, cols = bits.shape
    ds.add_new((group << 16) | 0x0010, 'US', rows)
    ds.add_new((group << 16) | 0x0011, 'US', cols)
    ds.add_new((group << 16) | 0x0040, 'CS', 'G')
    ds.add_new((group << 16) | 0x0050, 'SS', [1, 1])
    ds.add_new((group << 16) | 0x0100, 'US', 1)
    ds.add_new((group << 16) | 0x0102, 'US', 0)
    ds.add_new((group << 16) | 0x3000, 'OW', pack_bits(bits.astype(np.uint8).ravel()))


def save(ds, name):
    ds.save_as(os.path.join(folder, name), write_like_original=False)


y, x = np.mgrid[0:30, 0:40]
ct = base('1.2.840.10008.5.1.4.1.1.2', 'CT')
ct.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
ct.PatientOrientation = ['L', 'P']
grey16(ct, [x + 100 * y])
overlay(ct, 0x6000, (x + 2 * y) % 7 == 0)
overlay(ct, 0x6004, x < 5)
save(ct, 'ct.dcm')

y6, x6 = np.mgrid[0:6, 0:8]
mf = base()
grey16(mf, [x6 + 10 * y6 + 1000 * k for k in range(3)])
save(mf, 'mf3.dcm')

pal = base()
pal.SamplesPerPixel = 1
pal.PhotometricInterpretation = 'PALETTE COLOR'
pal.Rows, pal.Columns = 6, 8
pal.BitsAllocated, pal.BitsStored, pal.HighBit, pal.PixelRepresentation = 8, 8, 7, 0
pal.NumberOfFrames = 2
for tag in (0x00281101, 0x00281102, 0x00281103):
    pal.add_new(tag, 'US', [256, 0, 16])
ramp = (np.arange(256, dtype=np.uint16) * 257)
pal.add_new(0x00281201, 'OW', ramp.tobytes())
pal.add_new(0x00281202, 'OW', np.zeros(256, np.uint16).tobytes())
pal.add_new(0x00281203, 'OW', (ramp // 2).tobytes())
pal.PixelData = np.concatenate([(x6 + 8 * y6 + 10 * k).astype(np.uint8).ravel() for k in range(2)]).tobytes()
save(pal, 'pal.dcm')

for name, rows, ratio in (('aspect21.dcm', 20, [2, 1]), ('aspect12.dcm', 21, [1, 2])):
    a = base()
    ya, xa = np.mgrid[0:rows, 0:40]
    grey16(a, [xa + 100 * ya])
    a.PixelAspectRatio = ratio
    save(a, name)


rng = np.random.default_rng(50)
g = base()
g.SamplesPerPixel = 1
g.PhotometricInterpretation = 'MONOCHROME2'
g.Rows, g.Columns = 28, 30
g.BitsAllocated, g.BitsStored, g.HighBit, g.PixelRepresentation = 8, 8, 7, 0
g.NumberOfFrames = 3
g.PixelData = rng.integers(0, 256, (3, 28, 30), dtype=np.uint8).tobytes()
save(g, 'grey3.dcm')

c = base()
c.SamplesPerPixel = 3
c.PhotometricInterpretation = 'RGB'
c.PlanarConfiguration = 0
c.Rows, c.Columns = 28, 30
c.BitsAllocated, c.BitsStored, c.HighBit, c.PixelRepresentation = 8, 8, 7, 0
c.NumberOfFrames = 3
c.PixelData = rng.integers(0, 256, (3, 28, 30, 3), dtype=np.uint8).tobytes()
save(c, 'rgb3.dcm')
