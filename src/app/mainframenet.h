#pragma once
// What the main frame's close handler needs of a C-STORE requester without knowing its class:
// the requester's part sets the hook; until then a finished send shows no alert.
#include <QStringList>
#include <functional>
#include <vector>

class MCNetSeriesRecord;
class MCSocket;

// The series records of a C-STORE requester; null when the socket has none.
using MCSeriesRecordsOf = std::function<const std::vector<MCNetSeriesRecord>*(MCSocket& socket)>;
MCSeriesRecordsOf& VLCStoreSeriesRecords();

// The distinct patient names ("^" as blanks, compared exactly) of the records that hold a data
// set copy, in order of first appearance.
QStringList TransferredPatientNames(const std::vector<MCNetSeriesRecord>& records);

// The alert text for one patient of a finished send.
QString TransferCompletedText(const QString& patientName);
