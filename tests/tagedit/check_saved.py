#!/usr/bin/env python3
"""Checks a file the File Editor saved against the file it was loaded from.

check_saved.py SOURCE SAVED [--skip PATH]... [--expect PATH=VALUE]... [--items PATH=N]...
               [--absent PATH]...

PATH names an element as the dcmdump listing nests it: "(0008,1115)#2/(0008,103e)" is
(0008,103E) of the second item of (0008,1115); a --skip PATH also leaves out everything below it.

- dcmdump -q +L reads SAVED without a warning, and its listing equals that of SOURCE line for
  line (VR and value) except the skipped paths, group lengths and the length columns;
- pydicom reads the expected values (--expect, text as pydicom shows it), item counts (--items)
  and finds the --absent elements missing;
- every defined sequence and item length in SAVED equals the bytes its contents take;
- the pixel data bytes (native or the encapsulated fragments) are those of SOURCE.
Prints what differs and exits 1; exits 0 when all holds."""
import re
import struct
import subprocess
import sys

import pydicom
from pydicom.datadict import dictionary_VR

args = sys.argv[1:]
source, saved = args[0], args[1]
skips, expects, items, absent = [], [], [], []
i = 2
while i < len(args):
    opt, val = args[i], args[i + 1]
    {'--skip': skips, '--expect': expects, '--items': items, '--absent': absent}[opt].append(val)
    i += 2
problems = []

LINE = re.compile(r'^( *)\(([0-9a-f]{4}),([0-9a-f]{4})\) (\S\S) (.*?)\s+#\s*(u/l|\d+), (\d+) (.*)$')


def listing(path, warn_check):
    run = subprocess.run(['dcmdump', '-q', '+L', path], capture_output=True)
    text = run.stdout.decode('latin-1')
    if warn_check:
        if run.returncode != 0 or run.stderr.strip():
            problems.append('dcmdump %s: rc %d %s' % (path, run.returncode, run.stderr.decode('latin-1')))
        for line in text.splitlines():
            if line.startswith(('W:', 'E:')):
                problems.append('dcmdump warns: ' + line)
    rows = {}
    stack = []   # (indent, path of the item or sequence at that level, item counter)
    for line in text.splitlines():
        m = LINE.match(line)
        if not m:
            continue
        indent, group, element, vr, value = len(m.group(1)), m.group(2), m.group(3), m.group(4), m.group(5)
        while stack and stack[-1][0] >= indent:
            stack.pop()
        parent = stack[-1][1] if stack else ''
        tag = '(%s,%s)' % (group, element)
        if group == 'fffe' and element in ('e00d', 'e0dd'):
            continue
        if group == 'fffe' and element == 'e000':
            # Items number from 1 under their sequence, whose entry holds the count so far.
            seq = stack[-1] if stack else None
            count = rows.setdefault(parent + '#count', 0) + 1
            rows[parent + '#count'] = count
            path = '%s#%d' % (parent, count)
        else:
            path = (parent + '/' if parent else '') + tag
        stack.append((indent, path))
        if element == '0000':
            continue
        rows[path] = vr + ' ' + value
    return rows


def skipped(path):
    return any(path == s or path.startswith(s + '/') or path.startswith(s + '#') for s in skips)


src_rows = listing(source, False)
out_rows = listing(saved, True)
for path in sorted(set(src_rows) | set(out_rows)):
    if skipped(path):
        continue
    if src_rows.get(path) != out_rows.get(path):
        problems.append('%s: %r -> %r' % (path, src_rows.get(path), out_rows.get(path)))


def element_at(ds, path):
    node = ds
    for part in path.split('/'):
        m = re.fullmatch(r'\(([0-9a-f]{4}),([0-9a-f]{4})\)(?:#(\d+))?', part)
        tag = int(m.group(1) + m.group(2), 16)
        if tag not in node:
            return None
        elem = node[tag]
        if m.group(3):
            node = elem.value[int(m.group(3)) - 1]
        else:
            node = elem
    return node


ds_out = pydicom.dcmread(saved)
for e in expects:
    path, value = e.split('=', 1)
    elem = element_at(ds_out, path)
    got = None if elem is None else elem.value
    if isinstance(got, bytes):
        got = got.decode('latin-1').rstrip(' \0')
    elif got is not None:
        got = str(got)
    if got != value:
        problems.append('%s is %r, expected %r' % (path, got, value))
for e in items:
    path, count = e.split('=', 1)
    elem = element_at(ds_out, path)
    got = None if elem is None else len(elem) if isinstance(elem, pydicom.Dataset) else len(elem.value)
    if got != int(count):
        problems.append('%s has %r items, expected %s' % (path, got, count))
for path in absent:
    if element_at(ds_out, path) is not None:
        problems.append('%s is still there' % path)

# Defined lengths against the bytes their contents take.
LONG = {'OB', 'OW', 'OF', 'OD', 'OL', 'OV', 'SQ', 'UN', 'UT', 'UC', 'UR', 'SV', 'UV'}
UNDEF = 0xFFFFFFFF
buf = open(saved, 'rb').read()


def parse_dataset(pos, end, le, implicit, path, until_delim=False):
    e = '<' if le else '>'
    while pos < end:
        g, el = struct.unpack_from(e + 'HH', buf, pos)
        if g == 0xFFFE and el == 0xE00D and until_delim:
            return pos + 8
        if implicit:
            length, = struct.unpack_from(e + 'I', buf, pos + 4)
            hdr = 8
            try:
                vr = dictionary_VR((g << 16) | el)
            except KeyError:
                vr = 'UN'
        else:
            vr = buf[pos + 4:pos + 6].decode('latin-1')
            if vr in LONG:
                length, = struct.unpack_from(e + 'I', buf, pos + 8)
                hdr = 12
            else:
                length, = struct.unpack_from(e + 'H', buf, pos + 6)
                hdr = 8
        here = '%s/(%04x,%04x)' % (path, g, el)
        pos += hdr
        if g == 0x7FE0 and el == 0x0010 and length == UNDEF:
            while True:
                fg, fe, fl = struct.unpack_from(e + 'HHI', buf, pos)
                pos += 8
                if (fg, fe) == (0xFFFE, 0xE0DD):
                    break
                pos += fl
        elif vr == 'SQ' or length == UNDEF:
            pos = parse_sequence(pos, length, le, implicit, here)
        else:
            pos += length
    if until_delim:
        problems.append(path + ': no item delimiter')
    return pos


def parse_sequence(pos, length, le, implicit, path):
    e = '<' if le else '>'
    end = pos + length if length != UNDEF else len(buf)
    n = 0
    while pos < end:
        g, el, ilen = struct.unpack_from(e + 'HHI', buf, pos)
        pos += 8
        if (g, el) == (0xFFFE, 0xE0DD):
            if length != UNDEF:
                problems.append(path + ': delimiter in a defined sequence')
            return pos
        if (g, el) != (0xFFFE, 0xE000):
            problems.append('%s: (%04x,%04x) where an item belongs' % (path, g, el))
            return end
        n += 1
        if ilen == UNDEF:
            pos = parse_dataset(pos, len(buf), le, implicit, '%s#%d' % (path, n), True)
        else:
            got = parse_dataset(pos, pos + ilen, le, implicit, '%s#%d' % (path, n))
            if got != pos + ilen:
                problems.append('%s#%d: item length %d, contents %d' % (path, n, ilen, got - pos))
            pos += ilen
    if length != UNDEF and pos != end:
        problems.append('%s: sequence length %d, contents %d' % (path, length, pos - (end - length)))
    if length == UNDEF:
        problems.append(path + ': no sequence delimiter')
    return pos


pos = 132 if buf[128:132] == b'DICM' else 0
syntax = str(ds_out.file_meta.TransferSyntaxUID) if 'TransferSyntaxUID' in ds_out.file_meta else '1.2.840.10008.1.2'
while pos < len(buf) and struct.unpack_from('<H', buf, pos)[0] == 0x0002:
    vr = buf[pos + 4:pos + 6].decode('latin-1')
    if vr in LONG:
        pos += 12 + struct.unpack_from('<I', buf, pos + 8)[0]
    else:
        pos += 8 + struct.unpack_from('<H', buf, pos + 6)[0]
parse_dataset(pos, len(buf), syntax != '1.2.840.10008.1.2.2', syntax == '1.2.840.10008.1.2', '')

ds_src = pydicom.dcmread(source)
if 'PixelData' in ds_src:
    if 'PixelData' not in ds_out or ds_out.PixelData != ds_src.PixelData:
        problems.append('pixel data differs')

for p in problems:
    print(p)
sys.exit(1 if problems else 0)
