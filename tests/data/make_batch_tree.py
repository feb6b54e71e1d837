#!/usr/bin/python3
"""A folder tree for the batch anonymizer: three CT files in CT/ (pydicom, explicit LE) and three
MR files in MR/ (re-encoded by dcmconv as implicit LE), every selectable element filled, some
inside a nested sequence; a DICOMDIR of the CT files made by dcmmkdir (it takes explicit VR only); a waveform and a text file in
the top folder; beside it bad/JPEGBAD, whose pixel data decodes to nothing.
argv[1]: the output folder; the tree is argv[1]/tree."""
import os
import subprocess
import sys

import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian, generate_uid

from anon_elements import SELECTED

top = os.path.join(sys.argv[1], "tree")
STUDY = generate_uid()
SERIES = {"CT": generate_uid(), "MR": generate_uid()}
CLASS = {"CT": "1.2.840.10008.5.1.4.1.1.2", "MR": "1.2.840.10008.5.1.4.1.1.4"}


def meta(ds, syntax=ExplicitVRLittleEndian):
    m = FileMetaDataset()
    m.MediaStorageSOPClassUID = ds.SOPClassUID
    m.MediaStorageSOPInstanceUID = ds.SOPInstanceUID
    m.TransferSyntaxUID = syntax
    ds.file_meta = m
    ds.preamble = b"\0" * 128
    ds.is_little_endian, ds.is_implicit_VR = True, False


def image(modality, number):
    ds = Dataset()
    ds.SOPClassUID = CLASS[modality]
    ds.SOPInstanceUID = generate_uid()
    ds.StudyInstanceUID = STUDY
    ds.SeriesInstanceUID = SERIES[modality]
    ds.Modality = modality
    ds.StudyDate, ds.StudyTime = "20240102", "101010"
    ds.SeriesNumber = 1 if modality == "CT" else 2
    ds.InstanceNumber = number
    for tag, vr, value in SELECTED:
        ds.add_new(tag, vr, value)
    inner = Dataset()
    inner.PatientName = "Nested^Name"
    inner.PatientID = "NESTED1"
    inner.add_new(0x00080090, "PN", "Deep^Doctor")
    ds.add_new(0x00081120, "SQ", Sequence([inner]))
    ds.Rows, ds.Columns = 8, 8
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
    ds.PixelData = (np.arange(64, dtype=np.uint16) * (number + 1)).tobytes()
    meta(ds)
    return ds


for modality in ("CT", "MR"):
    os.makedirs(os.path.join(top, modality))
    for n in range(1, 4):
        path = os.path.join(top, modality, f"{modality}{n}")
        image(modality, n).save_as(path, write_like_original=False)
        if modality == "MR":
            subprocess.run(["dcmconv", "+ti", path, path + "X"], check=True)
            os.replace(path + "X", path)

wave = Dataset()
wave.SOPClassUID = "1.2.840.10008.5.1.4.1.1.9.1.1"
wave.SOPInstanceUID = generate_uid()
wave.StudyInstanceUID, wave.SeriesInstanceUID = STUDY, generate_uid()
wave.Modality = "ECG"
wave.PatientName = "Doe^John"
wave.PatientID = "PID000123"
channel = Dataset()
channel.NumberOfWaveformChannels = 1
channel.NumberOfWaveformSamples = 4
channel.SamplingFrequency = "500"
channel.WaveformBitsAllocated = 16
channel.WaveformSampleInterpretation = "SS"
channel.WaveformData = np.arange(4, dtype=np.int16).tobytes()
wave.WaveformSequence = Sequence([channel])
meta(wave)
wave.save_as(os.path.join(top, "WAVE"), write_like_original=False)

with open(os.path.join(top, "notes.txt"), "w") as f:
    f.write("not a DICOM file\n")

subprocess.run(["dcmmkdir", "-q", "+r", "+I", "+id", top, "+D", os.path.join(top, "DICOMDIR"), "CT"],
               check=True, cwd=top)

# Beside the tree: a JPEG file whose only fragment is no JPEG stream, so no frame decodes.
from pydicom.encaps import encapsulate  # noqa: E402
bad = image("CT", 9)
bad.PixelData = encapsulate([b"\xff\xd8 not a jpeg stream \xff\xd9"])
bad["PixelData"].VR = "OB"
meta(bad, "1.2.840.10008.1.2.4.50")
os.makedirs(os.path.join(sys.argv[1], "bad"))
bad.save_as(os.path.join(sys.argv[1], "bad", "JPEGBAD"), write_like_original=False)
