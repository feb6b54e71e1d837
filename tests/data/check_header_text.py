#!/usr/bin/python3
"""Checks a header text export against pydicom's reading of the DICOM file it came from.

Usage: check_header_text.py [--without-pixel-data] TEXT DICOM
The text must be UTF-16LE with a byte-order mark, one CR LF line per element of the file
(meta group, data set, items' elements one tab deeper, item tags themselves not listed), in
file order, each line "(gggg,eeee)<TAB>name<TAB>VR: vr<TAB>Length: n<TAB> Value: text". The
value text is checked where it is plain: text VRs (the stored bytes decoded under the
character set in force, padding blank kept) and US; other lines are checked up to their
length. With --without-pixel-data the text holds no line for the data set's (7FE0,0010).
Prints every difference and exits 1 when there is one.
"""
import re
import sys

import pydicom
from pydicom.dataelem import RawDataElement

TEXT_VRS = {"AE", "AS", "CS", "DA", "DS", "DT", "IS", "LO", "LT", "PN", "SH", "ST", "TM", "UI", "UT"}
CODECS = {"": "ascii", "ISO_IR 100": "latin-1", "ISO_IR 192": "utf-8"}
LINE = re.compile(r"^(\t*)\(([0-9A-F]{4}),([0-9A-F]{4})\)\t(.{48})\tVR: (\w*)\tLength: (\w+)\t (.*)$")

args = sys.argv[1:]
without_pixels = "--without-pixel-data" in args
text_path, dicom_path = [a for a in args if not a.startswith("--")]
raw = open(text_path, "rb").read()
problems = []
if not raw.startswith(b"\xff\xfe"):
    problems.append("no UTF-16LE byte-order mark")
body = raw[2:].decode("utf-16-le")  # strict: a broken surrogate fails here
if not body.endswith("\r\n"):
    problems.append("the last line does not end in CR LF")
lines = body.split("\r\n")[:-1]


def stored_bytes(dataset, tag):
    elem = dataset.get_item(tag)
    if isinstance(elem, RawDataElement):
        return elem.VR, elem.value or b""
    value = elem.value
    if isinstance(value, bytes):
        return elem.VR, value
    if isinstance(value, int):
        return elem.VR, value.to_bytes(4, "little")
    data = str(value).encode("ascii")
    if len(data) % 2:
        data += b"\0" if elem.VR == "UI" else b" "
    return elem.VR, data


def expected(dataset, depth, charset, out):
    for tag in sorted(dataset.keys()):
        vr, data = stored_bytes(dataset, tag)   # before dataset[tag] converts the raw element
        elem = dataset[tag]
        vr = vr or elem.VR
        value = None
        if vr in TEXT_VRS:
            value = "Value: " + data.rstrip(b"\0").decode(CODECS.get(charset, "latin-1")) if data else ""
        elif vr == "US":
            value = "Value: " + "".join("%d " % int.from_bytes(data[i:i + 2], "little")
                                        for i in range(0, len(data) - 1, 2)) if data else ""
        name = None if elem.tag.is_private or elem.tag.element == 0 else elem.name
        out.append((depth, "(%04X,%04X)" % (elem.tag.group, elem.tag.element), name, vr,
                    None if vr == "SQ" else str(len(data)), value))
        if vr == "SQ":
            for item in elem.value:
                own = item.get(0x00080005, None)
                expected(item, depth + 1, own.value if own is not None else charset, out)


ds = pydicom.dcmread(dicom_path)
rows = []
expected(ds.file_meta, 0, "", rows)
top = ds.get(0x00080005, None)
expected(ds, 0, top.value if top is not None else "", rows)
if without_pixels:
    rows = [r for r in rows if not (r[0] == 0 and r[1] == "(7FE0,0010)")]

if len(lines) != len(rows):
    problems.append("%d lines for %d elements" % (len(lines), len(rows)))
for n, (line, row) in enumerate(zip(lines, rows)):
    m = LINE.match(line)
    if not m:
        problems.append("line %d has no element layout: %r" % (n + 1, line))
        continue
    depth, tag, name, vr, length, value = row
    got = (len(m.group(1)), "(%s,%s)" % (m.group(2), m.group(3)), m.group(4), m.group(5), m.group(6), m.group(7))
    want = (depth, tag, None if name is None else (name[:45] + "..." if len(name) >= 48 else name.ljust(48)), vr,
            length, value)
    for what, a, b in zip(("depth", "tag", "name", "VR", "length", "value"), got, want):
        if b is not None and a != b:
            problems.append("line %d %s: %s %r, expected %r" % (n + 1, tag, what, a, b))
for p in problems:
    print(p)
sys.exit(1 if problems else 0)
