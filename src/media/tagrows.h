#pragma once
// The rows of the tag list the DICOMDIR dialogs show for a data set or a directory record:
// group, element, description, VR, length and value text of each element in list order.
#include <QString>
#include <vector>

class CDicomHeader;

struct MCTagRow {
    QString group;     // "%04X"
    QString element;   // "%04X"
    QString name;
    QString vr;
    QString length;    // "%d", "FFFFFFFF" for an undefined length
    QString value;     // decoded with the data set's own (0008,0005), at most 8191 characters
};

std::vector<MCTagRow> DatasetTagRows(const CDicomHeader& dataset);
