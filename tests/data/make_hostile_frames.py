# Small DICOM files whose headers claim far more than their data holds, written
# byte by byte (no DICOM library: the values are ones a library would refuse).
#
# usage: make_hostile_frames.py OUTDIR
# Every file is 4 x 4 8-bit MONOCHROME2 unless its name says otherwise:
#   native-<n>.dcm   Number of Frames n, native pixel data of 2 frames (ramps 0.. and 100..);
#                    native-2.dcm claims no more than it holds
#   rle-<n>.dcm      the same in RLE, 2 fragments, empty offset table
#   rle-65535.dcm    65535 x 65535, one RLE fragment of a few hundred bytes
#   rle-8192.dcm     8192 x 8192, the same fragment
#   jpeg-65535.dcm   65535 x 65535 baseline JPEG in a few hundred bytes
#   jpeg-8192.dcm    8192 x 8192, the same stream
#   jpeg-size.dcm    64 x 64 data set, SOF of 65535 x 65535
#   jpeg-255c.dcm    64 x 64 data set, SOF with 255 components
#   jpeg-3c.dcm      64 x 64 grey data set, SOF with 3 components
#   j2k-23170.dcm    23170 x 23170 data set and SIZ
#   j2k-size.dcm     64 x 64 data set, SIZ of 23170 x 23170
#   j2k-16384c.dcm   64 x 64 data set, SIZ with 16,384 components
import struct
import sys

out = sys.argv[1]
LONG_VRS = {b"OB", b"OW", b"SQ", b"UN", b"UT"}
EXPLICIT_LE = b"1.2.840.10008.1.2.1"
RLE = b"1.2.840.10008.1.2.5"
JPEG_BASELINE = b"1.2.840.10008.1.2.4.50"
J2K_LOSSLESS = b"1.2.840.10008.1.2.4.90"


def element(group, elem, vr, value):
    if len(value) % 2:
        value += b"\0" if vr in (b"UI", b"OB") else b" "
    if vr in LONG_VRS:
        return struct.pack("<HH2sHI", group, elem, vr, 0, len(value)) + value
    return struct.pack("<HH2sH", group, elem, vr, len(value)) + value


def us(value):
    return struct.pack("<H", value)


def item(data):
    return struct.pack("<HHI", 0xFFFE, 0xE000, len(data)) + data


def encapsulated(fragments):
    body = item(b"") + b"".join(item(f + (b"\0" if len(f) % 2 else b"")) for f in fragments)
    body += struct.pack("<HHI", 0xFFFE, 0xE0DD, 0)
    return struct.pack("<HH2sHI", 0x7FE0, 0x0010, b"OB", 0, 0xFFFFFFFF) + body


def write(name, syntax, rows, cols, pixel_data, frames=None, spp=1, pi=b"MONOCHROME2"):
    sop_class = b"1.2.840.10008.5.1.4.1.1.7"
    instance = b"1.2.826.0.1.3680043.8.498.2201." + str(abs(hash(name)) % 10**8).encode()
    meta = element(0x0002, 0x0001, b"OB", b"\0\1") + element(0x0002, 0x0002, b"UI", sop_class)
    meta += element(0x0002, 0x0003, b"UI", instance) + element(0x0002, 0x0010, b"UI", syntax)
    meta = element(0x0002, 0x0000, b"UL", struct.pack("<I", len(meta))) + meta
    ds = element(0x0008, 0x0016, b"UI", sop_class) + element(0x0008, 0x0018, b"UI", instance)
    ds += element(0x0008, 0x0060, b"CS", b"OT") + element(0x0010, 0x0010, b"PN", b"Hostile^Frames")
    ds += element(0x0028, 0x0002, b"US", us(spp)) + element(0x0028, 0x0004, b"CS", pi)
    if frames is not None:
        ds += element(0x0028, 0x0008, b"IS", str(frames).encode())
    ds += element(0x0028, 0x0010, b"US", us(rows)) + element(0x0028, 0x0011, b"US", us(cols))
    ds += element(0x0028, 0x0100, b"US", us(8)) + element(0x0028, 0x0101, b"US", us(8))
    ds += element(0x0028, 0x0102, b"US", us(7)) + element(0x0028, 0x0103, b"US", us(0))
    with open(f"{out}/{name}", "wb") as f:
        f.write(b"\0" * 128 + b"DICM" + meta + ds + pixel_data)


def rle_stream(segment):
    return struct.pack("<16I", 1, 64, *([0] * 14)) + segment


ramps = [bytes(range(16)), bytes(range(100, 116))]
for n in (2147483647, 4294967295, 100000000):
    write(f"native-{n}.dcm", EXPLICIT_LE, 4, 4, element(0x7FE0, 0x0010, b"OB", b"".join(ramps)), frames=n)
    write(f"rle-{n}.dcm", RLE, 4, 4, encapsulated([rle_stream(b"\x0f" + r) for r in ramps]), frames=n)
write("native-2.dcm", EXPLICIT_LE, 4, 4, element(0x7FE0, 0x0010, b"OB", b"".join(ramps)), frames=2)

# Runs of 128 zeros: 2 bytes each.
runs = rle_stream(b"\x81\x00" * 150)
write("rle-65535.dcm", RLE, 65535, 65535, encapsulated([runs]))
write("rle-8192.dcm", RLE, 8192, 8192, encapsulated([runs]))


def jpeg(width, height, components=1, data=200):
    dqt = b"\xff\xdb" + struct.pack(">H", 67) + b"\x00" + b"\x01" * 64
    comps = b"".join(bytes([c + 1, 0x11, 0]) for c in range(components))
    sof = b"\xff\xc0" + struct.pack(">HBHHB", 8 + 3 * components, 8, height, width, components) + comps
    # One code of one bit per table: DC difference 0 and end of block.
    dht = b"\xff\xc4" + struct.pack(">H", 2 + 2 * 17 + 2) + b"\x00" + b"\x01" + b"\x00" * 15 + b"\x00"
    dht += b"\x10" + b"\x01" + b"\x00" * 15 + b"\x00"
    sos = b"\xff\xda" + struct.pack(">HB", 6 + 2 * components, components)
    sos += b"".join(bytes([c + 1, 0]) for c in range(components)) + b"\x00\x3f\x00"
    return b"\xff\xd8" + dqt + sof + dht + sos + b"\x00" * data + b"\xff\xd9"


write("jpeg-65535.dcm", JPEG_BASELINE, 65535, 65535, encapsulated([jpeg(65535, 65535)]))
write("jpeg-8192.dcm", JPEG_BASELINE, 8192, 8192, encapsulated([jpeg(8192, 8192)]))
write("jpeg-size.dcm", JPEG_BASELINE, 64, 64, encapsulated([jpeg(65535, 65535)]))
write("jpeg-255c.dcm", JPEG_BASELINE, 64, 64, encapsulated([jpeg(64, 64, 255)]))
write("jpeg-3c.dcm", JPEG_BASELINE, 64, 64, encapsulated([jpeg(64, 64, 3)]))


def j2k(width, height, components=1):
    siz = struct.pack(">HHIIIIIIIIH", 38 + 3 * components, 0, width, height, 0, 0, width, height, 0, 0, components)
    siz += b"\x07\x01\x01" * components
    cod = struct.pack(">HBBHBBBBBB", 12, 0, 0, 1, 0, 5, 4, 4, 0, 1)
    qcd = struct.pack(">HB", 19, 0x40) + bytes([8 << 3] * 16)
    sot = struct.pack(">HHIBB", 10, 0, 0, 0, 1)
    return (b"\xff\x4f\xff\x51" + siz + b"\xff\x52" + cod + b"\xff\x5c" + qcd + b"\xff\x90" + sot
            + b"\xff\x93" + b"\x00" * 16 + b"\xff\xd9")


write("j2k-23170.dcm", J2K_LOSSLESS, 23170, 23170, encapsulated([j2k(23170, 23170)]))
write("j2k-size.dcm", J2K_LOSSLESS, 64, 64, encapsulated([j2k(23170, 23170)]))
write("j2k-16384c.dcm", J2K_LOSSLESS, 64, 64, encapsulated([j2k(64, 64, 16384)]))
