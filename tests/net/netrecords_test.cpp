// The status row of a connection, the transfer record's equality, the series record's copy of a
// data set, and the per-connection log store.
#include "dicom/dicomfile.h"
#include "net/netlog.h"
#include "net/netrecords.h"
#include "net/socketcechoscu.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// A requester whose texts the test sets as its own handlers would.
class TextedSocket : public MCSocketCEchoSCU {
public:
    // PACS, the second title, is the one the status row has to show in column 2.
    TextedSocket() : MCSocketCEchoSCU(QStringLiteral("VLVIEWER"), QStringLiteral("PACS")) {}
    // The arguments follow the order of the row's columns 3, 4 and 5.
    void Texts(const QString& state, const QString& activity, const QString& result)
    {
        SetStateText(state);
        SetActivityText(activity);
        SetResultText(result);
    }
};

}  // namespace

TEST(NetRecords, StatusRowCopiesTheSocketsNumberAndTexts)
{
    TextedSocket socket;
    socket.m_strService = QStringLiteral("C-ECHO");
    // The service is set before this line because the row takes its texts when it is constructed;
    // column 0 is expected to hold it without a Refresh.
    MCSocketData row(socket);
    EXPECT_EQ(row.m_nConnection, socket.m_nConnection);
    const QStringList constructed = {"C-ECHO", "SCU", "PACS", "Disconnected", "", ""};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(row.Text(c), constructed[c]) << c;

    socket.Texts(QStringLiteral("Connected"), QStringLiteral("# Try to connect..."), QStringLiteral("Succeeded"));
    // Copied after the socket's texts changed but before Refresh, so it must still say
    // "Disconnected": a row holds texts of its own and follows the socket only when refreshed.
    const MCSocketData before = row;
    row.Refresh(socket);
    const QStringList refreshed = {"C-ECHO", "SCU", "PACS", "Connected", "# Try to connect...", "Succeeded"};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(row.Text(c), refreshed[c]) << c;
    EXPECT_EQ(before.Text(3), "Disconnected");  // a copy keeps its own texts
    // Columns run from 0 to 5; an index on either side of that gives an empty text.
    EXPECT_TRUE(row.Text(6).isEmpty());
    EXPECT_TRUE(row.Text(-1).isEmpty());
}

TEST(NetRecords, TransferRecordsAreEqualInAllTextsButTheDate)
{
    MCNetTransfer a;
    // Each field gets a text of its own, its index, so that fields mixed up with each other would
    // show.
    for (int f = 0; f < MCNetTransfer::kFieldCount; ++f)
        a.m_fields[std::size_t(f)] = QString::number(f);
    MCNetTransfer b = a;
    b.Set(MCNetTransfer::TransferDate, "2024/01/01 10:00:00");
    EXPECT_TRUE(a == b);
    // Changes one field at a time (field 3 goes from "3" to "3x"), which proves that each of them
    // takes part in the comparison. The date is left out because a change to it keeps the records
    // equal.
    for (int f = 0; f < MCNetTransfer::kFieldCount; ++f) {
        if (f == MCNetTransfer::TransferDate) continue;
        MCNetTransfer c = a;
        c.m_fields[std::size_t(f)] += 'x';
        EXPECT_FALSE(a == c) << f;
    }
    // Copied before a gets its new name, so the two differ in nothing but "doe" against "DOE": the
    // comparison is case sensitive.
    MCNetTransfer caseOnly = a;
    caseOnly.Set(MCNetTransfer::PatientName, "doe");
    a.Set(MCNetTransfer::PatientName, "DOE");
    EXPECT_FALSE(a == caseOnly);
}

TEST(NetRecords, SeriesRecordKeepsADeepCopyWithoutPixelData)
{
    CDicomHeader dataSet;
    CDicomTag name(0x0010, 0x0010, "DOE^JOHN");
    name.SetVR("PN");
    dataSet.InsertTagRaw(&name);
    // Two bytes at the Pixel Data tag (7FE0,0010), the element that SetFirstDataSet must leave
    // behind.
    CDicomTag pixels(0x7FE0, 0x0010, "\x01\x02");
    pixels.SetVR("OB");
    dataSet.InsertTagRaw(&pixels);

    MCNetSeriesRecord record;
    EXPECT_EQ(record.m_pFirstDataSet, nullptr);
    EXPECT_EQ(record.m_nCount, 0);
    record.SetFirstDataSet(dataSet);
    ASSERT_NE(record.m_pFirstDataSet, nullptr);
    EXPECT_EQ(record.m_pFirstDataSet->GetPatientName(), "DOE^JOHN");
    EXPECT_EQ(record.m_pFirstDataSet->FindTag(0x7FE0, 0x0010), nullptr);

    record.m_strSeriesUID = "1.2.3";
    record.m_nCount = 2;
    // The copy must own a second data set: the pointers differ here, and the copy is read again
    // after the original has been emptied.
    MCNetSeriesRecord copy = record;
    ASSERT_NE(copy.m_pFirstDataSet, nullptr);
    EXPECT_NE(copy.m_pFirstDataSet.get(), record.m_pFirstDataSet.get());
    EXPECT_EQ(copy.m_pFirstDataSet->GetPatientName(), "DOE^JOHN");
    EXPECT_EQ(copy.m_strSeriesUID, "1.2.3");
    EXPECT_EQ(copy.m_nCount, 2);
    // Assigning an empty record drops the data set the record held. If the copy shared it, the
    // last check would read a header that was reset along with it.
    record = MCNetSeriesRecord();
    EXPECT_EQ(record.m_pFirstDataSet, nullptr);
    EXPECT_EQ(copy.m_pFirstDataSet->GetPatientName(), "DOE^JOHN");
}

TEST(NetLog, KeepsTheLatestTextPerConnectionInOrderOfUpdate)
{
    MCNetLog log;
    EXPECT_TRUE(log.GetText(1001).isEmpty());  // never logged
    log.SetText(1001, "first");
    log.SetText(1002, "other");
    log.SetText(1001, "second");  // replaces, and 1001 moves to the end
    EXPECT_EQ(log.GetText(1001), "second");
    EXPECT_EQ(log.GetText(1002), "other");
    // Removes one number's text and leaves the others; erasing an unknown number does nothing.
    log.Erase(1002);
    log.Erase(4242);  // nothing to erase
    EXPECT_TRUE(log.GetText(1002).isEmpty());
    EXPECT_EQ(log.GetText(1001), "second");
    log.SetText(-1, "negative numbers are numbers too");
    EXPECT_EQ(log.GetText(-1), "negative numbers are numbers too");
}

TEST(NetLog, AppendedLinesContinueTheKeptText)
{
    MCNetLog log;
    log.AppendText(7, "a never logged number starts with its lines\r\n");
    EXPECT_EQ(log.GetText(7), "a never logged number starts with its lines\r\n");
    log.SetText(1001, "first\r\n");
    log.SetText(1002, "other\r\n");
    const QString before = log.GetText(1001);  // a reader's copy stays as it was read
    log.AppendText(1001, "second\r\n");
    // An empty addition leaves the kept text as it is, without a blank line.
    log.AppendText(1002, "");
    log.AppendText(1001, "third\r\n");
    EXPECT_EQ(before, "first\r\n");
    EXPECT_EQ(log.GetText(1001), "first\r\nsecond\r\nthird\r\n");
    EXPECT_EQ(log.GetText(1002), "other\r\n");
    log.SetText(1001, "anew\r\n");  // a text from the start replaces what was kept
    EXPECT_EQ(log.GetText(1001), "anew\r\n");
    EXPECT_EQ(log.GetText(7), "a never logged number starts with its lines\r\n");
}

TEST(NetLog, WritersAndReadersOnSeveralThreads)
{
    MCNetLog log;
    std::atomic<bool> bad{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&log, &bad, t] {
            QString text;
            for (int i = 0; i < 2000; ++i) {
                text += QStringLiteral("line %1\r\n").arg(i);
                if (t < 2)
                    log.SetText(t % 2, text);
                else
                    log.AppendText(t % 2, log.GetText(t % 2).isEmpty() ? QStringLiteral("line 0\r\n") : QString());
                const QString seen = log.GetText((t + 1) % 2);
                if (!seen.isEmpty() && !seen.startsWith(QStringLiteral("line 0\r\n")))
                    bad = true;
                // Runs on turns 0, 100 and so on up to 1900, which is why readers must accept an
                // empty text.
                if (i % 100 == 0)
                    log.Erase(t % 2);
            }
        });
    // Joined before bad is checked and before log, which the threads hold by reference, goes out
    // of scope.
    for (std::thread& t : threads)
        t.join();
    EXPECT_FALSE(bad);
    // Not empty whichever thread ends last: after its final erase on turn 1900, each has 99 more
    // turns in which to set the text or restart it.
    EXPECT_TRUE(log.GetText(0).startsWith("line 0\r\n"));
}
