#pragma once
// Fixtures made at test time by pydicom + numpy, shared by the pixel data tests.
#include "support/testsupport.h"
#include <QString>
#include <memory>

namespace pixeltest {

// Folder holding the native fixtures of native_fixtures.py (made once per
// run); empty when pydicom cannot make them.
inline QString NativeFixtureDir()
{
    static std::unique_ptr<vltest::ScratchDir> dir;
    static bool made = false;
    if (!dir) {
        dir = std::make_unique<vltest::ScratchDir>();
        const QString script = vltest::SourceDir() + "/tests/pixeldata/native_fixtures.py";
        const vltest::ToolResult r = vltest::RunTool("/usr/bin/python3", {script, dir->path()}, 120000);
        made = r.exitCode == 0;
        if (!made)
            ADD_FAILURE() << "fixture script failed: " << r.err.constData();
    }
    return made ? dir->path() : QString();
}

// Runs a pydicom snippet that writes files; fails the test on error.
inline bool MakeWithPydicom(const QString& script, const QStringList& args)
{
    const vltest::ToolResult r = vltest::RunPython(script, args, 120000);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return r.exitCode == 0;
}

// Preamble of the snippets: a minimal secondary-capture data set.
inline QString PydicomPreamble()
{
    return QStringLiteral(R"(
import sys
import numpy as np
import pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
def make(rows, cols, frames=1, pi="MONOCHROME2", spp=1, bits=16, signed=0, syntax=ExplicitVRLittleEndian):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = syntax
    ds = Dataset()
    ds.file_meta = meta
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.SOPClassUID = meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.Modality = "OT"
    ds.PatientName = "Mode^Fixture"
    ds.SamplesPerPixel = spp
    ds.PhotometricInterpretation = pi
    if spp > 1:
        ds.PlanarConfiguration = 0
    if frames > 1:
        ds.NumberOfFrames = frames
    ds.Rows = rows
    ds.Columns = cols
    ds.BitsAllocated = bits
    ds.BitsStored = bits
    ds.HighBit = bits - 1
    ds.PixelRepresentation = signed
    return ds
def save(ds, path, data, vr="OW"):
    if len(data) % 2:
        data += b"\0"
    ds.add_new(0x7FE00010, vr, data)
    ds.save_as(path, write_like_original=False)
)");
}

}  // namespace pixeltest
