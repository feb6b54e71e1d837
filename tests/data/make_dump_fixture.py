#!/usr/bin/python3
"""Writes the small data set whose header dump tests/data/dump_expected.txt holds.

Every meta element is given, so the file does not depend on the pydicom version.
Usage: make_dump_fixture.py OUT
"""
import sys

from pydicom.dataelem import DataElement
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence

meta = FileMetaDataset()
meta.FileMetaInformationVersion = b"\x00\x01"
meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
meta.MediaStorageSOPInstanceUID = "1.2.3.4"
meta.TransferSyntaxUID = "1.2.840.10008.1.2.1"
meta.ImplementationClassUID = "1.2.3.9"
meta.ImplementationVersionName = "VLTEST"

ds = Dataset()
ds.file_meta = meta
ds.is_little_endian = True
ds.is_implicit_VR = False
ds.SpecificCharacterSet = "ISO_IR 100"
ds.SOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
ds.SOPInstanceUID = "1.2.3.4"
ds.add(DataElement(0x00089459, "FL", 2.5))
ds.add(DataElement(0x00091001, "UL", 4294967295))
ds.add(DataElement(0x00100010, "PN", "M\u00fcller^J\u00f6rg".encode("latin-1")))
ds.add(DataElement(0x00100020, "LO", ""))

plain = Dataset()
plain.ReferencedSOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
plain.ReferencedSOPInstanceUID = "1.2.3.5"
own = Dataset()
own.add(DataElement(0x00080005, "CS", "ISO_IR 192"))
own.add(DataElement(0x00080104, "LO", "\u0141\u00f3d\u017a".encode("utf-8")))
ds.ReferencedImageSequence = Sequence([plain, own])

ds.add(DataElement(0x00180088, "DS", "-1.5"))
ds.add(DataElement(0x00186020, "SL", [-7, 7]))
ds.add(DataElement(0x00204000, "LT", "  two leading blanks"))
ds.Rows = 2
ds.Columns = 2
ds.BitsAllocated = 16
ds.add(DataElement(0x00280106, "SS", -1))
ds.add(DataElement(0x00409212, "FD", [0.5, -2.25]))
ds.add(DataElement(0x7FE00010, "OW", bytes([0x00, 0xFF, 0x10, 0x02, 0x01, 0x00, 0x02, 0x00])))
ds.save_as(sys.argv[1], write_like_original=False)
