#!/usr/bin/python3
"""Writes a small file set for DICOMDIR tests: two patients, the first with two
studies, series of one to three images, with every attribute the general
purpose DICOMDIR records need. File IDs are upper case, at most 8 characters; with --lower every folder and
file name is lower case (not allowed in a File ID, but found on real media).
With --many P,S,N: P patients of one study with S series of N images each.
Usage: make_fileset.py DIR [--lower] [--many P,S,N]
"""
import os
import sys

import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian

SC = "1.2.840.10008.5.1.4.1.1.7"
root = sys.argv[1]
lower = "--lower" in sys.argv[2:]
name = (lambda text: text.lower()) if lower else (lambda text: text)
layout = [  # patient, study, series, images
    ("P1", "ST1", "SE1", 2),
    ("P1", "ST1", "SE2", 1),
    ("P1", "ST2", "SE1", 3),
    ("P2", "ST1", "SE1", 1),
]
if "--many" in sys.argv[2:]:
    patients, series, images = map(int, sys.argv[sys.argv.index("--many") + 1].split(","))
    layout = [("P%d" % (p + 1), "ST1", "SE%d" % (s + 1), images) for p in range(patients) for s in range(series)]
n = 0
for p, (pat, study, series, images) in enumerate(layout):
    for i in range(images):
        n += 1
        uid = "1.2.826.0.1.3680043.9.7433.%d" % n
        meta = FileMetaDataset()
        meta.MediaStorageSOPClassUID = SC
        meta.MediaStorageSOPInstanceUID = uid
        meta.TransferSyntaxUID = ExplicitVRLittleEndian
        meta.ImplementationClassUID = "1.2.826.0.1.3680043.9.7433.1"
        ds = Dataset()
        ds.file_meta = meta
        ds.is_little_endian = True
        ds.is_implicit_VR = False
        ds.SOPClassUID = SC
        ds.SOPInstanceUID = uid
        ds.PatientName = "Patient^" + pat
        ds.PatientID = "ID" + pat
        ds.StudyDate = "20240102"
        ds.StudyTime = "101010"
        ds.StudyID = study
        ds.AccessionNumber = "A" + pat + study
        ds.StudyInstanceUID = "1.2.826.0.1.3680043.9.7433.900.%s.%s" % (pat[1:], study[2:])
        ds.StudyDescription = "Study " + study
        ds.Modality = "OT"
        ds.SeriesInstanceUID = "%s.%s" % (ds.StudyInstanceUID, series[2:])
        ds.SeriesNumber = int(series[2:])
        ds.InstanceNumber = i + 1
        ds.ConversionType = "WSD"
        ds.SamplesPerPixel = 1
        ds.PhotometricInterpretation = "MONOCHROME2"
        ds.Rows = 4
        ds.Columns = 4
        ds.BitsAllocated = 8
        ds.BitsStored = 8
        ds.HighBit = 7
        ds.PixelRepresentation = 0
        ds.PixelData = (np.arange(16, dtype=np.uint8) * (n + 1)).tobytes()
        folder = os.path.join(root, name(pat), name(study), name(series))
        os.makedirs(folder, exist_ok=True)
        ds.save_as(os.path.join(folder, name("IM%d" % (i + 1))), write_like_original=False)
