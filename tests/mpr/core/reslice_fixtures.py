#!/usr/bin/python3
# Fixtures of the reslicing tests, written by pydicom into argv[1]:
#   series/s00.dcm ... s05.dcm  six 64 x 48 16-bit slices of distinct values, pixel
#                               spacing 0.5, slices 2 apart (positions and locations),
#                               stored head to feet: instance 1 (vol[0]) the highest
#   upward/s00.dcm ... s05.dcm  the same slices stored feet to head: instance 1 holds vol[5]
#   volume.raw                  the same volume, N x 48 x 64 little-endian uint16
#   plane0_X_Y.raw, plane1_X_Y.raw   numpy's vol[:, Y, :] and vol[:, :, X] for each point
#   thick_T.dcm                 one 6-frame file with Slice Thickness T (0, -2, 1e9, 2) or
#   thick_none.dcm              none, pixel spacing 1
#   done                        written last
import os, sys
import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid

root = sys.argv[1]
N, H, W = 6, 48, 64
POINTS = [(10, 20), (0, 0), (63, 47), (31, 5)]
rng = np.random.default_rng(54)
vol = rng.permutation(65536)[: N * H * W].astype(np.uint16).reshape(N, H, W)


def dataset(rows, cols, frames=None):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.2"
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset()
    ds.file_meta = meta
    ds.SOPClassUID = meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.Modality = "CT"
    ds.PatientName = "Reslice^Test"
    ds.PatientID = "R1"
    ds.StudyInstanceUID = "1.2.826.0.1.3680043.8.498.54.1"
    ds.SeriesInstanceUID = "1.2.826.0.1.3680043.8.498.54.1.1"
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.Rows, ds.Columns = rows, cols
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 16, 15, 0
    if frames is not None:
        ds.NumberOfFrames = frames
    return ds


# Patient z grows towards the head: vol[k] lies at z = -2k, vol[0] the highest.
for folder, order in (("series", range(N)), ("upward", range(N - 1, -1, -1))):
    os.makedirs(os.path.join(root, folder), exist_ok=True)
    for i, k in enumerate(order):
        ds = dataset(H, W)
        ds.InstanceNumber = i + 1
        ds.PixelSpacing = ["0.5", "0.5"]
        ds.SliceThickness = "2"
        ds.ImagePositionPatient = ["0", "0", str(-2 * k)]
        ds.ImageOrientationPatient = ["1", "0", "0", "0", "1", "0"]
        ds.SliceLocation = str(-2 * k)
        ds.PixelData = vol[k].tobytes()
        ds.save_as(os.path.join(root, folder, "s%02d.dcm" % i), write_like_original=False)

vol.astype("<u2").tofile(os.path.join(root, "volume.raw"))
for x, y in POINTS:
    np.ascontiguousarray(vol[:, y, :]).astype("<u2").tofile(os.path.join(root, "plane0_%d_%d.raw" % (x, y)))
    np.ascontiguousarray(vol[:, :, x]).astype("<u2").tofile(os.path.join(root, "plane1_%d_%d.raw" % (x, y)))

for name, thickness in [("0", "0"), ("-2", "-2"), ("1e9", "1e9"), ("2", "2"), ("none", None)]:
    ds = dataset(H, W, N)
    ds.PixelSpacing = ["1", "1"]
    if thickness is not None:
        ds.SliceThickness = thickness
    ds.PixelData = vol.tobytes()
    ds.save_as(os.path.join(root, "thick_%s.dcm" % name), write_like_original=False)

open(os.path.join(root, "done"), "w").close()
