#!/usr/bin/python3
"""Writes the fuzz seeds: small images (16x16, a few frames) in every transfer
syntax the decoders take, made by pydicom and the dcmtk and gdcm tools, a
DICOMDIR, and upper-layer PDUs with DIMSE messages, each under 64 KB, into
OUT/<target>/.
Usage: make_seeds.py OUT
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.filebase import DicomBytesIO
from pydicom.filewriter import write_dataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian, ImplicitVRLittleEndian, generate_uid

SC = "1.2.840.10008.5.1.4.1.1.7"
out = sys.argv[1]
work = tempfile.mkdtemp(prefix="vlseeds-")


def image(name, rows=16, cols=16, frames=1, spp=1, alloc=8, stored=8, signed=0, photometric=None,
          extra=None):
    """A native explicit little endian file with a gradient."""
    y, x = np.mgrid[0:rows, 0:cols]
    top = (1 << stored) - 1
    planes = []
    for f in range(frames):
        g = ((x * 7 + y * 3 + f * 40) % (top + 1)).astype(np.int64)
        planes.append(np.stack([(g + 50 * c) % (top + 1) for c in range(spp)], -1) if spp > 1 else g)
    arr = np.array(planes)
    if signed:
        arr = arr - (1 << (stored - 1))
        arr = arr.astype("<i2")
    else:
        arr = arr.astype("<u1" if alloc == 8 else "<u2")
    ds = Dataset()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.file_meta.MediaStorageSOPClassUID = SC
    ds.SOPClassUID = SC
    ds.SOPInstanceUID = generate_uid()
    ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID
    ds.StudyInstanceUID = generate_uid()
    ds.SeriesInstanceUID = generate_uid()
    ds.PatientName = "Fuzz^Seed"
    ds.PatientID = "F1"
    ds.Modality = "OT"
    ds.Rows, ds.Columns = rows, cols
    ds.SamplesPerPixel = spp
    ds.PhotometricInterpretation = photometric or ("RGB" if spp == 3 else "MONOCHROME2")
    if spp > 1:
        ds.PlanarConfiguration = 0
    ds.BitsAllocated, ds.BitsStored, ds.HighBit = alloc, stored, stored - 1
    ds.PixelRepresentation = signed
    if frames > 1:
        ds.NumberOfFrames = frames
    if extra:
        extra(ds)
    ds.PixelData = arr.tobytes()
    ds.is_little_endian, ds.is_implicit_VR = True, False
    path = os.path.join(work, name + ".dcm")
    ds.save_as(path, write_like_original=False)
    return path


def palette(ds):
    for c, name in enumerate(("Red", "Green", "Blue")):
        setattr(ds, name + "PaletteColorLookupTableDescriptor", [256, 0, 16])
        lut = ((np.arange(256) * (c + 1) * 97) % 65536).astype("<u2")
        setattr(ds, name + "PaletteColorLookupTableData", lut.tobytes())


def voi_and_overlay(ds):
    ds.WindowCenter, ds.WindowWidth = 2048, 4096
    ds.RescaleIntercept, ds.RescaleSlope = -1024, 1
    item = Dataset()
    item.LUTDescriptor = [256, 0, 12]
    item.add_new(0x00283006, "US", list(range(0, 4096, 16)))
    ds.VOILUTSequence = Sequence([item])
    ds.add_new(0x60000010, "US", 16)
    ds.add_new(0x60000011, "US", 16)
    ds.add_new(0x60000040, "CS", "G")
    ds.add_new(0x60000050, "SS", [1, 1])
    ds.add_new(0x60000100, "US", 1)
    ds.add_new(0x60000102, "US", 0)
    ds.add_new(0x60003000, "OW", bytes(range(32)))


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


native = {
    "mono8": image("mono8"),
    "mono8x3": image("mono8x3", frames=3),
    "mono1_12": image("mono1_12", alloc=16, stored=12, photometric="MONOCHROME1"),
    "signed16": image("signed16", alloc=16, stored=16, signed=1, extra=voi_and_overlay),
    "rgb8": image("rgb8", spp=3),
    "rgb8x2": image("rgb8x2", spp=3, frames=2),
    "palette8": image("palette8", photometric="PALETTE COLOR", extra=palette),
}
seeds = dict(native)
for name, path in native.items():
    for flag, ts in (("+ti", "implicit"), ("+tb", "bigendian"), ("+td", "deflated")):
        target = os.path.join(work, "%s_%s.dcm" % (name, ts))
        run("dcmconv", flag, path, target)
        seeds["%s_%s" % (name, ts)] = target
codecs = [
    ("rle", ["dcmcrle"], ("mono8x3", "signed16", "rgb8", "palette8")),
    ("jpegbase", ["dcmcjpeg", "+eb"], ("mono8", "rgb8x2")),
    ("jpegext", ["dcmcjpeg", "+ee"], ("mono1_12",)),
    ("jpegll", ["dcmcjpeg", "+e1"], ("mono8x3", "signed16", "rgb8")),
    ("jpegll14", ["dcmcjpeg", "+el"], ("mono1_12",)),
    ("jpegll_sv7pt2", ["dcmcjpeg", "+el", "+sv", "7", "+pt", "2"], ("signed16",)),
    ("j2k", ["gdcmconv", "--j2k"], ("mono8x3", "signed16", "rgb8")),
    ("j2klossy", ["gdcmconv", "--j2k", "--lossy", "-q", "30"], ("mono8", "rgb8")),
]
for suffix, tool, sources in codecs:
    for name in sources:
        target = os.path.join(work, "%s_%s.dcm" % (name, suffix))
        run(*tool, native[name], target)
        seeds["%s_%s" % (name, suffix)] = target

here = os.path.dirname(os.path.abspath(__file__))

# Lossless JPEG with restart intervals and precisions the dcmtk coder does not write.
sys.path.insert(0, os.path.join(here, "..", "pixeldata"))
import lossless_jpeg  # noqa: E402

for name, (spp, alloc, precision, predictor, pt, restart) in {
    "jpegll_p12_sv5_ri4": (1, 16, 12, 5, 0, 4),
    "jpegll_p6_sv2_pt1_ri1": (1, 8, 6, 2, 1, 1),
    "jpegll_rgb_sv4_ri3": (3, 8, 8, 4, 0, 3),
}.items():
    y, x = np.mgrid[0:16, 0:16]
    samples = np.stack([(x * 5 + y * 3 + 40 * c) % (1 << precision) for c in range(spp)], -1)
    target = os.path.join(work, name + ".dcm")
    lossless_jpeg.wrap(target, lossless_jpeg.code(samples, precision, predictor, pt, restart), 16, 16, spp, alloc,
                       precision)
    seeds[name] = target

# A CT with nested and private sequences and values of every binary width.
seeds["ct_sequences"] = os.path.join(work, "ct_sequences.dcm")
run("/usr/bin/python3", os.path.join(here, "..", "data", "make_dicom_fixture.py"), seeds["ct_sequences"],
    "--private-sequence")

# A data set without preamble and meta group (the raw read).
raw = Dataset()
raw.PatientName = "Raw^Seed"
raw.Rows, raw.Columns = 4, 4
raw.SamplesPerPixel, raw.BitsAllocated, raw.BitsStored, raw.HighBit = 1, 8, 8, 7
raw.PhotometricInterpretation = "MONOCHROME2"
raw.PixelRepresentation = 0
raw.PixelData = bytes(range(16))
raw.is_little_endian, raw.is_implicit_VR = True, True
seeds["raw_implicit"] = os.path.join(work, "raw_implicit.dcm")
raw.save_as(seeds["raw_implicit"], write_like_original=True)

# A DICOMDIR over the small file set the DICOMDIR tests use.
fileset = os.path.join(work, "fileset")
run("/usr/bin/python3", os.path.join(here, "..", "data", "make_fileset.py"), fileset)
run("dcmmkdir", "+r", "+id", fileset, "+D", os.path.join(fileset, "DICOMDIR"))
seeds["dicomdir"] = os.path.join(fileset, "DICOMDIR")


# Upper-layer PDUs and DIMSE messages, laid out by hand from the protocol's tables.
def item(kind, value):
    return struct.pack(">BBH", kind, 0, len(value)) + value


def pdu(kind, value):
    return struct.pack(">BBI", kind, 0, len(value)) + value


def pdata(*pdvs):
    return pdu(4, b"".join(struct.pack(">IBB", len(v) + 2, 1, control) + v for control, v in pdvs))


def dataset(ds, implicit=True, little=True):
    fp = DicomBytesIO()
    fp.is_implicit_VR, fp.is_little_endian = implicit, little
    write_dataset(fp, ds)
    return fp.getvalue()


def command(**fields):
    ds = Dataset()
    for keyword, value in fields.items():
        setattr(ds, keyword, value)
    body = dataset(ds)
    return struct.pack("<HHII", 0, 0, 4, len(body)) + body


user = item(0x50, item(0x51, struct.pack(">I", 16384)) + item(0x52, b"1.2.3.4") + item(0x55, b"SEED"))
context = item(0x20, b"\x01\0\0\0" + item(0x30, b"1.2.840.10008.1.1") + item(0x40, b"1.2.840.10008.1.2")
               + item(0x40, b"1.2.840.10008.1.2.1"))
header = struct.pack(">HH", 1, 0) + b"ARCHIVE".ljust(16) + b"VIEWER".ljust(16) + bytes(32)
appctx = item(0x10, b"1.2.840.10008.3.1.1.1")
identity = item(0x58, b"\x01\0\0\x04user\0\0")
net_seeds = {
    "assoc_rq": pdu(1, header + appctx + context + user),
    "assoc_rq_identity": pdu(1, header + appctx + context + item(0x50, user[4:] + identity)),
    "assoc_ac": pdu(2, header + appctx + item(0x21, b"\x01\0\0\0" + item(0x40, b"1.2.840.10008.1.2")) + user),
    "assoc_ac_refused": pdu(2, header + appctx + item(0x21, b"\x01\0\x03\0" + item(0x40, b"1.2.840.10008.1.2"))
                            + user),
    "assoc_rj": pdu(3, b"\0\x01\x01\x07"),
    "abort": pdu(7, b"\0\0\0\0"),
    "release": pdu(5, bytes(4)),
}
echo_rsp = command(AffectedSOPClassUID="1.2.840.10008.1.1", CommandField=0x8030,
                   MessageIDBeingRespondedTo=100, CommandDataSetType=0x0101, Status=0)
net_seeds["echo_rsp"] = pdata((3, echo_rsp))
net_seeds["echo_rsp_split"] = pdata((1, echo_rsp[:20])) + pdata((3, echo_rsp[20:])) + net_seeds["release"]
match = Dataset()
match.PatientName, match.StudyInstanceUID, match.QueryRetrieveLevel = "Seed^One", "1.2.3", "STUDY"
pending = command(AffectedSOPClassUID="1.2.840.10008.5.1.4.1.2.2.1", CommandField=0x8020,
                  MessageIDBeingRespondedTo=100, CommandDataSetType=0, Status=0xFF00)
final = command(AffectedSOPClassUID="1.2.840.10008.5.1.4.1.2.2.1", CommandField=0x8020,
                MessageIDBeingRespondedTo=100, CommandDataSetType=0x0101, Status=0)
for name, implicit, little in (("implicit", True, True), ("explicit", False, True), ("big", False, False)):
    net_seeds["find_" + name] = (pdata((3, pending)) + pdata((2, dataset(match, implicit, little)))
                                 + pdata((3, pending), (2, dataset(match, implicit, little))) + pdata((3, final)))
for name, data in net_seeds.items():
    seeds["net_" + name] = os.path.join(work, "net_%s.pdu" % name)
    with open(seeds["net_" + name], "wb") as f:
        f.write(data)

targets = {
    "net": [n for n in seeds if n.startswith("net_")],
    "read": [n for n in seeds if not n.startswith("net_")],
    "decode": [n for n in seeds if n != "dicomdir" and not n.startswith("net_")],
    "display": [n for n in seeds if n != "dicomdir" and not n.startswith("net_")],
    "dicomdir": ["dicomdir", "mono8"],
}
for target, names in targets.items():
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    for name in names:
        size = os.path.getsize(seeds[name])
        if size > 65536:
            sys.exit("seed %s is %d bytes, over 64 KB" % (name, size))
        shutil.copy(seeds[name], os.path.join(folder, name + ".dcm"))
shutil.rmtree(work)
print("%d seeds in %s" % (len(seeds), out))
