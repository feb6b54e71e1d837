#pragma once
// Fixture files for the media tests, written by pydicom.
#include "support/testsupport.h"

#include <QString>
#include <QStringList>

namespace mediatest {

// One small CT/MR image file with what a DICOMDIR record of it needs.
struct FileSpec {
    QString path;              // relative to the folder
    QString patientName = "DOE^JOHN";
    QString patientID = "P1";
    QString studyUID = "1.2.3.1";
    QString seriesUID = "1.2.3.1.1";
    QString seriesNumber = "1";
    int instance = 1;
    int rows = 4;
    int columns = 4;
    QString modality = "CT";
    QString sliceThickness;    // empty: no (0018,0050)
    QString studyDescription = "HEAD";
};

// Writes the files under folder; true when pydicom wrote them all.
bool WriteFiles(const QString& folder, const QList<FileSpec>& files, QString* error = nullptr);

}  // namespace mediatest
