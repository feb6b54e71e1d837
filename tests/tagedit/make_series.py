#!/usr/bin/env python3
"""Fixtures of the Multi-File Editor and DICOMDIR Editor tests, written into argv[1].

series/IMG0 .. IMG9  ten CT files of one series, 16 x 16 16-bit: they differ in (0008,0018) and
                     (0020,0013); IMG3 differs in one value nested in (0008,1115); IMG5 lacks
                     (0008,0080); IMG7 and IMG8 are JPEG lossless (dcmcjpeg +e1); every file has
                     group lengths (dcmconv +g)
series/DICOMDIR      dcmmkdir over the ten files
undefined/DICOMDIR   the same DICOMDIR through dcmconv -e (undefined lengths)
implicit/DICOMDIR    the same through dcmconv +ti: implicit VR, its offsets left as they were
                     (so they point between records)
common.txt           the tags pydicom finds equal in all ten files, "gggg,eeee" one a line"""
import os
import shutil
import subprocess
import sys

import numpy as np
import pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian, generate_uid

root = sys.argv[1]
series = os.path.join(root, 'series')
os.makedirs(series)
CT = '1.2.840.10008.5.1.4.1.1.2'
study, ser, ref = generate_uid(), generate_uid(), generate_uid()


def item(**values):
    it = Dataset()
    for k, v in values.items():
        setattr(it, k, v)
    return it


for n in range(10):
    ds = Dataset()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = CT
    ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.is_little_endian, ds.is_implicit_VR = True, False
    ds.SpecificCharacterSet = 'ISO_IR 100'
    ds.ImageType = ['ORIGINAL', 'PRIMARY', 'AXIAL']
    ds.SOPClassUID = CT
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.StudyDate, ds.StudyTime, ds.AccessionNumber = '20240105', '101010', 'A1'
    ds.Modality, ds.Manufacturer = 'CT', 'Varlo Tests'
    if n != 5:
        ds.InstitutionName = 'Varlo Hospital'
    ds.ReferringPhysicianName = 'Ref^Doc'
    ds.StudyDescription = 'Multi edit'
    ds.ReferencedSeriesSequence = Sequence([
        item(ReferencedSOPClassUID=CT, ReferencedSOPInstanceUID=ref,
             SeriesDescription='Changed' if n == 3 else 'Same'),
        item(ReferencedSOPClassUID=CT, ReferencedSOPInstanceUID=ref, SeriesDescription='Second')])
    ds.PatientName, ds.PatientID = 'Multi^Edit', 'P1'
    ds.PatientBirthDate, ds.PatientSex = '19700101', 'F'
    ds.SliceThickness = '1.5'
    ds.KVP = '120'
    ds.StudyInstanceUID, ds.SeriesInstanceUID = study, ser
    ds.StudyID, ds.SeriesNumber, ds.InstanceNumber = 'S1', 1, n + 1
    ds.ImagePositionPatient = ['0', '0', str(n)]
    ds.ImageOrientationPatient = ['1', '0', '0', '0', '1', '0']
    ds.FrameOfReferenceUID = ref
    ds.PositionReferenceIndicator = ''
    ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, 'MONOCHROME2'
    ds.Rows = ds.Columns = 16
    ds.PixelSpacing = ['0.5', '0.5']
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
    ds.RescaleIntercept, ds.RescaleSlope = '-1024', '1'
    ds.PixelData = ((np.arange(256) * (n + 3)) % 4096).astype(np.uint16).tobytes()
    plain = os.path.join(root, 'plain%d' % n)
    ds.save_as(plain, write_like_original=False)
    if n in (7, 8):
        subprocess.run(['dcmcjpeg', '+e1', plain, plain + 'j'], check=True)
        plain += 'j'
    subprocess.run(['dcmconv', '+g', plain, os.path.join(series, 'IMG%d' % n)], check=True)

subprocess.run(['dcmmkdir', '-q', '+id', series, '-Pdv', '+D', os.path.join(series, 'DICOMDIR')]
               + ['IMG%d' % n for n in range(10)], check=True, cwd=series)
undefined = os.path.join(root, 'undefined')
os.makedirs(undefined)
subprocess.run(['dcmconv', '-e', '+F', os.path.join(series, 'DICOMDIR'), os.path.join(undefined, 'DICOMDIR')], check=True)
implicit = os.path.join(root, 'implicit')
os.makedirs(implicit)
subprocess.run(['dcmconv', '+ti', '+F', os.path.join(series, 'DICOMDIR'), os.path.join(implicit, 'DICOMDIR')], check=True)


def flat(ds):
    out = {}
    for elem in ds.file_meta:
        out[elem.tag] = elem
    for elem in ds:
        out[elem.tag] = elem
    return out


def same(a, b):
    if a.VR != b.VR:
        return False
    if a.VR == 'SQ':
        return len(a.value) == len(b.value) and all(x == y for x, y in zip(a.value, b.value))
    return a.value == b.value


files = [flat(pydicom.dcmread(os.path.join(series, 'IMG%d' % n))) for n in range(10)]
common = []
for tag, elem in files[0].items():
    if tag.group == 0x7FE0 or tag.element == 0:
        continue
    if all(tag in f and same(elem, f[tag]) for f in files[1:]):
        common.append('%04X,%04X' % (tag.group, tag.element))
with open(os.path.join(root, 'common.txt'), 'w') as f:
    f.write('\n'.join(sorted(common)) + '\n')
with open(os.path.join(root, 'done'), 'w') as f:
    f.write('ok\n')
