#!/usr/bin/python3
"""File pairs of the file comparison tests, written into argv[1].

left.dcm is made with pydicom; right "&<b>".dcm is a copy of it changed with dcmodify: a
changed value, an added element, an element only on the right that sorts after every element of the left, a differing
item, two more items, US 1\\2\\3 made 1\\2, ISO_IR 192 text outside the BMP, an element erased.
same.dcm is a plain copy of left.dcm. Both files' implementation UID and name are then set to
fixed values so that the report does not follow the dcmtk version.
"""
import shutil
import subprocess
import sys

import pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian

out = sys.argv[1]
SC = "1.2.840.10008.5.1.4.1.1.7"


def item(i):
    it = Dataset()
    it.ReferencedSOPClassUID = SC
    it.ReferencedSOPInstanceUID = "1.2.3.9.%d" % i
    return it


meta = FileMetaDataset()
meta.MediaStorageSOPClassUID = SC
meta.MediaStorageSOPInstanceUID = "1.2.3.4.1"
meta.TransferSyntaxUID = ExplicitVRLittleEndian
meta.ImplementationClassUID = "1.2.3.4.5.6.7"
meta.ImplementationVersionName = "VLTEST"
ds = Dataset()
ds.file_meta = meta
ds.is_little_endian = True
ds.is_implicit_VR = False
ds.SpecificCharacterSet = "ISO_IR 192"
ds.SOPClassUID = SC
ds.SOPInstanceUID = "1.2.3.4.1"
ds.StudyDate = "20240102"
ds.Modality = "OT"
refs = [item(i) for i in range(3)]
purpose = Dataset()
purpose.CodeValue = "121311"
purpose.CodingSchemeDesignator = "DCM"
refs[0].PurposeOfReferenceCodeSequence = Sequence([purpose])
ds.ReferencedImageSequence = Sequence(refs)
ds.add_new(0x00081161, "UL", [3000000000])
ds.PatientName = "Doe^John"
ds.PatientID = "ID1"
ds.PatientComments = "Smile \U0001F600 <&>\u00fc"
ds.add_new(0x00181310, "US", [1, 2, 3])
ds.add_new(0x00189087, "FD", [1.5, -2.25])
ds.SamplesPerPixel = 1
ds.PhotometricInterpretation = "MONOCHROME2"
ds.Rows = 2
ds.Columns = 2
ds.PixelSpacing = ["0.5", "0.5"]
ds.BitsAllocated = 8
ds.BitsStored = 8
ds.HighBit = 7
ds.PixelRepresentation = 0
# Undefined lengths, as a reader meets them in files of other writers.
ds["ReferencedImageSequence"].is_undefined_length = True
ds.ReferencedImageSequence[0]["PurposeOfReferenceCodeSequence"].is_undefined_length = True
for it in ds.ReferencedImageSequence:
    it.is_undefined_length_sequence_item = True
left = out + "/left.dcm"
right = out + '/right "&<b>".dcm'
ds.save_as(left, write_like_original=False)
shutil.copyfile(left, out + "/same.dcm")
shutil.copyfile(left, right)

subprocess.run(
    ["dcmodify", "-nb", "-nmu",
     "-m", "(0010,0010)=Doe^Jane",
     "-i", "(0010,0030)=19700101",
     "-m", "(0010,4000)=Grin \U0001F601!",
     "-m", "(0018,1310)=1\\2",
     "-e", "(0018,9087)",
     "-m", "(0008,1140)[1].(0008,1155)=1.2.3.9.99",
     "-i", "(0008,1140)[3].(0008,1150)=" + SC,
     "-i", "(0008,1140)[4].(0008,1150)=" + SC,
     "-i", "(0040,0254)=Step <1>",
     right],
    check=True)

# dcmodify writes its own implementation UID and name into the file meta.
d = pydicom.dcmread(right)
d.file_meta.ImplementationClassUID = meta.ImplementationClassUID
d.file_meta.ImplementationVersionName = meta.ImplementationVersionName
d.save_as(right, write_like_original=True)
