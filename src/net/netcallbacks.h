#pragma once
// The four ways the network layer reaches the rest of the program. Each holds a default that
// does nothing (filing reports failure) until the application installs its own handlers; the
// log and status handlers may be called on a job's worker thread. A received object is a complete
// PS3.10 file in the vault's incoming folder; the store handler files it (moves it away) or leaves
// it to be deleted.
#include <QString>
#include <atomic>
#include <cstdint>

class CDicomFile;
class MCNetReceivedObject;
class MCNetTransfer;
class MCSocket;

// The lines a connection logged since its previous call: fromStart says they begin its log
// (what was kept of that number before is replaced), else they continue it. A long connection
// so hands over each line once, never its whole log again.
using NetLogFunction = void (*)(uint32_t connection, const QString& lines, bool fromStart);
using NetStatusFunction = void (*)(MCSocket* socket);
using NetStoreFunction = bool (*)(MCSocket* connection, uint16_t moveOriginatorMessageId, CDicomFile* dataSet,
                                  const QString& sopInstanceUid, int numberInSeries, MCNetReceivedObject& received,
                                  QString& errorText, MCNetTransfer& transfer);
using NetClosedFunction = void (*)(MCSocket* socket);

extern std::atomic<NetLogFunction> NetLogCallback;
extern std::atomic<NetStatusFunction> NetStatusCallback;
extern std::atomic<NetStoreFunction> NetStoreCallback;
extern std::atomic<NetClosedFunction> NetClosedCallback;

// Puts the defaults back (tests, and an application that shuts its handlers down).
void ResetNetCallbacks();
