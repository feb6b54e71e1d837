#!/usr/bin/python3
"""Reads a DICOMDIR the way the field's other readers do and prints one line per problem.

usage: check_dicomdir.py DICOMDIR [BASELINE]

- dcmdump +M lists it without an error;
- dciodvfy finds no error, or none that BASELINE (a DICOMDIR of the same input written by
  another program, or the input's own) does not have too;
- pydicom's FileSet loads it, and every instance it lists is a file;
- every Referenced File ID is 1 to 8 components of 1 to 8 characters of A-Z, 0-9 and '_',
  and names a file on disk exactly as written (no case folding: a strict reader does none).
The last line is "records N" (the IMAGE-level records). Exit status 0 when there is no problem.
"""
import os
import re
import subprocess
import sys

from pydicom import dcmread
from pydicom.fileset import FileSet

COMPONENT = re.compile(r'^[A-Z0-9_]{1,8}$')


def dciodvfy_errors(path):
    r = subprocess.run(['dciodvfy', path], capture_output=True)
    text = (r.stdout + r.stderr).decode('latin-1')
    return [line for line in text.splitlines() if line.startswith('Error')]


def file_ids(ds):
    for record in ds.DirectoryRecordSequence:
        if 'ReferencedFileID' not in record:
            continue
        fid = record.ReferencedFileID
        yield record.DirectoryRecordType, list(fid) if not isinstance(fid, str) else [fid]


def main():
    path = os.path.abspath(sys.argv[1])
    baseline = sys.argv[2] if len(sys.argv) > 2 else None
    root = os.path.dirname(path)
    problems = []

    r = subprocess.run(['dcmdump', '+M', path], capture_output=True)
    err = r.stderr.decode('latin-1')
    if r.returncode != 0 or re.search(r'^[EF]: ', err, re.M):
        problems.append('dcmdump +M: exit %d %s' % (r.returncode, err.strip().replace('\n', ' | ')))

    allowed = set(dciodvfy_errors(baseline)) if baseline else set()
    for line in dciodvfy_errors(path):
        if line not in allowed:
            problems.append('dciodvfy: ' + line)

    records = 0
    try:
        ds = dcmread(path)
        for kind, components in file_ids(ds):
            records += 1
            shown = '\\'.join(components)
            if len(components) > 8 or not all(COMPONENT.match(c) for c in components):
                problems.append('invalid file ID %s (%s record)' % (shown, kind))
            if not os.path.isfile(os.path.join(root, *components)):
                problems.append('no file %s' % shown)
    except Exception as e:  # any failure of the reader is a finding, not a crash of the check
        problems.append('pydicom dcmread: %s' % e)

    try:
        fs = FileSet(path)
        for instance in fs:
            if not os.path.isfile(instance.path):
                problems.append('FileSet: no file %s' % instance.path)
    except Exception as e:
        problems.append('pydicom FileSet: %s' % e)

    for p in problems:
        print(p)
    print('records %d' % records)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
