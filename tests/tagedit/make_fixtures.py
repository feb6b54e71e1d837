#!/usr/bin/env python3
"""Fixtures of the File Editor and sequence editor tests, written into argv[1].

base.dcm      explicit VR little endian CT, 16 x 16 16-bit, with a nested sequence of three
              items (0008,1115) whose first item holds its own (0008,0005) "ISO_IR 100" and a
              nested (0008,1140) sequence, a private group 0009, Patient Comments (LT) of 8191
              and Image Comments (LT) of 8192 characters
implicit.dcm  base through dcmconv +ti
bigendian.dcm base through dcmconv +tb
grouplen.dcm  base through dcmconv +g (group lengths everywhere)
undefined.dcm base through dcmconv -e (sequences and items of undefined length)
implicitundef.dcm  base through dcmconv +ti -e
jpeg.dcm      a three-frame 8-bit image through dcmcjpeg +e1 (lossless, encapsulated)
sr.dcm, pr.dcm, srx.dcm   Modality "SR", "PR" and "SRX" (the last one is not refused)"""
import subprocess
import sys

import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian, generate_uid

root = sys.argv[1]
CT = '1.2.840.10008.5.1.4.1.1.2'
SC = '1.2.840.10008.5.1.4.1.1.7'


def base(sop_class, modality):
    ds = Dataset()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = sop_class
    ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.SOPClassUID = sop_class
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.StudyDate = '20240105'
    ds.StudyTime = '101010'
    ds.AccessionNumber = 'A1'
    ds.Modality = modality
    ds.Manufacturer = 'Varlo Tests'
    ds.ReferringPhysicianName = 'Ref^Doc'
    ds.PatientName = 'Editor^Test'
    ds.PatientID = 'P1'
    ds.PatientBirthDate = '19700101'
    ds.PatientSex = 'F'
    ds.StudyInstanceUID = generate_uid()
    ds.SeriesInstanceUID = generate_uid()
    ds.StudyID = 'S1'
    ds.StudyDescription = 'Delete me'
    ds.SeriesNumber = 1
    ds.InstanceNumber = 1
    return ds


def image(ds, rows, cols, bits, frames=1):
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows, ds.Columns = rows, cols
    ds.BitsAllocated = bits
    ds.BitsStored = bits
    ds.HighBit = bits - 1
    ds.PixelRepresentation = 0
    dtype = np.uint16 if bits == 16 else np.uint8
    pixels = (np.arange(frames * rows * cols) * 7 % (1 << bits)).astype(dtype)
    if frames > 1:
        ds.NumberOfFrames = frames
    ds.PixelData = pixels.tobytes()


def item(**values):
    it = Dataset()
    for k, v in values.items():
        setattr(it, k, v)
    return it


ct = base(CT, 'CT')
ct.ImageType = ['ORIGINAL', 'PRIMARY', 'AXIAL']
ct.PatientComments = 'c' * 8191
ct.ImageComments = 'i' * 8192
first = item(SpecificCharacterSet='ISO_IR 100', ReferencedSOPClassUID=CT,
             ReferencedSOPInstanceUID=generate_uid(), SeriesDescription='Sèrie ün')
first.ReferencedImageSequence = Sequence([item(ReferencedSOPClassUID=CT, ReferencedSOPInstanceUID=generate_uid()),
                                          item(ReferencedSOPClassUID=CT, ReferencedSOPInstanceUID=generate_uid())])
ct.ReferencedSeriesSequence = Sequence([
    first,
    item(ReferencedSOPClassUID=CT, ReferencedSOPInstanceUID=generate_uid(), SeriesDescription='Second'),
    item(ReferencedSOPClassUID=CT, ReferencedSOPInstanceUID=generate_uid(), SeriesDescription='Third'),
])
ct.add_new(0x00090010, 'LO', 'VARLO TEST')
ct.add_new(0x00091001, 'LO', 'private one')
ct.add_new(0x00091002, 'LO', 'private two')
ct.RescaleIntercept = '-1024'
ct.RescaleSlope = '1'
image(ct, 16, 16, 16)
ct.save_as(root + '/base.dcm', write_like_original=False)


def conv(name, *args):
    subprocess.run(['dcmconv', *args, root + '/base.dcm', root + '/' + name], check=True)


conv('implicit.dcm', '+ti')
conv('bigendian.dcm', '+tb')
conv('grouplen.dcm', '+g')
conv('undefined.dcm', '-e')
conv('implicitundef.dcm', '+ti', '-e')

mf = base(SC, 'OT')
mf.ConversionType = 'WSD'
image(mf, 32, 24, 8, frames=3)
mf.save_as(root + '/native.dcm', write_like_original=False)
subprocess.run(['dcmcjpeg', '+e1', root + '/native.dcm', root + '/jpeg.dcm'], check=True)

for name, modality in (('sr.dcm', 'SR'), ('pr.dcm', 'PR'), ('srx.dcm', 'SRX')):
    d = base(SC, modality)
    image(d, 4, 4, 8)
    d.save_as(root + '/' + name, write_like_original=False)

open(root + '/done', 'w').close()
