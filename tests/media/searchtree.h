#pragma once
// The folder tree of the search tests, written by pydicom under argv[1]/tree: five images with
// patient and study fields, a lower-case "dicomdir" image, a text file, a folder link back up
// the tree (sub/loop) and a FIFO.
inline const char* const kSearchTreeScript = R"PY(
import os, sys
import numpy as np
import pydicom.config
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
pydicom.config.settings.writing_validation_mode = pydicom.config.IGNORE
root = sys.argv[1]
def write(rel, name=None, pid='P0', physician=None, study_id='1', date=None, modality='CT', frames=None):
    ds = Dataset()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
    ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.SpecificCharacterSet = 'ISO_IR 100'
    if date is not None:
        ds.add_new(0x00080020, 'DA', date)
    ds.Modality = modality
    if physician is not None:
        ds.ReferringPhysicianName = physician
        ds.add_new(0x00081050, 'PN', physician)
    if name is not None:
        ds.PatientName = name
    ds.PatientID = pid
    ds.StudyInstanceUID = generate_uid()
    ds.SeriesInstanceUID = generate_uid()
    ds.StudyID = study_id
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows = 4
    ds.Columns = 4
    ds.BitsAllocated = 16
    ds.BitsStored = 12
    ds.HighBit = 11
    ds.PixelRepresentation = 0
    n = frames or 1
    if frames:
        ds.NumberOfFrames = frames
    ds.PixelData = (np.arange(16 * n, dtype=np.uint16) % 4096).tobytes()
    full = os.path.join(root, rel)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    ds.save_as(full, write_like_original=False)
tree = os.path.join(root, 'tree')
write('tree/a.dcm', 'Smith^John', 'P1', 'House^Greg', '7', '20240101')
write('tree/b.dcm', 'Doe^Jane', 'P2', None, 'ABC', '20241231', 'MR', 3)
write('tree/c.dcm', None, 'P3', None, '9', '2024.06.15')
write('tree/d.dcm', 'Smithson^Al', 'P4', None, '7', '20250101')
write('tree/dicomdir', 'Smith^Hidden', 'P9', None, '7', '20240101')
write('tree/sub/e.dcm', 'Smith^Anna', 'P5', None, '8', '20240315')
with open(os.path.join(tree, 'notes.txt'), 'w') as f:
    f.write('not a DICOM file\n')
os.symlink('..', os.path.join(tree, 'sub', 'loop'))
os.mkfifo(os.path.join(tree, 'fifo'))
)PY";
