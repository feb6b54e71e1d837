#!/usr/bin/python3
"""Every element the Anonymizing Options select is blank (spaces, zeros or empty) wherever it
occurs in each file named, sequence items and DICOMDIR records included. Prints "OK <elements
checked>" or one line per element that kept a value."""
import sys

import pydicom

from anon_elements import SELECTED

TAGS = {tag for tag, _, _ in SELECTED}
bad, checked = [], 0
for path in sys.argv[1:]:
    ds = pydicom.dcmread(path, force=True)
    for elem in ds.iterall():
        if int(elem.tag) not in TAGS:
            continue
        checked += 1
        value = elem.value
        if isinstance(value, (bytes, bytearray)):
            blank = not value.strip(b" \0")
        else:
            blank = not str(value if value is not None else "").strip(" \0")
        if not blank:
            bad.append(f"{path} {elem.tag} {value!r}")
print("\n".join(bad) if bad else f"OK {checked}")
