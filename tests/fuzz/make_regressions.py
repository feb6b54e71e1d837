#!/usr/bin/env python3
"""Writes the hand-made regression inputs of the fuzz targets whose bytes a fuzzer would take
long to find: python3 tests/fuzz/make_regressions.py [folder] (default: tests/fuzz/regressions)."""
import os
import struct
import sys
import zlib


def el_explicit(group, element, vr, value, little=True, length=None):
    e = "<" if little else ">"
    if length is None:
        length = len(value)
    if vr in (b"OB", b"OW", b"OF", b"SQ", b"UT", b"UN"):
        return struct.pack(e + "HH2sHI", group, element, vr, 0, length) + value
    return struct.pack(e + "HH2sH", group, element, vr, length) + value


def el_implicit(group, element, value, length=None):
    if length is None:
        length = len(value)
    return struct.pack("<HHI", group, element, length) + value


def even(text):
    b = text.encode()
    return b + (b"\0" if len(b) % 2 else b"")


def meta(syntax):
    body = (el_explicit(0x0002, 0x0001, b"OB", b"\0\1")
            + el_explicit(0x0002, 0x0002, b"UI", even("1.2.840.10008.5.1.4.1.1.7"))
            + el_explicit(0x0002, 0x0003, b"UI", even("1.2.3.4"))
            + el_explicit(0x0002, 0x0010, b"UI", even(syntax)))
    return (b"\0" * 128 + b"DICM"
            + el_explicit(0x0002, 0x0000, b"UL", struct.pack("<I", len(body))) + body)


def claimed_sequence():
    """A 484-byte file whose sequence claims 2 GiB and holds one short item."""
    head = meta("1.2.840.10008.1.2.1")
    head += el_explicit(0x0008, 0x0016, b"UI", even("1.2.840.10008.5.1.4.1.1.7"))
    head += el_explicit(0x0008, 0x0060, b"CS", even("OT"))
    seq = el_explicit(0x0008, 0x1115, b"SQ", b"", length=0x80000000)
    item = el_explicit(0x0008, 0x0100, b"SH", even("CODE"))
    size = len(head) + len(seq) + 8 + len(item) + 8
    item += el_explicit(0x0008, 0x0104, b"LO", b"x" * (484 - size))
    return head + seq + struct.pack("<HHI", 0xFFFE, 0xE000, len(item)) + item


def claimed_value():
    """A sequence, its item and a text in it each claiming 2 GiB, the text holding 64 bytes."""
    data = meta("1.2.840.10008.1.2.1")
    data += el_explicit(0x0008, 0x0060, b"CS", even("OT"))
    data += el_explicit(0x0008, 0x1115, b"SQ", b"", length=0x80000000)
    data += struct.pack("<HHI", 0xFFFE, 0xE000, 0x80000000)
    data += el_explicit(0x0008, 0x0100, b"SH", even("CODE"))
    data += el_explicit(0x0040, 0xA160, b"UT", b"z" * 64, length=0x80000000)
    return data


def j2k_many_tiles():
    """A JPEG 2000 frame of 255 x 257 whose SIZ names 65,535 tiles of one pixel each."""
    rows, cols = 257, 255
    siz = struct.pack(">HHHIIIIIIIIH", 0xFF51, 41, 0, cols, rows, 0, 0, 1, 1, 0, 0, 1) + bytes([7, 1, 1])
    cod = struct.pack(">HHBBHBBBBBB", 0xFF52, 12, 0, 0, 1, 0, 5, 4, 4, 0, 1)
    qcd = struct.pack(">HHB", 0xFF5C, 4, 0x40) + b"\x40"
    stream = struct.pack(">H", 0xFF4F) + siz + cod + qcd
    stream += struct.pack(">HHHIBB", 0xFF90, 10, 0, 14, 0, 1) + struct.pack(">H", 0xFF93)
    stream += struct.pack(">H", 0xFFD9)
    if len(stream) % 2:
        stream += b"\0"
    data = meta("1.2.840.10008.1.2.4.90")
    data += el_explicit(0x0028, 0x0002, b"US", struct.pack("<H", 1))
    data += el_explicit(0x0028, 0x0004, b"CS", even("MONOCHROME2"))
    data += el_explicit(0x0028, 0x0010, b"US", struct.pack("<H", rows))
    data += el_explicit(0x0028, 0x0011, b"US", struct.pack("<H", cols))
    data += el_explicit(0x0028, 0x0100, b"US", struct.pack("<H", 8))
    data += el_explicit(0x0028, 0x0101, b"US", struct.pack("<H", 8))
    data += el_explicit(0x0028, 0x0102, b"US", struct.pack("<H", 7))
    data += el_explicit(0x0028, 0x0103, b"US", struct.pack("<H", 0))
    data += el_explicit(0x7FE0, 0x0010, b"OB", b"", length=0xFFFFFFFF)
    data += struct.pack("<HHI", 0xFFFE, 0xE000, 0)
    data += struct.pack("<HHI", 0xFFFE, 0xE000, len(stream)) + stream
    data += struct.pack("<HHI", 0xFFFE, 0xE0DD, 0)
    return data


def big_endian_group_0200_after_a_left_out_group():
    """A big-endian data set that reads, whose first group (0005) no file holds: written, it starts
    with (0200,0000), whose bytes read as (0002,0000) in little endian, behind the meta group."""
    group = el_explicit(0x0200, 0x0010, b"LO", even("FIRST GROUP"), little=False)
    group += el_explicit(0x0200, 0x1000, b"UN", b"", little=False)
    data = meta("1.2.840.10008.1.2.2")
    data += el_explicit(0x0005, 0x0010, b"LO", even("GONE"), little=False)
    data += el_explicit(0x0200, 0x0000, b"UL", struct.pack(">I", len(group)), little=False) + group
    data += el_explicit(0x0400, 0x0010, b"LO", even("LATER"), little=False)
    return data


def million_elements_deflated():
    """A deflated data set of a few kilobytes that inflates to a million and one empty elements."""
    start = el_explicit(0x0008, 0x0016, b"UI", even("1.2.840.10008.5.1.4.1.1.7"))
    start += el_explicit(0x0008, 0x0060, b"CS", even("OT"))
    empty = el_explicit(0x0019, 0x1000, b"LO", b"")
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    body = c.compress(start + empty * (1000001 - 5 - 2)) + c.flush()
    return meta("1.2.840.10008.1.2.1.99") + body


FILES = {
    "read/sequence-claiming-2-gib-in-a-484-byte-file.dcm": claimed_sequence,
    "read/value-claiming-2-gib-holding-64-bytes.dcm": claimed_value,
    "decode/j2k-header-naming-65535-tiles.dcm": j2k_many_tiles,
    "read/big-endian-group-0200-first-once-a-left-out-group-is-gone.dcm": big_endian_group_0200_after_a_left_out_group,
    "read/deflated-million-and-one-empty-elements.dcm": million_elements_deflated,
}

if __name__ == "__main__":
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "regressions")
    for name, make in FILES.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(make())
