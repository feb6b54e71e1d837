#!/usr/bin/python3
"""Every element the Anonymizing Options select is blank (spaces, zeros or empty) wherever it
occurs in each file named, sequence items, DICOMDIR records and the elements after the pixel
data included. Prints "OK <elements checked>" or one line per element that kept a value.
Options before the files: --private also checks the private person-name rule (every PN of an
odd group or inside an item blank; a private element of unknown VR, UN in implicit VR, is left
to the count the program reports); --opaque TAG (hex, repeatable) skips the items of a
sequence the program cannot see into (implicit VR, defined length, unknown to its dictionary)."""
import sys

import pydicom

from anon_elements import SELECTED

TAGS = {tag for tag, _, _ in SELECTED}


def is_blank(value):
    if isinstance(value, (bytes, bytearray)):
        return not value.strip(b" \0")
    if isinstance(value, pydicom.multival.MultiValue):
        return all(is_blank(v) for v in value)
    return not str(value if value is not None else "").strip(" \0")


def walk(ds, nested, private, opaque, path, bad):
    checked = 0
    for elem in ds:
        if elem.VR == "SQ":
            if int(elem.tag) in opaque:
                continue
            for item in elem.value:
                checked += walk(item, True, private, opaque, path, bad)
            continue
        selected = int(elem.tag) in TAGS
        person = private and elem.VR == "PN" and (nested or elem.tag.group & 1)
        if not (selected or person):
            continue
        checked += 1
        if not is_blank(elem.value):
            bad.append(f"{path} {elem.tag} {elem.value!r}")
    return checked


def main():
    args = sys.argv[1:]
    private, opaque, files = False, set(), []
    while args:
        a = args.pop(0)
        if a == "--private":
            private = True
        elif a == "--opaque":
            opaque.add(int(args.pop(0), 16))
        else:
            files.append(a)
    bad, checked = [], 0
    for path in files:
        checked += walk(pydicom.dcmread(path, force=True), False, private, opaque, path, bad)
    print("\n".join(bad) if bad else f"OK {checked}")
    return 1 if bad else 0


sys.exit(main())
