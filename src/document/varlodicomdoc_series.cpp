// Series replacement and DICOMDIR navigation of the document.
#include "document/varlodicomdoc.h"

#include "media/dicomdir.h"

int CVarloDICOMDoc::LoadSeries(const CDicomDir& source, size_t patient, size_t study, size_t series,
                               MCDlgWaitForDICOMDIR* dialog, bool copyWhole)
{
    (void)source;
    (void)patient;
    (void)study;
    (void)series;
    (void)dialog;
    (void)copyWhole;
    return 0;
}

bool CVarloDICOMDoc::OpenDicomDirSeries(size_t patient, size_t study, size_t series)
{
    (void)patient;
    (void)study;
    (void)series;
    return false;
}

void CVarloDICOMDoc::BuildSeriesCommands() {}
