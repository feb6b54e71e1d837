#!/usr/bin/python3
"""Checks an anonymized copy against its source with every Anonymizing Options switch on:
the bytes `cmp -l` lists are exactly bytes of the values the rule selects, at the offsets
pydicom's value_tell gives; pydicom reads every selected value of the copy, top level, nested
and after the pixel data, as blanks (text VRs) or zeros; both files have one size.
argv: source copy [tag...]: the tags given (hex, "FFFAFFFA") are sequences the copier cannot
see into (implicit VR, defined length, unknown to its dictionary): nothing in them changes.
A deflated source is compared inflated: the copy keeps the source's meta group bytes, then a
raw deflate stream whose data set differs from the source's only in those values. The copy is
never byte-identical to the source.
Prints "OK <blanked elements>" or the faults."""
import struct
import sys
import zlib

import pydicom
from pydicom.datadict import dictionary_VR
from pydicom.dataelem import RawDataElement

SELECTED = {0x00080050, 0x00101010, 0x00100030, 0x00101005, 0x00100032, 0x00081040, 0x00082111, 0x00181000,
            0x00081080, 0x00102160, 0x00204000, 0x00080081, 0x00080080, 0x00101060, 0x00102180, 0x00081070,
            0x00101000, 0x00101001, 0x00104000, 0x001021B0, 0x00100020, 0x00101040, 0x00100010, 0x00102154,
            0x00100040, 0x00081050, 0x00181030, 0x00081060, 0x00081048, 0x00080090, 0x0008103E, 0x00101020,
            0x00081010, 0x00081030, 0x00200010, 0x00101030}
NOT_TEXT = {"AT", "FL", "FD", "SL", "SS", "UL", "US", "OB", "OW", "SQ"}
UNDEFINED = 0xFFFFFFFF


def vr_of(raw):
    if raw.VR:
        return raw.VR
    try:
        return dictionary_VR(raw.tag).split(" ")[0]
    except KeyError:
        return "UN"


OPAQUE = set()


def blanked(ds, nested, found, path="", base=0):
    """(offset, length, fill, name) of every value the rule blanks. pydicom counts the
    value_tell of elements inside a sequence of defined length from that sequence's value."""
    for tag in list(ds.keys()):
        raw = ds.get_item(tag)
        vr = vr_of(raw) if isinstance(raw, RawDataElement) else raw.VR
        name = f"{path}({tag.group:04X},{tag.element:04X})"
        if vr == "SQ" and int(tag) in OPAQUE:
            continue
        if vr == "SQ":
            # pydicom parses sequences of undefined length at once, keeping no raw element.
            undefined = not isinstance(raw, RawDataElement) or raw.length == UNDEFINED
            inner = base if undefined else base + raw.value_tell
            for n, item in enumerate(ds[tag].value):
                blanked(item, True, found, f"{name}[{n}]", inner)
            continue
        fill = None
        if vr == "PN" and (nested or tag.group & 1):
            fill = 0x20
        elif int(tag) in SELECTED:
            fill = 0x00 if vr in NOT_TEXT else 0x20
        if fill is not None and raw.length not in (0, UNDEFINED):
            found.append((base + raw.value_tell, raw.length, fill, name, raw.value))
    return found


DEFLATED = "1.2.840.10008.1.2.1.99"


def flat(path, faults):
    """The file's bytes, or for a deflated file its meta group's bytes and the inflated data
    set, with the offset pydicom's value_tell of the data set counts from."""
    raw = open(path, "rb").read()
    ds = pydicom.dcmread(path)
    if str(ds.file_meta.TransferSyntaxUID) != DEFLATED:
        return raw, 0, ds
    (group_length,) = struct.unpack("<I", raw[140:144])   # (0002,0000) UL, explicit VR LE
    start = 144 + group_length
    try:
        data = zlib.decompress(raw[start:], -zlib.MAX_WBITS)
    except zlib.error as e:
        faults.append(f"{path}: no raw deflate stream after the meta group ({e})")
        data = b""
    return raw[:start] + data, start, ds


def main():
    source, copy = sys.argv[1], sys.argv[2]
    OPAQUE.update(int(t, 16) for t in sys.argv[3:])
    faults = []
    if open(source, "rb").read() == open(copy, "rb").read():
        faults.append("the copy is byte-identical to the source")
    src, src_base, src_ds = flat(source, faults)
    out, out_base, out_ds = flat(copy, faults)
    if src_base != out_base or src[:src_base] != out[:out_base]:
        faults.append("the meta group changed")
    if len(src) != len(out):
        faults.append(f"sizes differ: {len(src)} {len(out)}")
    values = blanked(src_ds, False, [], base=src_base)
    expected = {}
    for tell, length, fill, name, value in values:
        if src[tell:tell + length] != value:
            faults.append(f"{name}: value_tell {tell} does not hold the value")
        for p in range(tell, tell + length):
            expected[p] = (fill, name)
    changed = {p for p in range(min(len(src), len(out))) if src[p] != out[p]}
    want = {p for p, (fill, _) in expected.items() if p < len(src) and src[p] != fill}
    for p in sorted(changed - want):
        faults.append(f"byte {p} changed outside the selected values")
    for p in sorted(want - changed):
        faults.append(f"byte {p} of {expected[p][1]} not blanked")
    # The copy as pydicom reads it.
    for tell, length, fill, name, _ in blanked(out_ds, False, [], base=out_base):
        if out[tell:tell + length] != bytes([fill]) * length:
            faults.append(f"{name} reads {out[tell:tell + length]!r}")
    if faults:
        print("\n".join(faults[:40]))
        return 1
    print(f"OK {len(values)}")
    return 0


sys.exit(main())
