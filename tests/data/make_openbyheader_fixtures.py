#!/usr/bin/python3
"""Files for the Open By Header tests, written into argv[1]:

image.001    a 16 x 16 MONOCHROME2 CT image in ISO_IR 100 with patient, study, physician and
             image elements, private groups 0009 and 0029, empty elements and a sequence
IMG          the same image under a name without a dot
notdicom.txt a text file
sub/         an empty folder
pipe         a FIFO nobody writes to
"""
import os
import shutil
import sys

import numpy as np
from pydicom.dataelem import DataElement
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence

out = sys.argv[1]
meta = FileMetaDataset()
meta.FileMetaInformationVersion = b"\x00\x01"
meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.2"
meta.MediaStorageSOPInstanceUID = "1.2.3.4.5"
meta.TransferSyntaxUID = "1.2.840.10008.1.2.1"
meta.ImplementationClassUID = "1.2.3.9"
meta.ImplementationVersionName = "VLTEST"

ds = Dataset()
ds.file_meta = meta
ds.is_little_endian = True
ds.is_implicit_VR = False
ds.SpecificCharacterSet = "ISO_IR 100"
ds.ImageType = ["ORIGINAL", "PRIMARY", "AXIAL"]
ds.SOPClassUID = meta.MediaStorageSOPClassUID
ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
ds.StudyDate = "20240102"
ds.SeriesDate = "20240102"
ds.ContentDate = "20240103"
ds.StudyTime = "101500"
ds.ContentTime = "101600"
ds.AccessionNumber = "ACC7"
ds.Modality = "CT"
ds.ReferringPhysicianName = "Ref^Doc"
ds.add(DataElement(0x00080092, "ST", ""))
ds.StudyDescription = "HEAD"
ds.SeriesDescription = "AXIAL"
ds.OperatorsName = "Op^One"
ds.add(DataElement(0x00090010, "LO", "VLTEST"))
ds.add(DataElement(0x00091001, "UL", 7))
ds.add(DataElement(0x00091002, "LO", ""))
ds.add(DataElement(0x00100010, "PN", "M\u00fcller^Hans".encode("latin-1")))
ds.PatientID = "P7"
ds.add(DataElement(0x00100030, "DA", ""))
ds.PatientSex = "M"
item = Dataset()
item.ReferencedSOPClassUID = "1.2.840.10008.5.1.4.1.1.2"
item.ReferencedSOPInstanceUID = "1.2.3.4.6"
ds.ReferencedImageSequence = Sequence([item])
ds.StudyInstanceUID = "1.2.3.4"
ds.SeriesInstanceUID = "1.2.3.4.1"
ds.StudyID = "S1"
ds.SeriesNumber = "2"
ds.InstanceNumber = "3"
ds.add(DataElement(0x00291010, "LO", "PRIVATE"))
ds.SamplesPerPixel = 1
ds.PhotometricInterpretation = "MONOCHROME2"
ds.Rows = 16
ds.Columns = 16
ds.BitsAllocated = 16
ds.BitsStored = 12
ds.HighBit = 11
ds.PixelRepresentation = 0
ds.add(DataElement(0x00321032, "PN", "Req^Doc"))
ds.add(DataElement(0x00324000, "LT", "no comment"))
pixels = (np.arange(256, dtype=np.uint16).reshape(16, 16) * 16)
ds.PixelData = pixels.tobytes()
ds.save_as(os.path.join(out, "image.001"), write_like_original=False)
shutil.copyfile(os.path.join(out, "image.001"), os.path.join(out, "IMG"))
with open(os.path.join(out, "notdicom.txt"), "w") as f:
    f.write("not a DICOM file\n")
os.mkdir(os.path.join(out, "sub"))
os.mkfifo(os.path.join(out, "pipe"))
