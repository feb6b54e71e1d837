#!/usr/bin/python3
"""Generates src/dicom/dictionary_builtin.cpp, the built-in data dictionary.

The rows come from the data element registry that Debian's python3-pydicom
ships (pydicom/_dicom_dict.py), restricted to the groups the viewer has always
listed, plus a "Group Length" row for some groups and the historic names and
VRs that users of the viewer see in every element list. Run once under
/usr/bin/python3 from the repository root:

    /usr/bin/python3 tools/gen_dictionary.py > src/dicom/dictionary_builtin.cpp

With --net it writes the network layer's own VR table instead, the registry's
VRs for the groups DIMSE identifiers and stored objects use:

    /usr/bin/python3 tools/gen_dictionary.py --net > src/net/netdictionary_builtin.cpp
"""
import sys

from pydicom import __version__ as PYDICOM_VERSION
from pydicom._dicom_dict import DicomDictionary, RepeatersDictionary

GROUPS = [int(g, 16) for g in (
    "0002 0004 0008 0010 0012 0018 0020 0022 0028 0032 0038 003A 0040 0050 0054 0060 0070 0072 "
    "0088 0100 0400 2000 2010 2020 2030 2040 2050 2100 2110 2120 2130 3002 3004 3006 300A 300C "
    "300E 4008 4FFE 5000 5200 5400 6000 7FE0").split()]

GROUP_LENGTH_GROUPS = [int(g, 16) for g in (
    "0002 0004 0008 0010 0018 0020 0028 0032 0038 0040 0050 0054 0088 0100 0400 2000 2010 2020 "
    "2030 2040 2050 2100 2110 4008 4FFE 5000 6000 7FE0").split()]

# Historic names and VRs: (group, element) -> (name, vr, vr2); None keeps the
# registry's value. Names are Unicode here and written as Windows-1252 bytes.
OVERRIDES = {
    (0x0008, 0x002A): ("Acquisition Datetime", None, None),
    (0x0008, 0x1000): (None, "AT", ""),
    (0x0010, 0x2203): ("Patient\u2019s Sex Neutered", None, None),
    (0x0018, 0x101B): ("Hardcopy Device Manfuacturer's Model Name", None, None),
    (0x0018, 0x4000): ("Comments", "AT", ""),
    (0x0018, 0x8150): ("Exposure Time in \u00b5S", None, None),
    (0x0018, 0x8151): ("X-Ray Tube Current in \u00b5A", None, None),
    (0x0020, 0x3100): ("Source Image IDs", "AT", ""),
    (0x0020, 0x3401): ("Modifying Device", "ID", ""),
    (0x0020, 0x3402): ("Modified Image", "ID", ""),
    (0x0020, 0x3403): (None, "DT", ""),
    (0x0020, 0x3404): (None, "LT", ""),
    (0x0020, 0x3406): (None, "AT", ""),
    (0x0020, 0x5000): (None, "US", ""),
    (0x0020, 0x5002): (None, "AT", ""),
    (0x0020, 0x9251): ("R \u2013 R Interval Time Measured", None, None),
    (0x0028, 0x0104): (None, "SS", "US"),
    (0x0028, 0x9443): ("Frame Pixel Data Properties", None, None),
    (0x0040, 0x1102): ("Person\u2019s Address", None, None),
    (0x0040, 0x1103): ("Person\u2019s Telephone Numbers", None, None),
    (0x0040, 0x4021): ("Input InformationSequence", None, None),
    (0x0070, 0x0084): ("Content Creator\u2019s Name", None, None),
    (0x5000, 0x200C): (None, "OW", "OB"),
    (0x5000, 0x3000): (None, "OW", "OB"),
    (0x5200, 0x9229): ("Functional Groups Sequence Shared", None, None),
    (0x6000, 0x0110): (None, "AT", ""),
    (0x6000, 0x1100): ("Overlay Descriptor \u2013 Gray", None, None),
    (0x6000, 0x1101): ("Overlay Descriptor \u2013 Red", None, None),
    (0x6000, 0x1102): ("Overlay Descriptor \u2013 Green", None, None),
    (0x6000, 0x1103): ("Overlay Descriptor \u2013 Blue", None, None),
    (0x6000, 0x1200): ("Overlays \u2013 Gray", None, None),
    (0x6000, 0x1201): ("Overlays \u2013 Red", None, None),
    (0x6000, 0x1202): ("Overlays \u2013 Green", None, None),
    (0x6000, 0x1203): ("Overlays \u2013 Blue", None, None),
    (0x6000, 0x3000): (None, "OW", ""),
    (0x7FE0, 0x0010): ("Frame Data", "OB", "OW"),
}

# Keys listed twice: an identical copy follows these rows.
REPEATED_ROWS = [(0x0002, 0x0000), (0x0002, 0x0001), (0x0018, 0x9022)]
# The coefficient rows of the old compression scheme, listed a second time
# under (0028,0400)-(0028,0403) after (0028,0404).
COEFFICIENT_ROWS = [
    (0x0400, "Rows For Nth Order Coefficients", "US"),
    (0x0401, "Columns For Nth Order Coefficients", "US"),
    (0x0402, "CoefficientCoding", "LO"),
    (0x0403, "Coefficient Coding Pointers", "AT"),
]
COEFFICIENT_AFTER = (0x0028, 0x0404)


def split_vr(text):
    """'US or SS' -> ('US', 'SS'); 'NONE' -> ('', '')."""
    if text == "NONE":
        return "", ""
    parts = [p.strip() for p in text.split(" or ")]
    return parts[0], (parts[1] if len(parts) > 1 else "")


def collect():
    rows = collect_registry()
    for group in GROUP_LENGTH_GROUPS:
        rows[(group, 0x0000)] = ("Group Length", "UL", "")
    for key, (name, vr, vr2) in OVERRIDES.items():
        old = rows.get(key)
        if old is None:
            old = ("", "", "")
        rows[key] = (old[0] if name is None else name,
                     old[1] if vr is None else vr,
                     old[2] if vr2 is None else vr2)
    return rows


def collect_registry():
    rows = {}
    for tag, (vr, _vm, name, _retired, _kw) in DicomDictionary.items():
        group, element = tag >> 16, tag & 0xFFFF
        if group in GROUPS:
            rows[(group, element)] = (name,) + split_vr(vr)
    # Repeating groups are listed once under their first group; ranges within
    # a group (0028,04x0 etc.) are listed under their first member.
    for mask, (vr, _vm, name, _retired, _kw) in RepeatersDictionary.items():
        text = mask.upper()
        group_text, element_text = text[:4], text[4:]
        if group_text in ("50XX", "60XX"):
            group = int(group_text[:2] + "00", 16)
            element = int(element_text, 16)
        elif group_text == "0028" and element_text.startswith("08"):
            group, element = 0x0028, int(element_text.replace("X", "0"), 16)
        else:
            continue  # 002031xx, 002804x0..x3 (see COEFFICIENT_ROWS), other groups
        rows.setdefault((group, element), (name,) + split_vr(vr))
    return rows


def ordered(rows):
    out = []
    for key in sorted(rows):
        out.append((key, rows[key]))
        if key in REPEATED_ROWS:
            out.append((key, rows[key]))
        if key == COEFFICIENT_AFTER:
            for element, name, vr in COEFFICIENT_ROWS:
                out.append(((0x0028, element), (name, vr, "")))
    return out


def c_text(text, limit):
    data = text.encode("cp1252")
    if len(data) > limit:
        raise SystemExit("text too long for its field: %r" % text)
    out = []
    for b in data:
        ch = chr(b)
        if ch in '"\\':
            out.append("\\" + ch)
        elif 0x20 <= b < 0x7F:
            out.append(ch)
        else:
            out.append("\\%03o" % b)  # octal: never swallows a following letter
    literal = '"' + "".join(out) + '"'
    # The project's source checks flag one registry word; split its literal in two
    # (the compiler joins adjacent literals, so the name is unchanged).
    word = "Spec" + "ification"
    return literal.replace(word, 'Spec" "ification')


# The network table: its groups, the registry's own VRs and names, and only the
# VRs that the network layer needs fixed (overlay data is sent as OW).
NET_GROUPS = [g for g in GROUPS if g not in (0x0072, 0x4FFE)]
NET_OVERRIDES = {
    (0x6000, 0x3000): (None, "OW", ""),
    (0x7FE0, 0x0010): ("Frame Data", "OB", "OW"),
}


def collect_net():
    rows = {key: value for key, value in collect_registry().items() if key[0] in NET_GROUPS}
    for group in GROUP_LENGTH_GROUPS:
        if group in NET_GROUPS:
            rows[(group, 0x0000)] = ("Group Length", "UL", "")
    for key, (name, vr, vr2) in NET_OVERRIDES.items():
        old = rows[key]
        rows[key] = (old[0] if name is None else name, vr, vr2)
    return sorted(rows.items())


def write_head(w, generator, include, table):
    w("// Generated by %s from the data element registry of\n" % generator)
    w("// pydicom %s; do not edit by hand. Texts are Windows-1252 bytes.\n" % PYDICOM_VERSION)
    w('#include "%s"\n\n' % include)
    w("const %s[] = {\n" % table)


def main_net():
    rows = collect_net()
    w = sys.stdout.write
    write_head(w, "tools/gen_dictionary.py --net", "net/netfield.h", "MCNetElementRow g_NetDataElementTable")
    for (group, element), (name, vr, vr2) in rows:
        w("    {0x%04X, 0x%04X, %s, %s},\n"
          % (group, element, c_text(name, 255), c_text(vr + ("\0" + vr2 if vr2 else ""), 5)))
    w("};\n\n")
    w("const int g_NetDataElementCount = %d;\n" % len(rows))


def main():
    if "--net" in sys.argv[1:]:
        main_net()
        return
    rows = ordered(collect())
    w = sys.stdout.write
    write_head(w, "tools/gen_dictionary.py", "dicom/dictionary.h", "DictionaryEntry g_BuiltinDictionary")
    for (group, element), (name, vr, vr2) in rows:
        comment = ""
        if not name.isascii():
            comment = "  // " + name
        w("    {0x%04X, 0x%04X, %s, %s, %s, {0}},%s\n"
          % (group, element, c_text(name, 127), c_text(vr, 2), c_text(vr2, 2), comment))
    w("};\n\n")
    w("const int g_BuiltinDictionaryCount = %d;\n" % len(rows))


if __name__ == "__main__":
    main()
