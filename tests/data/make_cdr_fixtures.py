#!/usr/bin/python3
"""A staged DICOM CD for the CD-R anonymizer: CDR0001 with two series folders below "Data"
(two single-frame 16-bit files, one 8-bit file of three frames), every selectable element
filled, some inside a sequence, and companion files that are no DICOM. argv[1]: the output
folder."""
import os
import sys

import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdr_selected import SELECTED  # noqa: E402

root = os.path.join(sys.argv[1], "CDR0001")
CT = "1.2.840.10008.5.1.4.1.1.2"


def image(path, n, pixels, frames=1):
    ds = Dataset()
    ds.SOPClassUID = CT
    ds.SOPInstanceUID = f"1.9.2.{n}"
    ds.StudyInstanceUID = "1.9.2"
    ds.SeriesInstanceUID = f"1.9.2.{n}.0"
    ds.Modality = "CT"
    for tag, vr, value in SELECTED:
        ds.add_new(tag, vr, value)
    inner = Dataset()
    inner.PatientID = "NESTED01"
    inner.ReferringPhysicianName = "Nested^Doc"
    ds.ReferencedStudySequence = Sequence([inner])
    ds.Rows, ds.Columns = 8, 8
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    bits = pixels.dtype.itemsize * 8
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = bits, bits, bits - 1, 0
    if frames > 1:
        ds.NumberOfFrames = frames
    ds.PixelData = pixels.tobytes()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = CT
    ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.preamble = b"\0" * 128
    ds.is_little_endian, ds.is_implicit_VR = True, False
    os.makedirs(os.path.dirname(path), exist_ok=True)
    ds.save_as(path, write_like_original=False)


image(os.path.join(root, "Data", "Series0001", "File0001.dcm"), 1,
      (np.arange(64, dtype=np.uint16) * 3 + 100).reshape(8, 8))
image(os.path.join(root, "Data", "Series0001", "File0002.dcm"), 2,
      (np.arange(64, dtype=np.uint16) + 500).reshape(8, 8))
image(os.path.join(root, "Data", "Series0002", "File0001.dcm"), 3,
      (np.arange(192, dtype=np.uint8)).reshape(3, 8, 8), frames=3)
with open(os.path.join(root, "autorun.inf"), "w") as f:
    f.write("[autorun]\nopen=viewer.exe\n")
with open(os.path.join(root, "Data", "notes.txt"), "w") as f:
    f.write("not DICOM\n")

# A staged file whose pixel data cannot be decoded: JPEG Baseline with a fragment of garbage.
from pydicom.encaps import encapsulate  # noqa: E402
from pydicom.uid import JPEGBaseline8Bit  # noqa: E402

bad = os.path.join(sys.argv[1], "BAD", "Data", "File0001.dcm")
image(bad, 9, np.zeros((8, 8), dtype=np.uint8))
from pydicom import dcmread  # noqa: E402
ds = dcmread(bad)
ds.file_meta.TransferSyntaxUID = JPEGBaseline8Bit
ds.PixelData = encapsulate([b"\xff\xd8garbage-not-a-jpeg\xff\xd9"])
ds["PixelData"].is_undefined_length = True
ds.save_as(bad, write_like_original=False)
