#!/usr/bin/python3
"""Anonymization fixtures: one data set with every element the Anonymizing Options select,
a private person name, person names and Patient IDs in nested sequences, and elements after
the pixel data; written by pydicom and re-encoded by dcmconv as explicit LE, implicit LE,
explicit BE and deflated explicit LE, each with defined and with undefined sequence lengths,
and by dcmcrle as RLE.
argv[1]: the output folder."""
import os
import subprocess
import sys

import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian, generate_uid

out = sys.argv[1]

from anon_elements import SELECTED  # noqa: E402


def item(**elements):
    ds = Dataset()
    for tag, (vr, value) in elements.items():
        ds.add_new(int(tag, 16), vr, value)
    return ds


def base():
    ds = Dataset()
    ds.SOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
    ds.SOPInstanceUID = generate_uid()
    ds.StudyInstanceUID = generate_uid()
    ds.SeriesInstanceUID = generate_uid()
    ds.Modality = "OT"
    for tag, vr, value in SELECTED:
        ds.add_new(tag, vr, value)
    ds.add_new(0x00090010, "LO", "VLTEST")
    ds.add_new(0x00091010, "PN", "Private^Person")
    deep = item(**{"00100020": ("LO", "DEEP0001"), "00080090": ("PN", "Deep^Doctor"),
                   "00100022": ("CS", "TEXT")})
    nested = item(**{"00100010": ("PN", "Nested^Name"), "00100020": ("LO", "NESTED1")})
    nested.add_new(0x00101002, "SQ", Sequence([deep]))
    ds.add_new(0x00081120, "SQ", Sequence([nested]))
    ds.BurnedInAnnotation = "NO"
    ds.Rows, ds.Columns = 4, 4
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 8, 8, 7, 0
    ds.PixelData = np.arange(16, dtype=np.uint8).tobytes()
    # After the pixel data: a private person name and a standard sequence whose item holds
    # a Patient ID and a person name.
    ds.add_new(0x7FE10010, "LO", "VLTEST")
    ds.add_new(0x7FE11010, "PN", "Tail^Private")
    tail = item(**{"00100010": ("PN", "Tail^Name"), "00100020": ("LO", "TAILID01")})
    ds.add_new(0xFFFAFFFA, "SQ", Sequence([tail]))
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = ds.SOPClassUID
    meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.file_meta = meta
    ds.preamble = b"\0" * 128
    ds.is_little_endian, ds.is_implicit_VR = True, False
    return ds


source = os.path.join(out, "source.dcm")
base().save_as(source, write_like_original=False)
for name, syntax in (("ele", "+te"), ("ile", "+ti"), ("ebe", "+tb"), ("edf", "+td")):
    for lengths, flag in (("def", "+e"), ("undef", "-e")):
        subprocess.run(["dcmconv", syntax, flag, source, os.path.join(out, f"{name}_{lengths}.dcm")],
                       check=True)
# Encapsulated pixel data of undefined length, with the same elements after it.
subprocess.run(["dcmcrle", source, os.path.join(out, "rle.dcm")], check=True)
