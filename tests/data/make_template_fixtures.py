#!/usr/bin/python3
"""Template anonymization fixtures: two small CT files (one without Patient's Name, both with
file meta), and bare implicit VR little endian templates written by dcmconv -F +ti: one with
Patient's Name and SOP Instance UID 1.2.3, one with a SOP Instance UID of 62 characters, one
carrying pixel data. argv[1]: the output folder."""
import os
import subprocess
import sys

import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian

out = sys.argv[1]
CT = "1.2.840.10008.5.1.4.1.1.2"


def image(name, patient, uid):
    ds = Dataset()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = CT
    ds.file_meta.MediaStorageSOPInstanceUID = uid
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.is_little_endian, ds.is_implicit_VR = True, False
    ds.SOPClassUID = CT
    ds.SOPInstanceUID = uid
    if patient:
        ds.PatientName = patient
    ds.PatientID = "PID-" + name
    ds.StudyInstanceUID = "1.9.1"
    ds.SeriesInstanceUID = "1.9.1.1"
    ds.Modality = "CT"
    ds.InstitutionName = "General Hospital"
    ds.Rows, ds.Columns = 4, 4
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
    ds.PixelData = (np.arange(16, dtype=np.uint16) * 10).tobytes()
    ds.save_as(os.path.join(out, name + ".dcm"), write_like_original=False)


def template(name, **values):
    ds = Dataset()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = CT
    ds.file_meta.MediaStorageSOPInstanceUID = "1.2.3"
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.is_little_endian, ds.is_implicit_VR = True, False
    for key, value in values.items():
        setattr(ds, key, value)
    source = os.path.join(out, name + ".src.dcm")
    ds.save_as(source, write_like_original=False)
    subprocess.run(["dcmconv", "-F", "+ti", source, os.path.join(out, name + ".vat")], check=True)


image("a", "Doe^John", "1.9.1.1.1")
image("b", None, "1.9.1.1.2")
image("c", "Roe^Jane", "1.9.1.1.3")
template("name", PatientName="Tmpl^Name", SOPInstanceUID="1.2.3")
template("longuid", SOPInstanceUID="1." + "2" * 60)          # 62 characters: ".1" still fits, ".10" not
template("pixels", PatientName="Tmpl^Name", Rows=4, Columns=4, BitsAllocated=16,
         PixelData=bytes(32))
with open(os.path.join(out, "broken.vat"), "wb") as f:
    f.write(b"\x10\x00\x10\x00\xff\xff\x00\x00garbage")
