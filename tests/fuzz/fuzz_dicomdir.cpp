// The DICOMDIR model built from the input: read from its file, and from a data
// set read beforehand (the File > Open path).
#include "dicom/dicomfile.h"
#include "fuzzsupport.h"
#include "media/dicomdir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vlfuzz::PutInput(data, size, "DICOMDIR");
    const QString folder = QString::fromStdString(vlfuzz::ScratchFolder());
    {
        CDicomDir model;
        model.LoadFile(folder, QStringLiteral("DICOMDIR"));
        model.CountImages();
    }
    CDicomFile file;
    if (file.ReadFromMemory(data, size)) {
        CDicomDir model;
        model.LoadFromDataset(folder, file);
        model.CountImages();
    }
    return 0;
}
