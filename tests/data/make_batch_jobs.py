#!/usr/bin/python3
"""Folders for the batch jobs that write beside each file (movies, header texts, frame files).
argv[1]: the output folder. Made with pydicom (explicit VR little endian) and dcmcjpeg:
  jobs/multi.dcm      3 frames, 16-bit MONOCHROME2 12x16, every frame different
  jobs/color.dcm      2 frames, 8-bit RGB 6x5
  jobs/jpegll.dcm     multi.dcm through dcmcjpeg +e1 (JPEG lossless, first-order prediction)
  jobs/ct.0001.dcm    1 frame with a character set and a nested sequence
  jobs/IM0001         1 frame, no extension
  jobs/notes.txt      no DICOM
  jobs/sub/inner.dcm  2 frames, 8-bit
  five/f1.dcm..f5.dcm 2 frames each
  big/big.dcm         1200 frames, 8-bit 4x4
  movies/IM.0001.dcm  5 frames 8-bit 32x24, frame time 40; movies/single.dcm 1 frame
  mframe/             3 frames each, with the multi-frame elements of their classes: sc.dcm a
                      Multi-frame Grayscale Byte Secondary Capture (Frame Increment Pointer to
                      Frame Time), nm.dcm an NM image (pointer to two US vectors, frame 2 from
                      the second of two detectors, each with its item), us.dcm an
                      ultrasound multi-frame (pointer to a Frame Time Vector), enh.dcm an
                      enhanced MR (Per-frame Functional Groups, frame k at In-Stack Position k)
"""
import os
import subprocess
import sys

import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian, generate_uid

root = sys.argv[1]


def image(rows, cols, frames, bits=16, samples=1, modality="CT", seed=1):
    ds = Dataset()
    ds.SOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
    ds.SOPInstanceUID = generate_uid()
    ds.StudyInstanceUID = generate_uid()
    ds.SeriesInstanceUID = generate_uid()
    ds.Modality = modality
    ds.PatientName = "Jobs^Patient"
    ds.PatientID = "JOBS1"
    ds.StudyDate, ds.StudyTime = "20240102", "101010"
    ds.SeriesNumber = 3
    ds.InstanceNumber = 7
    ds.Rows, ds.Columns = rows, cols
    ds.SamplesPerPixel = samples
    ds.PhotometricInterpretation = "RGB" if samples == 3 else "MONOCHROME2"
    if samples == 3:
        ds.PlanarConfiguration = 0
    ds.BitsAllocated = bits
    ds.BitsStored = 12 if bits == 16 else 8
    ds.HighBit = ds.BitsStored - 1
    ds.PixelRepresentation = 0
    if frames > 1:
        ds.NumberOfFrames = frames
    rng = np.random.default_rng(seed)
    top = 4096 if bits == 16 else 256
    shape = (frames, rows, cols, samples) if samples > 1 else (frames, rows, cols)
    pixels = rng.integers(0, top, size=shape, dtype=np.uint16 if bits == 16 else np.uint8)
    for k in range(frames):   # frames told apart even where the random values meet
        pixels[k].flat[0] = k % top
    ds.PixelData = pixels.tobytes()
    m = FileMetaDataset()
    m.MediaStorageSOPClassUID = ds.SOPClassUID
    m.MediaStorageSOPInstanceUID = ds.SOPInstanceUID
    m.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.file_meta = m
    ds.preamble = b"\0" * 128
    ds.is_little_endian, ds.is_implicit_VR = True, False
    return ds


def save(ds, *parts):
    path = os.path.join(root, *parts)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    ds.save_as(path, write_like_original=False)
    return path


multi = save(image(12, 16, 3), "jobs", "multi.dcm")
save(image(6, 5, 2, bits=8, samples=3, seed=2), "jobs", "color.dcm")
subprocess.run(["dcmcjpeg", "+e1", multi, os.path.join(root, "jobs", "jpegll.dcm")], check=True)
ct = image(8, 8, 1, seed=3)
ct.SpecificCharacterSet = "ISO_IR 100"
ct.PatientName = "M\u00fcller^J\u00fcrgen"
inner = Dataset()
inner.ReferencedSOPClassUID = "1.2.840.10008.5.1.4.1.1.2"
inner.ReferencedSOPInstanceUID = generate_uid()
ct.ReferencedImageSequence = Sequence([inner])
save(ct, "jobs", "ct.0001.dcm")
save(image(8, 8, 1, seed=4), "jobs", "IM0001")
with open(os.path.join(root, "jobs", "notes.txt"), "w") as f:
    f.write("no DICOM here\n")
save(image(4, 6, 2, bits=8, seed=5), "jobs", "sub", "inner.dcm")
for n in range(1, 6):
    save(image(8, 8, 2, bits=8, seed=10 + n), "five", "f%d.dcm" % n)
save(image(4, 4, 1200, bits=8, seed=6), "big", "big.dcm")
movie = image(24, 32, 5, bits=8, seed=7)
movie.FrameTime = "40"
movie.WindowCenter, movie.WindowWidth = "128", "256"
save(movie, "movies", "IM.0001.dcm")
save(image(24, 32, 1, bits=8, seed=8), "movies", "single.dcm")


def multiframe(sop, modality, seed):
    ds = image(8, 8, 3, bits=8, modality=modality, seed=seed)
    ds.SOPClassUID = sop
    ds.file_meta.MediaStorageSOPClassUID = sop
    return ds


sc = multiframe("1.2.840.10008.5.1.4.1.1.7.2", "OT", 20)
sc.ConversionType = "WSD"
sc.FrameIncrementPointer = 0x00181063
sc.FrameTime = "40"
save(sc, "mframe", "sc.dcm")
nm = multiframe("1.2.840.10008.5.1.4.1.1.20", "NM", 21)
nm.ImageType = ["ORIGINAL", "PRIMARY", "STATIC", "EMISSION"]
nm.FrameIncrementPointer = [0x00540010, 0x00540020]
nm.NumberOfEnergyWindows, nm.EnergyWindowVector = 1, [1, 1, 1]
nm.NumberOfDetectors, nm.DetectorVector = 2, [1, 2, 1]
detectors = []
for n in (1, 2):
    detector = Dataset()
    detector.FocalDistance = [100 * n]
    detectors.append(detector)
nm.DetectorInformationSequence = Sequence(detectors)
save(nm, "mframe", "nm.dcm")
us = multiframe("1.2.840.10008.5.1.4.1.1.3.1", "US", 22)
us.ImageType = ["ORIGINAL", "PRIMARY"]
us.FrameIncrementPointer = 0x00181065
us.FrameTimeVector = ["0", "40", "50"]
save(us, "mframe", "us.dcm")
enh = multiframe("1.2.840.10008.5.1.4.1.1.4.1", "MR", 23)
frames = []
for k in range(3):
    content = Dataset()
    content.InStackPositionNumber = k + 1
    content.StackID = "1"
    frame = Dataset()
    frame.FrameContentSequence = Sequence([content])
    frames.append(frame)
enh.PerFrameFunctionalGroupsSequence = Sequence(frames)
enh.SharedFunctionalGroupsSequence = Sequence([Dataset()])
save(enh, "mframe", "enh.dcm")
