#pragma once
// The storage responder as the tests run it: a listener on 127.0.0.1 at a port chosen at run
// time, a scratch incoming folder, and handlers that file each object by renaming it into a
// folder of the test and remember what the callbacks saw.
#include "dicom/dicomfile.h"
#include "net/netcallbacks.h"
#include "net/netpeers.h"
#include "net/receivedobject.h"
#include "net/socketlistener.h"
#include "net/socketscp.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace scptest {

struct SeenSeries {
    QString uid;
    int count = 0;
    bool hasFirstDataSet = false;
};

// What the handlers saw; reset by every test.
struct Seen {
    static inline QString filedFolder;
    static inline bool refuse = false;
    static inline QString refuseText;
    static inline QStringList filed;                  // paths of the filed objects
    static inline std::vector<int> numbers;           // running numbers handed to the store handler
    static inline std::map<uint32_t, QString> logs;   // the last log text per connection
    static inline QStringList activities;             // activity texts of responder connections, in order
    static inline std::vector<std::vector<SeenSeries>> closedSeries;   // per closed connection
    static inline QStringList closedResults;
    static inline MCSocketListener* listener = nullptr;
    static inline std::vector<bool> transferActiveWhileStoring;
    static inline int parsedWithPixelData = 0;        // data sets handed over holding (7FE0,0010)

    static void Reset()
    {
        refuse = false;
        refuseText.clear();
        filed.clear();
        numbers.clear();
        logs.clear();
        activities.clear();
        closedSeries.clear();
        closedResults.clear();
        transferActiveWhileStoring.clear();
        parsedWithPixelData = 0;
    }
    // Every log text of responder connections (role "SCP"), joined.
    static QString ResponderLogs()
    {
        QString all;
        for (const auto& [n, text] : logs)
            if (text.startsWith(QLatin1String("SCP connection log")))
                all += text;
        return all;
    }
};

inline bool FileByRename(MCSocket*, uint16_t moveId, CDicomFile* dataSet, const QString& uid, int number,
                         MCNetReceivedObject& received, QString& error, MCNetTransfer&)
{
    Seen::numbers.push_back(number);
    if (Seen::listener && moveId)
        Seen::transferActiveWhileStoring.push_back(Seen::listener->IsTransferActive(moveId));
    if (Seen::refuse) {
        error = Seen::refuseText;
        return false;
    }
    if (!dataSet) {
        error = QStringLiteral("not parsed");
        return false;
    }
    if (dataSet->FindTag(0x7FE0, 0x0010))
        ++Seen::parsedWithPixelData;
    const QString target = Seen::filedFolder + QStringLiteral("/%1-%2").arg(Seen::filed.size()).arg(uid);
    if (!QFile::rename(received.Path(), target)) {
        error = QStringLiteral("rename failed");
        return false;
    }
    received.Filed();
    Seen::filed.append(target);
    return true;
}

class ResponderTest : public testing::Test {
protected:
    void SetUp() override
    {
        Seen::Reset();
        Seen::filedFolder = filed.path();
        Seen::listener = &listener;
        NetStoreCallback = FileByRename;
        NetLogCallback = [](uint32_t n, const QString& lines, bool fromStart) {
            Seen::logs[n] = fromStart ? lines : Seen::logs[n] + lines;
        };
        NetStatusCallback = [](MCSocket* s) {
            if (dynamic_cast<MCSocketSCP*>(s)) {
                const QString text = s->GetActivityText();
                if (Seen::activities.isEmpty() || Seen::activities.back() != text)
                    Seen::activities.append(text);
            }
        };
        NetClosedCallback = [](MCSocket* s) {
            auto* scp = dynamic_cast<MCSocketSCP*>(s);
            if (!scp)
                return;
            std::vector<SeenSeries> series;
            for (const MCNetSeriesRecord& r : scp->m_seriesRecords)
                series.push_back({r.m_strSeriesUID, r.m_nCount, r.m_pFirstDataSet != nullptr});
            Seen::closedSeries.push_back(series);
            Seen::closedResults.append(scp->GetResultText());
        };
        settings.m_strBindAddress = QStringLiteral("127.0.0.1");
        settings.m_strIncomingFolder = incoming.path();
        settings.m_knownAETitles = {QStringLiteral("STORESCU"), QStringLiteral("ECHOSCU"), QStringLiteral("FINDSCU"),
                                    QStringLiteral("MOVESCU"), QStringLiteral("PEER"), QStringLiteral("ORTHANC")};
        settings.m_nAssociateTimeout = 2;
        settings.m_nIdleTimeout = 3;
        settings.m_nReleasedTimeout = 2;
    }
    void TearDown() override
    {
        ResetNetCallbacks();
        Seen::listener = nullptr;
    }
    bool Start()
    {
        listener.SetSettings(settings);
        port = nettest::FreeLoopbackPort();
        return listener.Listen(port, QStringLiteral("VLVIEWER"));
    }
    // Runs the event loop until every connection has ended (or ms passed).
    void Settle(int ms = 5000)
    {
        const QDeadlineTimer deadline(ms);
        while (!listener.m_connections.empty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
    }
    QStringList IncomingFiles() const { return QDir(incoming.path()).entryList(QDir::Files | QDir::Hidden); }
    QStringList PeerArgs(const QStringList& options) const
    {
        return options + QStringList{QStringLiteral("127.0.0.1"), QString::number(port)};
    }

    vltest::ScratchDir incoming;
    vltest::ScratchDir filed;
    MCResponderSettings settings;
    MCSocketListener listener;
    int port = 0;
};

}  // namespace scptest
