# DICOM files whose pixel data this viewer cannot show, and one it can.
#
# usage: make_unsupported_pixels.py OUTDIR
# Writes, with pydicom and numpy (and gdcmconv --jpegls for the JPEG-LS file):
#   grey32.dcm   32 bits allocated MONOCHROME2
#   bit1.dcm     1 bit allocated MONOCHROME2
#   rgb16.dcm    16-bit RGB, native
#   jpegls.dcm   JPEG-LS Lossless, made by gdcmconv from an 8-bit grey file
#   jpegbad.dcm  JPEG Baseline whose only fragment is garbage
#   htj2k.dcm    an HTJ2K syntax UID (no decoder here) with a garbage fragment
#   good.dcm     8x8 16-bit MONOCHROME2 (decodes)
# and cases.json: [{"file", "reason"}] with the reason the viewer names, as the
# header read back by pydicom describes it.
import json
import subprocess
import sys

import numpy as np
import pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.encaps import encapsulate
from pydicom.uid import ExplicitVRLittleEndian, JPEGBaseline8Bit, generate_uid

out = sys.argv[1]


def make(rows, cols, bits, spp=1, pi="MONOCHROME2", syntax=ExplicitVRLittleEndian, stored=None):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = syntax
    ds = Dataset()
    ds.file_meta = meta
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.SOPClassUID = meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.Modality = "OT"
    ds.PatientName = "Unsupported^Pixels"
    ds.PatientID = "UP1"
    ds.StudyInstanceUID = "1.2.826.0.1.3680043.8.498.77"
    ds.SeriesInstanceUID = "1.2.826.0.1.3680043.8.498.77.1"
    ds.SeriesNumber = 1
    ds.InstanceNumber = 1
    ds.SamplesPerPixel = spp
    ds.PhotometricInterpretation = pi
    if spp > 1:
        ds.PlanarConfiguration = 0
    ds.Rows = rows
    ds.Columns = cols
    ds.BitsAllocated = bits
    ds.BitsStored = stored or bits
    ds.HighBit = (stored or bits) - 1
    ds.PixelRepresentation = 0
    return ds


def save(ds, name, data, vr="OW"):
    if isinstance(data, bytes) and len(data) % 2:
        data += b"\0"
    ds.add_new(0x7FE00010, vr, data)
    if ds.file_meta.TransferSyntaxUID != ExplicitVRLittleEndian:
        ds["PixelData"].is_undefined_length = True
    ds.save_as(f"{out}/{name}", write_like_original=False)


def saved(name):
    return pydicom.dcmread(f"{out}/{name}", stop_before_pixels=True)


cases = []
rng = np.random.default_rng(5)

save(make(8, 8, 32), "grey32.dcm", np.arange(64, dtype=np.uint32).tobytes())
cases.append({"file": "grey32.dcm", "reason": f"Bits Allocated {saved('grey32.dcm').BitsAllocated} is not supported"})

save(make(8, 8, 1), "bit1.dcm", np.packbits(rng.integers(0, 2, 64, dtype=np.uint8), bitorder="little").tobytes(), "OB")
cases.append({"file": "bit1.dcm", "reason": f"Bits Allocated {saved('bit1.dcm').BitsAllocated} is not supported"})

save(make(8, 8, 16, spp=3, pi="RGB"), "rgb16.dcm", rng.integers(0, 65535, 192, dtype=np.uint16).tobytes())
h = saved("rgb16.dcm")
cases.append({"file": "rgb16.dcm",
              "reason": f"Bits Allocated {h.BitsAllocated} with Samples per Pixel {h.SamplesPerPixel} is not supported"})

save(make(16, 16, 8), "jpegls_source.dcm", (np.arange(256) % 251).astype(np.uint8).tobytes(), "OB")
subprocess.run(["gdcmconv", "--jpegls", f"{out}/jpegls_source.dcm", f"{out}/jpegls.dcm"], check=True)
uid = saved("jpegls.dcm").file_meta.TransferSyntaxUID
assert uid == "1.2.840.10008.1.2.4.80", uid
cases.append({"file": "jpegls.dcm", "reason": f"JPEG-LS Lossless ({uid}) is not supported"})

save(make(8, 8, 8, syntax=JPEGBaseline8Bit), "jpegbad.dcm", encapsulate([bytes([0x55]) * 200]), "OB")
cases.append({"file": "jpegbad.dcm", "reason": "its first frame cannot be decoded"})

htj2k = "1.2.840.10008.1.2.4.201"
# Older pydicom does not know the syntax; it only needs to know it is a compressed one.
from pydicom._uid_dict import UID_dictionary
UID_dictionary.setdefault(htj2k, ("High-Throughput JPEG 2000 Image Compression (Lossless Only)",
                                  "Transfer Syntax", "", "", "HTJ2KLossless"))
save(make(8, 8, 16, syntax=htj2k), "htj2k.dcm", encapsulate([bytes([0x55]) * 200]), "OB")
cases.append({"file": "htj2k.dcm", "reason": f"transfer syntax {saved('htj2k.dcm').file_meta.TransferSyntaxUID} is not supported"})

good = make(8, 8, 16)
good.InstanceNumber = 2
save(good, "good.dcm", (np.arange(64, dtype=np.uint16) * 9).tobytes())

with open(f"{out}/cases.json", "w") as f:
    json.dump(cases, f)
