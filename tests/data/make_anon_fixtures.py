#!/usr/bin/python3
"""Anonymization fixtures: one data set with every element the Anonymizing Options select,
a private person name, person names and Patient IDs in nested sequences, and elements after
the pixel data; written by pydicom and re-encoded by dcmconv as explicit LE, implicit LE and
explicit BE, each with defined and with undefined sequence lengths.
argv[1]: the output folder."""
import os
import subprocess
import sys

import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian, generate_uid

out = sys.argv[1]

# (tag, VR, value) of the 36 selectable elements; lengths odd and even.
SELECTED = [
    (0x00080050, "SH", "ACC12345"), (0x00101010, "AS", "045Y"), (0x00100030, "DA", "19800102"),
    (0x00101005, "PN", "Birth^Name"), (0x00100032, "TM", "101112"), (0x00081040, "LO", "Radiology Dept"),
    (0x00082111, "ST", "Derived somehow"), (0x00181000, "LO", "SN-0042"), (0x00081080, "LO", "Headache"),
    (0x00102160, "SH", "Ethnic"), (0x00204000, "LT", "Image comment text"), (0x00080081, "ST", "1 Main St"),
    (0x00080080, "LO", "General Hospital"), (0x00101060, "PN", "Mother^Maiden"), (0x00102180, "SH", "Baker"),
    (0x00081070, "PN", "Operator^One"), (0x00101000, "LO", "OTHER-ID"), (0x00101001, "PN", "Other^Names"),
    (0x00104000, "LT", "Patient comment"), (0x001021B0, "LT", "History text"), (0x00100020, "LO", "PID000123"),
    (0x00101040, "LO", "12 Elm Road"), (0x00100010, "PN", "Doe^John"), (0x00102154, "SH", "555-1234"),
    (0x00100040, "CS", "M"), (0x00081050, "PN", "Performer^Doc"), (0x00181030, "LO", "Head routine"),
    (0x00081060, "PN", "Reader^Doc"), (0x00081048, "PN", "Record^Doc"), (0x00080090, "PN", "Referring^Doc"),
    (0x0008103E, "LO", "Axial series"), (0x00101020, "DS", "1.82"), (0x00081010, "SH", "STATION7"),
    (0x00081030, "LO", "Brain study"), (0x00200010, "SH", "STUDY9"), (0x00101030, "DS", "81.5"),
]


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
for name, syntax in (("ele", "+te"), ("ile", "+ti"), ("ebe", "+tb")):
    for lengths, flag in (("def", "+e"), ("undef", "-e")):
        subprocess.run(["dcmconv", syntax, flag, source, os.path.join(out, f"{name}_{lengths}.dcm")],
                       check=True)
