#!/usr/bin/python3
"""Runs the engine's numpy reference over a folder of cases.

    run.py FOLDER

FOLDER/cases.json lists the cases the C++ test wrote (header fields, arguments, the
source, palette and mask as .npy files). Every ops_*.py beside this file registers its
operations in a dict OPS (name -> function(case, **args)); each function returns the
expected image (same format as the source), a refframe.Result, or None for no image.
The expected images are written back beside the cases (refframe.write_result)."""

import glob
import importlib
import json
import os
import sys

sys.dont_write_bytecode = True   # the source tree stays as checked out
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import refframe  # noqa: E402


def copy_source(case):
    return case.src.copy()


def load_ops():
    ops = {"CopySource": copy_source}
    for path in sorted(glob.glob(os.path.join(HERE, "ops_*.py"))):
        module = importlib.import_module(os.path.splitext(os.path.basename(path))[0])
        for name, fn in module.OPS.items():
            if name in ops:
                raise SystemExit("operation %s registered twice (%s)" % (name, path))
            ops[name] = fn
    return ops


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    folder = sys.argv[1]
    ops = load_ops()
    with open(os.path.join(folder, "cases.json")) as f:
        cases = json.load(f)["cases"]
    for meta in cases:
        case = refframe.Case(folder, meta)
        if case.op not in ops:
            raise SystemExit("%s: no reference operation %s" % (case.label, case.op))
        refframe.write_result(folder, case, ops[case.op](case, **case.args))


if __name__ == "__main__":
    main()
