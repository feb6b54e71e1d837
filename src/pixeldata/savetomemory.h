#pragma once
// A data set's file bytes made in memory: what CDicomFile::SaveAs writes to its file, without
// the file (no temporary name, no flush to disk), for a sender that hands them on at once.
#include <QByteArray>

class CDicomFile;

// False (and bytes empty) when the data set cannot be written. What bytes held goes; the room
// it had is written into.
bool SaveDicomFileToMemory(CDicomFile& file, QByteArray& bytes);
