# Native pixel data fixtures and what pydicom decodes from them.
#
# usage: native_fixtures.py OUTDIR
# For every case NAME writes NAME.dcm and NAME.expected: the frames as pydicom
# (with numpy) reads them back from NAME.dcm, in the layout of our frame
# images: 8-bit grey or palette indices, little-endian 16-bit samples, R G B
# triplets, R G B A for ARGB and R G B 0 for CMYK. Palette cases also get
# NAME.rgb, pydicom's palette lookup of every pixel cut to 8 bits.
import sys
import numpy as np
import pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, ImplicitVRLittleEndian, ExplicitVRBigEndian, generate_uid
from pydicom.pixel_data_handlers.util import convert_color_space, apply_color_lut

out = sys.argv[1]
rng = np.random.default_rng(20261215)


def base(rows, cols, frames, pi, spp, bits, stored, signed=0, planar=None, syntax=ExplicitVRLittleEndian):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = syntax
    ds = Dataset()
    ds.file_meta = meta
    ds.is_little_endian = syntax != ExplicitVRBigEndian
    ds.is_implicit_VR = syntax == ImplicitVRLittleEndian
    ds.SOPClassUID = meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.Modality = "OT"
    ds.PatientName = "Native^Fixture"
    ds.PatientID = "NF1"
    ds.SamplesPerPixel = spp
    ds.PhotometricInterpretation = pi
    if planar is not None:
        ds.PlanarConfiguration = planar
    if frames > 1:
        ds.NumberOfFrames = frames
    ds.Rows = rows
    ds.Columns = cols
    ds.BitsAllocated = bits
    ds.BitsStored = stored
    ds.HighBit = stored - 1
    ds.PixelRepresentation = signed
    return ds


def save(name, ds, pixel_bytes, vr):
    if len(pixel_bytes) % 2:
        pixel_bytes += b"\0"
    ds.add_new(0x7FE00010, vr, pixel_bytes)
    ds.save_as(f"{out}/{name}.dcm", write_like_original=False)
    return pydicom.dcmread(f"{out}/{name}.dcm")


def write(name, data):
    with open(f"{out}/{name}", "wb") as f:
        f.write(data)


def stored(arr, planar):
    # (frames, rows, cols, samples) to the stored byte order.
    if planar:
        arr = arr.transpose(0, 3, 1, 2)
    return arr.tobytes()


def grey8(name, pi):
    frames, rows, cols = 3, 17, 33
    a = rng.integers(0, 256, (frames, rows, cols), dtype=np.uint8)
    back = save(name, base(rows, cols, frames, pi, 1, 8, 8), a.tobytes(), "OB")
    write(name + ".expected", back.pixel_array.astype(np.uint8).tobytes())


def grey16(name, signed, syntax=ExplicitVRLittleEndian):
    frames, rows, cols = 2, 19, 23
    dt = np.int16 if signed else np.uint16
    info = np.iinfo(dt)
    a = rng.integers(info.min, info.max + 1, (frames, rows, cols), dtype=np.int64).astype(dt)
    a[0, 0, :4] = [info.min, info.max, 0, 1]
    raw = a.astype(a.dtype.newbyteorder(">")).tobytes() if syntax == ExplicitVRBigEndian else a.tobytes()
    back = save(name, base(rows, cols, frames, "MONOCHROME2", 1, 16, 16, 1 if signed else 0, syntax=syntax), raw, "OW")
    write(name + ".expected", back.pixel_array.astype("<i2" if signed else "<u2").tobytes())


def grey12packed(name):
    # pydicom reads no packed 12-bit data, so numpy packs the values and they
    # are the expected frames.
    frames, rows, cols = 2, 7, 32
    a = rng.integers(0, 4096, (frames, rows, cols), dtype=np.uint16)
    a[0, 0, :4] = [0, 4095, 0x301, 0x452]
    v = a.reshape(-1, 2).astype(np.uint32)
    packed = np.empty((v.shape[0], 3), dtype=np.uint8)
    packed[:, 0] = v[:, 0] & 0xFF
    packed[:, 1] = (v[:, 0] >> 8) | ((v[:, 1] & 0x0F) << 4)
    packed[:, 2] = v[:, 1] >> 4
    save(name, base(rows, cols, frames, "MONOCHROME2", 1, 12, 12), packed.tobytes(), "OW")
    write(name + ".expected", a.astype("<u2").tobytes())


def colour(name, pi, spp, planar, convert):
    frames, rows, cols = 2, 13, 22
    a = rng.integers(0, 256, (frames, rows, cols, spp), dtype=np.uint8)
    a[0, 0, 0, :] = 255
    a[0, 0, 1, :] = 0
    a[0, 0, 2, :] = 128
    if pi in ("YBR_FULL", "YBR_FULL_422"):
        a[0, 0, 3] = [255, 128, 255]
    if pi == "YBR_FULL_422":
        # Two Y values, then the pair's Cb and Cr: a row takes 2 x columns bytes.
        ya = rng.integers(0, 256, (frames, rows, cols), dtype=np.uint8)
        cbcr = rng.integers(0, 256, (frames, rows, cols // 2, 2), dtype=np.uint8)
        groups = np.concatenate([ya.reshape(frames, rows, cols // 2, 2), cbcr], axis=-1)
        raw = groups.tobytes()
    else:
        raw = stored(a, planar)
    back = save(name, base(rows, cols, frames, pi, spp, 8, 8, planar=planar), raw, "OB")
    arr = back.pixel_array.reshape(frames, rows, cols, spp)
    write(name + ".expected", convert(arr).astype(np.uint8).tobytes())


def to_rgb(pi):
    return lambda arr: convert_color_space(arr, "YBR_FULL", "RGB", per_frame=True)


def cmyk(arr):
    c, m, y, k = (arr[..., i].astype(np.int32) for i in range(4))
    rgb0 = np.stack([255 - c - k, 255 - m - k, 255 - y - k, np.zeros_like(c)], axis=-1)
    return np.clip(rgb0, 0, 255)


def palette(name, bits, lut_bits):
    frames, rows, cols = 2, 11, 21
    entries = 256 if bits == 8 else 4096
    idx = rng.integers(0, entries, (frames, rows, cols), dtype=np.uint16)
    idx[0, 0, :2] = [0, entries - 1]
    ds = base(rows, cols, frames, "PALETTE COLOR", 1, bits, bits)
    raw = idx.astype(np.uint8).tobytes() if bits == 8 else idx.astype("<u2").tobytes()
    for k, (desc, data) in enumerate([(0x00281101, 0x00281201), (0x00281102, 0x00281202), (0x00281103, 0x00281203)]):
        if lut_bits == 8:
            lut = rng.integers(0, 256, entries, dtype=np.uint8).astype(np.uint8)
            lut[0], lut[-1] = 0, 255
            data_bytes = lut.tobytes()
        else:
            lut = rng.integers(0, 65536, entries, dtype=np.uint32).astype("<u2")
            lut[0], lut[-1] = 0, 65535
            data_bytes = lut.tobytes()
        ds.add_new(desc, "US", [entries if entries < 65536 else 0, 0, lut_bits])
        ds.add_new(data, "OW", data_bytes)
    back = save(name, ds, raw, "OB" if bits == 8 else "OW")
    ind = back.pixel_array.reshape(frames, rows, cols)
    write(name + ".expected", ind.astype(np.uint8 if bits == 8 else "<u2").tobytes())
    if lut_bits == 8 and entries > 256:
        # apply_color_lut casts the indices to the table's 8-bit type, so the
        # look-up of such tables is done here with the tables pydicom read.
        rgb = np.stack([np.frombuffer(back[t].value, dtype=np.uint8)[ind]
                        for t in (0x00281201, 0x00281202, 0x00281203)], axis=-1)
    else:
        rgb = apply_color_lut(ind, back)
    if rgb.dtype == np.uint16:
        rgb = rgb >> 8 if np.any(rgb >> 8) else rgb & 0xFF
    write(name + ".rgb", rgb.astype(np.uint8).tobytes())


grey8("mono2_8", "MONOCHROME2")
grey8("mono1_8", "MONOCHROME1")
grey12packed("mono2_12packed")
grey16("mono2_16u", False)
grey16("mono2_16s", True)
grey16("mono2_16s_implicit", True, ImplicitVRLittleEndian)
grey16("mono2_16u_bigendian", False, ExplicitVRBigEndian)
colour("rgb_planar0", "RGB", 3, 0, lambda a: a)
colour("rgb_planar1", "RGB", 3, 1, lambda a: a)
colour("ybr_full_planar0", "YBR_FULL", 3, 0, to_rgb("YBR_FULL"))
colour("ybr_full_planar1", "YBR_FULL", 3, 1, to_rgb("YBR_FULL"))
colour("ybr_full_422", "YBR_FULL_422", 3, 0, to_rgb("YBR_FULL_422"))
colour("argb_planar0", "ARGB", 4, 0, lambda a: a[..., [1, 2, 3, 0]])
colour("argb_planar1", "ARGB", 4, 1, lambda a: a[..., [1, 2, 3, 0]])
colour("cmyk_planar0", "CMYK", 4, 0, cmyk)
colour("cmyk_planar1", "CMYK", 4, 1, cmyk)
palette("palette8_lut8", 8, 8)
palette("palette8_lut16", 8, 16)
palette("palette16_lut8", 16, 8)
palette("palette16_lut16", 16, 16)
