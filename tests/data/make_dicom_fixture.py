#!/usr/bin/python3
"""Writes a test DICOM file with pydicom: a small multi-frame CT with nested
sequences, binary numbers of every width, an AT value, a private element and
native pixel data.

usage: make_dicom_fixture.py OUT [--frames N] [--rows R] [--cols C]
       [--bits 8|16] [--ts UID] [--charset TEXT] [--modality CT]
       [--no-sequences] [--private-sequence] [--trailing HEX] [--bare]
The transfer syntax UID is written as given (a trailing blank stays); the
encoding follows its trimmed value.
"""
import argparse
import numpy as np
import pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ImplicitVRLittleEndian, ExplicitVRBigEndian

p = argparse.ArgumentParser()
p.add_argument("out")
p.add_argument("--frames", type=int, default=3)
p.add_argument("--rows", type=int, default=16)
p.add_argument("--cols", type=int, default=12)
p.add_argument("--bits", type=int, default=16)
p.add_argument("--ts", default="1.2.840.10008.1.2.1")
p.add_argument("--charset", default="ISO_IR 100")
p.add_argument("--modality", default="CT")
p.add_argument("--no-sequences", action="store_true")
p.add_argument("--private-sequence", action="store_true")
p.add_argument("--trailing", default="")
p.add_argument("--bare", action="store_true")
p.add_argument("--seed", type=int, default=7)
a = p.parse_args()

ds = Dataset()
ds.SpecificCharacterSet = a.charset
ds.ImageType = ["ORIGINAL", "PRIMARY", "AXIAL"]
ds.SOPClassUID = "1.2.840.10008.5.1.4.1.1.2"
ds.SOPInstanceUID = "1.2.826.0.1.3680043.8.498.%d" % (1000 + a.seed)
ds.StudyDate = "20240131"
ds.Modality = a.modality
ds.Manufacturer = "Halvenrud Test"
ds.PatientName = "Doe^Jane"
ds.PatientID = "ID%04d" % a.seed
ds.PatientBirthDate = "19700101"
ds.PatientSex = "F"
ds.SliceThickness = "1.25"
ds.StudyInstanceUID = "1.2.826.0.1.3680043.8.498.1"
ds.SeriesInstanceUID = "1.2.826.0.1.3680043.8.498.2"
ds.InstanceNumber = str(a.seed)
ds.ImagePositionPatient = ["-100.5", "-100.5", "%d.0" % a.seed]
ds.ImageOrientationPatient = ["1", "0", "0", "0", "1", "0"]
ds.add_new(0x00200052, "UI", "1.2.826.0.1.3680043.8.498.3")
if not a.no_sequences:
    inner = Dataset()
    inner.CodeValue = "T-D1100"
    inner.CodingSchemeDesignator = "SRT"
    inner.CodeMeaning = "Head"
    deepest = Dataset()
    deepest.CodeValue = "X"
    deepest.CodingSchemeDesignator = "99"
    inner.add_new(0x00080121, "SQ", Sequence([deepest]))   # Equivalent Code Sequence
    ds.AnatomicRegionSequence = Sequence([inner])
    ref1 = Dataset()
    ref1.ReferencedSOPClassUID = "1.2.840.10008.5.1.4.1.1.2"
    ref1.ReferencedSOPInstanceUID = "1.2.3.4.5"
    ref2 = Dataset()
    ref2.ReferencedSOPClassUID = "1.2.840.10008.5.1.4.1.1.2"
    ref2.ReferencedSOPInstanceUID = "1.2.3.4.6"
    ds.ReferencedImageSequence = Sequence([ref1, ref2])
    ds.add_new(0x00081250, "SQ", Sequence([]))            # an empty sequence
# binary numbers and an AT value
ds.add_new(0x00209165, "AT", [0x00100010, 0x00280010])   # Dimension Index Pointer
ds.add_new(0x00181310, "US", [0, 16, 12, 0])             # Acquisition Matrix
ds.add_new(0x00280106, "US", 0)
ds.add_new(0x00280107, "US", 4095)
ds.add_new(0x00189087, "FD", 1234.5)                     # Diffusion b-value
ds.add_new(0x00189089, "FD", [0.5, -0.25, 1.0])
ds.add_new(0x00181088, "IS", "60")
ds.add_new(0x00540081, "US", a.frames)
ds.add_new(0x00431028, "FL", [1.5, -2.75])                # a private element known by its VR only in explicit VR
ds.add_new(0x00430010, "LO", "HALVENRUD_TEST")
ds.add_new(0x00431029, "SL", [-5, 70000])
ds.add_new(0x00431030, "OB", b"\x01\x02\x03\x04\x05\x06")
if a.private_sequence:
    # read back through implicit VR this becomes UN of undefined length
    it = Dataset()
    it.add_new(0x00431042, "LO", "inner")
    it.add_new(0x00431043, "US", 7)
    ds.add_new(0x00431041, "SQ", Sequence([it, Dataset()]))
ds.SamplesPerPixel = 1
ds.PhotometricInterpretation = "MONOCHROME2"
if a.frames != 1:
    ds.NumberOfFrames = a.frames
ds.Rows = a.rows
ds.Columns = a.cols
ds.PixelSpacing = ["0.5", "0.5"]
ds.BitsAllocated = a.bits
ds.BitsStored = 12 if a.bits == 16 else 8
ds.HighBit = ds.BitsStored - 1
ds.PixelRepresentation = 0
ds.WindowCenter = "40"
ds.WindowWidth = "400"
ds.RescaleIntercept = "-1024"
ds.RescaleSlope = "1"
rng = np.random.default_rng(a.seed)
dtype = np.uint16 if a.bits == 16 else np.uint8
top = 4096 if a.bits == 16 else 256
shape = (a.frames, a.rows, a.cols) if a.frames != 1 else (a.rows, a.cols)
pixels = rng.integers(0, top, size=shape, dtype=dtype)
ts = a.ts.strip(" \0")
little = ts != ExplicitVRBigEndian
if not little:
    pixels = pixels.byteswap()
ds.PixelData = pixels.tobytes()
ds["PixelData"].VR = "OW" if a.bits == 16 else "OB"

meta = FileMetaDataset()
meta.MediaStorageSOPClassUID = ds.SOPClassUID
meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID
meta.TransferSyntaxUID = ts
meta.ImplementationClassUID = "1.2.826.0.1.3680043.8.498.99"
ds.file_meta = meta
implicit = ts == ImplicitVRLittleEndian
kw = {}
if int(pydicom.__version__.split(".")[0]) >= 3:
    kw = dict(implicit_vr=implicit, little_endian=little, enforce_file_format=not a.bare)
    ds.save_as(a.out, **kw)
else:
    ds.is_implicit_VR = implicit
    ds.is_little_endian = little
    ds.save_as(a.out, write_like_original=a.bare)
if a.ts != ts:
    # put the transfer syntax back as given (a blank instead of the NUL pad)
    raw = bytearray(open(a.out, "rb").read())
    padded = (ts + "\0").encode() if len(ts) % 2 else ts.encode()
    at = raw.find(padded)
    wanted = a.ts.encode()
    if len(wanted) % 2:
        wanted += b"\0"
    assert at > 0 and len(wanted) == len(padded)
    raw[at:at + len(padded)] = wanted
    open(a.out, "wb").write(raw)
if a.trailing:
    with open(a.out, "ab") as f:
        f.write(bytes.fromhex(a.trailing))
