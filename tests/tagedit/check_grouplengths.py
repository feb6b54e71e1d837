#!/usr/bin/env python3
"""check_grouplengths.py FILE...: every group length (gggg,0000) at the top level of each file
equals the bytes the rest of its group takes in the file, counted by pydicom's element reader
(explicit VR little endian after the meta group). Prints each mismatch and exits 1."""
import sys

from pydicom.filereader import data_element_generator, read_preamble
from pydicom.tag import Tag

LONG = {'OB', 'OD', 'OF', 'OL', 'OV', 'OW', 'SQ', 'SV', 'UC', 'UN', 'UR', 'UT', 'UV'}
bad = 0
for path in sys.argv[1:]:
    with open(path, 'rb') as fp:
        read_preamble(fp, False)
        elements = []
        for raw in data_element_generator(fp, False, True, defer_size=None):
            header = 12 if raw.VR in LONG else 8
            elements.append((raw.tag, raw.value_tell - header, raw.value))
        fp.seek(0, 2)
        end = fp.tell()
    starts = [e[1] for e in elements] + [end]
    for i, (tag, start, value) in enumerate(elements):
        if Tag(tag).element != 0:
            continue
        group = Tag(tag).group
        j = i + 1
        while j < len(elements) and Tag(elements[j][0]).group == group:
            j += 1
        counted = starts[j] - starts[i + 1]
        stored = int.from_bytes(value[:4], 'little')
        if counted != stored:
            print('%s: (%04X,0000) holds %d, the group takes %d' % (path, group, stored, counted))
            bad = 1
sys.exit(bad)
