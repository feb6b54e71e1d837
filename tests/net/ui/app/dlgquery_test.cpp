// The query/retrieve dialog against independent nodes on 127.0.0.1: dcmqrscp (a config of our
// own, identifiers of C-MOVE checked) and Orthanc, filled with three studies of two patients;
// findscu with the same keys says which studies a search must list. Retrieves go to the
// application's own storage responder and are checked in the vault with dcmftest. A Python node
// that records each C-FIND identifier (decoded by pydicom) checks the date buttons' ranges.
#include "net/ui/dlgquerycstorescp.h"

#include "app/mainframe.h"
#include "support/netappfixture.h"
#include "app/base/useroptions.h"
#include "net/netcallbacks.h"
#include "net/netjobs.h"
#include "net/netpeers.h"
#include "net/socket.h"
#include "net/socketcmovescu.h"
#include "net/ui/dlgtransferfiles.h"
#include "support/dicomdircheck.h"
#include "support/qtapptest.h"
#include "ui/dialogids.h"
#include "ui/sortlistctrl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDirIterator>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QLineEdit>
#include <QMessageBox>
#include <QMutex>
#include <QPushButton>
#include <QMutex>
#include <QSet>
#include <QTest>
#include <QTimer>

using namespace nettest;

namespace {

// What a closed port on the loopback gives: no node listens there.
const QString kClosedPort =
    QStringLiteral("Failed operation: I cannot connect (%1)    ").arg(WinsockErrorText(10061));

// Three studies of two patients, five series, eight objects; the first study has three series.
const char* kArchive = R"PY(
import os, sys
import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
out = sys.argv[1]
studies = [('1', 'DOE^JANE', 'PID1', '20240102', 'ACC1', [('1', 'CT', 1), ('2', 'CT', 2), ('3', 'CT', 1)]),
           ('2', 'DOE^JANE', 'PID1', '20240305', 'ACC2', [('1', 'MR', 1)]),
           ('3', 'M\u00dcLLER^HANS', 'PID2', '20240310', 'ACC3', [('1', 'US', 2)])]
for s, name, pid, date, acc, series in studies:
    for n, modality, count in series:
        for i in range(1, count + 1):
            ds = Dataset(); ds.file_meta = FileMetaDataset()
            ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
            ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
            ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID = '2.25.88%s%s%d' % (s, n, i)
            ds.SpecificCharacterSet = 'ISO_IR 100'
            ds.PatientName = name; ds.PatientID = pid; ds.PatientBirthDate = '19700101'; ds.PatientSex = 'O'
            ds.StudyInstanceUID = '2.25.88' + s; ds.StudyDate = date; ds.StudyTime = '101500'
            ds.AccessionNumber = acc; ds.StudyID = 'S' + s; ds.StudyDescription = 'Study ' + s
            ds.ReferringPhysicianName = ''
            ds.SeriesInstanceUID = '2.25.88' + s + n; ds.SeriesNumber = n; ds.Modality = modality
            ds.SeriesDate = date; ds.SeriesTime = '101500'; ds.SeriesDescription = 'Series ' + n
            ds.InstanceNumber = i; ds.ConversionType = 'WSD'
            ds.Rows = ds.Columns = 4; ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
            ds.BitsAllocated = ds.BitsStored = 8; ds.HighBit = 7; ds.PixelRepresentation = 0
            ds.PixelData = np.full((4, 4), i, dtype=np.uint8).tobytes()
            path = os.path.join(out, 'S%s_%s_%d.dcm' % (s, n, i))
            ds.save_as(path, write_like_original=False)
            print(path)
)PY";
// The keys follow the script's UID rule, "2.25.88" plus study number plus series number: series 2
// of study 1 is "2.25.8812" and has two objects. Script and table must change together. The first
// study adds up to 1 + 2 + 1 = 4 objects, the number the retrieve tests expect.
const QMap<QString, int> kObjectsPerSeries{{"2.25.8811", 1}, {"2.25.8812", 2}, {"2.25.8813", 1},
                                           {"2.25.8821", 1}, {"2.25.8831", 2}};

// This title serves as the program's own and as the move destination written into both archives'
// configuration. The two must agree, or an archive cannot tell where a C-MOVE should send its
// objects.
const QString kLocal = QStringLiteral("VLVIEWER");

// Removes the padding that DICOM adds to reach an even length, so values compare equal to plain
// strings. "2.25.8811" has nine characters and travels with a NUL behind it; untrimmed, it would
// miss its key in kObjectsPerSeries. Leading spaces stay, and a null field gives an empty string.
QString Trimmed(const MCNetField* f)
{
    if (!f) return {};
    QString text = f->GetValueText();
    while (!text.isEmpty() && (text.back() == QChar(' ') || text.back() == QChar('\0'))) text.chop(1);
    return text;
}

// An identifier of text elements, as a node's answer would give it.
struct Element {
    uint16_t group, element;
    QByteArray value;
};
// Lets a test put rows into m_studyResults or m_seriesResults by hand, including incomplete ones
// that a proper node would not send. Elements are appended in the order given, and the caller owns
// the result.
std::unique_ptr<MCNetFieldArray> Identifier(std::initializer_list<Element> elements)
{
    auto list = std::make_unique<MCNetFieldArray>();
    for (const Element& e : elements) {
        MCNetField f;
        f.Set(e.group, e.element, uint32_t(e.value.size()), e.value.constData(), ' ');
        list->Append(f);
    }
    return list;
}

// What the transfer window showed after each C-MOVE response.
struct Step {
    QString series, file;
    int lower = 0, upper = 0, pos = 0;
};
// Filled only while a transfer window exists, so it stays empty during an asynchronous retrieve.
std::vector<Step> g_steps;
// Lets a test act in the middle of a retrieve. It runs after the step is recorded, so the step it
// reacts to is already the last one in g_steps.
std::function<void()> g_onProgress;
// Asynchronous retrieves log from their worker threads, so the records take a lock.
QMutex g_logMutex;
// Each entry repeats all earlier lines of its connection, so tests ask whether a text occurs and
// never how often.
QStringList g_logs;
QSet<uint32_t> g_moveConnections;   // the connections that sent a C-MOVE-RQ
// The log handler that was in force before RecordLog took its place; RecordLog passes every call
// on to it.
NetLogFunction g_appLog = nullptr;

void RecordProgress(MCSocketCMoveSCU* requester)
{
    // The program's own handler runs first, since it brings the transfer window up to date; read
    // before it, the texts and the bar would be those of the previous response.
    OnCMoveProgress(requester);
    if (MCDlgTransferFiles* d = g_pTransferDialog) {
        Step s{d->m_strSeriesText, d->m_strFileText};
        d->m_progressFile.GetRange(s.lower, s.upper);
        s.pos = d->m_progressFile.GetPos();
        g_steps.push_back(s);
    }
    if (g_onProgress) g_onProgress();
}

// Each call's whole log of its connection so far.
void RecordLog(uint32_t connection, const QString& lines, bool fromStart)
{
    {
        // The lock covers the records only and is released before the program's handler is called,
        // so that handler never runs while the test's mutex is held.
        const QMutexLocker lock(&g_logMutex);
        // Collects the text per connection across calls: "A" from the start and then "B" add "A"
        // and "AB" to g_logs. Searching the joined text also finds a phrase that was split over
        // two calls. The map outlives a test, and fromStart is what discards the old text of a
        // reused connection number.
        static QMap<uint32_t, QString> whole;
        QString& text = whole[connection];
        text = fromStart ? lines : text + lines;
        g_logs << text;
        if (text.contains(QStringLiteral("C-MOVE-RQ was sent"))) g_moveConnections.insert(connection);
    }
    if (g_appLog) g_appLog(connection, lines, fromStart);
}

// Runs the dialog against real nodes. Each test gets a fresh dialog, while the two archives, their
// source objects and the listening port are made on first use and shared by the suite, because
// starting and filling an archive is slow. The process-wide callbacks record what happens during a
// retrieve, so SetUp and TearDown have to put them in place and take them out around each test.
class QueryDialogTest : public apptest::NetAppFixture {
protected:
    void SetUp() override
    {
        NetAppFixture::SetUp();
        VLRegisterSendCommands(VLAppCommands());
        // These records are globals and would otherwise carry the previous test's steps and logs
        // into this one.
        g_steps.clear();
        g_onProgress = {};
        {
            const QMutexLocker lock(&g_logMutex);
            g_logs.clear();
            g_moveConnections.clear();
        }
        // Chosen once for the suite: the shared archives are configured with this port, and a new
        // one for each test would leave them moving objects to a port where nobody listens.
        if (s_listenPort == 0) s_listenPort = FreeLoopbackPort();
        SetLocal(kLocal, s_listenPort);
        // The title and port are set before the network starts, so the storage responder listens
        // where the archives will send.
        theApp.StartNetwork();
        // The current handler is saved before RecordLog is installed. In the other order g_appLog
        // would be RecordLog itself, which would then call itself without end.
        g_appLog = NetLogCallback.load();
        NetLogCallback = RecordLog;
        // Foreground retrieval is the starting point, because the progress records need the
        // transfer window; the asynchronous test switches the option on for itself.
        g_pUserOptions->m_bUseAsynchronousCMove = false;
    }
    void TearDown() override
    {
        // The dialog goes before the base class tears down. The frame is its parent, and a Qt
        // parent deletes its children, so a frame destroyed first would leave this pointer to
        // delete the dialog a second time.
        m_dialog.reset();
        // An empty function replaces RecordProgress, so a later call finds something callable and
        // records nothing.
        CMoveProgressCallback = [](MCSocketCMoveSCU*) {};
        g_onProgress = {};
        // The server table belongs to the application object and outlives the test, so its entries
        // are put back to their defaults.
        for (MCRemoteServer& s : theApp.RemoteServerTable) s = MCRemoteServer();
        NetAppFixture::TearDown();
    }
    static void TearDownTestSuite()
    {
        // The archives are shared through static members, so they are stopped here, when the last
        // test of the suite is done, and before the folder with their source files goes.
        s_qr.reset();
        s_orthanc.reset();
        s_objects.reset();
    }

    static QStringList ArchiveFiles()
    {
        // The script prints one path per object, and those lines become the file list. Later calls
        // return the same list, even after a failed run, because s_objects is set before the
        // script starts.
        if (!s_objects) {
            s_objects = std::make_unique<vltest::ScratchDir>();
            const vltest::ToolResult r = vltest::RunPython(QString::fromUtf8(kArchive), {s_objects->path()});
            EXPECT_EQ(r.exitCode, 0) << r.err.constData();
            s_files = QString::fromLocal8Bit(r.out).split('\n', Qt::SkipEmptyParts);
        }
        return s_files;
    }
    // dcmqrscp as QRSCP checking C-MOVE identifiers, filled by storescu, moving to this program.
    static PeerProcess* Dcmqrscp()
    {
        // Gives null when the archive could not be started or filled, so callers have to check. A
        // failed start is not kept: the next caller tries again.
        if (!s_qr) {
            const QStringList files = ArchiveFiles();
            s_qr = StartDcmqrscpArchive(QStringLiteral("QRSCP"), {{kLocal, s_listenPort}}, {QStringLiteral("-XM")});
            if (!s_qr || !StoreWithStorescu(s_qr->port, QStringLiteral("QRSCP"), files)) s_qr.reset();
        }
        return s_qr.get();
    }
    static PeerProcess* Orthanc()
    {
        if (!s_orthanc) {
            const QStringList files = ArchiveFiles();
            int http = 0;
            // The start fills in the HTTP port that the upload needs, so the two calls depend on
            // their order. Objects go in over HTTP here, unlike the C-STORE used for dcmqrscp.
            s_orthanc = StartOrthancArchive(QStringLiteral("ORTHANC"), {{kLocal, s_listenPort}}, http);
            if (!s_orthanc || !UploadToOrthanc(http, files)) s_orthanc.reset();
        }
        return s_orthanc.get();
    }
    // Node 0 the archive, node 1 Orthanc's port, node 2 a port nothing listens on.
    void UseNodes(int qrPort, int orthancPort)
    {
        auto& profile = theApp.GetProfile();
        profile.WriteProfileString("Network", "Server1", QStringLiteral("/QRSCP /127.0.0.1 /%1").arg(qrPort));
        profile.WriteProfileString("Network", "Server2", QStringLiteral("/ORTHANC /127.0.0.1 /%1").arg(orthancPort));
        profile.WriteProfileString("Network", "Server3",
                                   QStringLiteral("/CLOSED /127.0.0.1 /%1").arg(FreeLoopbackPort()));
        profile.WriteProfileInt("Network", "Current SCP", 0);
        // Loading comes after all writes, so that the table matches the profile. A dialog that is
        // already open also needs RefreshAETitles, as in FailedSearchSaysWhy.
        theApp.LoadServerList();
    }
    MCDlgQueryCStoreSCP& Dialog()
    {
        // Built on first use, so a test can write its nodes and "Current SCP" before the dialog
        // reads them. The recording callback is set last, once the dialog is built and shown, and
        // is therefore the one in force.
        if (!m_dialog) {
            m_dialog = std::make_unique<MCDlgQueryCStoreSCP>(m_frame.get());
            m_dialog->show();
            CMoveProgressCallback = RecordProgress;
        }
        return *m_dialog;
    }
    // In Qt, click() does nothing on a disabled button, so a test that expects nothing to happen
    // should first check that the button is enabled.
    void Click(int id) { Dialog().findChild<QPushButton*>(QString::number(id))->click(); }

    // Reads the identifiers behind the rows, not the cell texts, in the order shown. A row without
    // the element gives an empty string, so the positions still match the row numbers.
    static QStringList RowValues(const MCDlgQueryCStoreSCP& d, const MCSortListCtrl* list, uint16_t g, uint16_t e)
    {
        QStringList values;
        for (int row = 0; row < list->GetItemCount(); ++row) values << Trimmed(d.RowIdentifier(list, row)->Find(g, e));
        return values;
    }
    // Every filed object passes dcmftest; their count.
    int CheckedVaultObjects() const
    {
        const QStringList files = VaultFiles();
        for (const QString& f : files) {
            const vltest::ToolResult r = vltest::RunTool(QStringLiteral("dcmftest"), {f});
            // dcmftest starts its line with "yes:" for a DICOM file. A bad file fails the test but
            // still counts, so the returned number is that of all filed objects.
            EXPECT_TRUE(r.out.startsWith("yes:")) << f.toStdString() << r.out.constData();
        }
        return int(files.size());
    }
    // Every series DICOMDIR of the vault is read whole by other readers; their count.
    int CheckedVaultDicomDirs() const
    {
        const QString incoming = theApp.TransferVault().IncomingFolder();
        int count = 0;
        QDirIterator it(m_vault, {"DICOMDIR"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            // Files still in the incoming folder are not part of the filed series. The isEmpty
            // test matters, because every path starts with an empty string and all of them would
            // be skipped.
            if (!incoming.isEmpty() && f.startsWith(incoming)) continue;
            const vltest::DicomDirCheck check = vltest::CheckDicomDir(f);
            EXPECT_TRUE(check.problems.isEmpty()) << qPrintable(f + ": " + check.problems.join('\n'));
            // A directory without records could pass with no problems reported, so at least one is
            // required.
            EXPECT_GT(check.records, 0) << qPrintable(f);
            ++count;
        }
        return count;
    }
    // The series rows with these indexes selected, row `current` focused.
    void SelectSeriesRows(const QList<int>& rows, int current)
    {
        MCSortListCtrl* list = Dialog().m_seriesList;
        list->clearSelection();
        // Making a row current changes the selection in Qt, so the wanted rows are selected after
        // it; done before, they could be lost again.
        list->setCurrentItem(list->topLevelItem(current));
        for (int r : rows) list->topLevelItem(r)->setSelected(true);
    }
    int ObjectsOfSeriesRows(const QList<int>& rows)
    {
        // The node decides the order of the series, so the count goes through each row's UID. If
        // rows 0 and 1 are series 1 and 2, the result is 1 + 2 = 3.
        const QStringList uids = RowValues(Dialog(), Dialog().m_seriesList, 0x0020, 0x000E);
        int n = 0;
        for (int r : rows) n += kObjectsPerSeries.value(uids[r]);
        return n;
    }
    // The archive as node 0 with the first study searched by accession: its three series listed.
    void ListFirstStudy()
    {
        // A missing tool skips the test, but the skip, like a failed ASSERT, only returns from
        // this helper. Callers therefore check HasFatalFailure() and IsSkipped() before they go
        // on.
        for (const char* tool : {"dcmqrscp", "storescu", "dcmftest", "dcmdump"}) VL_REQUIRE_TOOL(tool);
        VL_REQUIRE_PYDICOM();
        PeerProcess* qr = Dcmqrscp();
        ASSERT_NE(qr, nullptr);
        UseNodes(qr->port, FreeLoopbackPort());
        Dialog().m_edAccessionNumber->setText("ACC1");
        Click(MCDlgQueryCStoreSCP::kSearch);
        ASSERT_EQ(Dialog().m_seriesList->GetItemCount(), 3);
    }
    void SearchesListAsFindscu(int nodeIndex, int port, const QString& aeTitle);

    std::unique_ptr<MCDlgQueryCStoreSCP> m_dialog;
    // Zero means that no port has been chosen yet.
    static inline int s_listenPort = 0;
    static inline std::unique_ptr<PeerProcess> s_qr;
    static inline std::unique_ptr<PeerProcess> s_orthanc;
    static inline std::unique_ptr<vltest::ScratchDir> s_objects;
    static inline QStringList s_files;
};

// One question in two forms: the dialog's fields and, in keys, the same condition in findscu's
// syntax. An invalid date means that its box is left unticked.
struct SearchCase {
    const char* name;
    QString patientName, patientID, accession;
    QDate from, to;
    QStringList keys;
};

void QueryDialogTest::SearchesListAsFindscu(int nodeIndex, int port, const QString& aeTitle)
{
    // The script's study dates are 2 January, 5 March and 10 March 2024, so the March range of the
    // last case finds two studies. That leaves a second row for the selection check after the
    // loop.
    const QList<SearchCase> cases{
        {"all", {}, {}, {}, {}, {}, {}},
        {"name", "DOE*", {}, {}, {}, {}, {"0010,0010=DOE*"}},
        {"id", {}, "PID2", {}, {}, {}, {"0010,0020=PID2"}},
        {"accession", {}, {}, "ACC2", {}, {}, {"0008,0050=ACC2"}},
        {"dates", {}, {}, {}, QDate(2024, 3, 1), QDate(2024, 3, 31), {"0008,0020=20240301-20240331"}},
    };
    MCDlgQueryCStoreSCP& d = Dialog();
    d.m_cmbAETitle->setCurrentIndex(nodeIndex);
    vltest::MessageBoxAnswerer answers;
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.name);
        d.m_edPatientName->setText(c.patientName);
        d.m_edPatientID->setText(c.patientID);
        d.m_edAccessionNumber->setText(c.accession);
        // Texts and ticks are written in every case, so no filter of the previous case stays
        // active.
        d.m_chkFrom->setChecked(c.from.isValid());
        d.m_chkTo->setChecked(c.to.isValid());
        if (c.from.isValid()) d.m_dateFrom->setDate(c.from);
        if (c.to.isValid()) d.m_dateTo->setDate(c.to);
        Click(MCDlgQueryCStoreSCP::kSearch);
        // The answerer lives through all the cases, so its whole list has to be empty each time.
        EXPECT_EQ(answers.texts, QStringList());

        QString error;
        // Keys without a value, such as 0020,000D, ask the node to return the element; the ones
        // with a value narrow the search.
        const auto found = RunFindscu(port, aeTitle,
                                      QStringList{"0008,0052=STUDY", "0020,000D", "0010,0010", "0010,0020"} + c.keys,
                                      error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        QMap<QString, QString> expectedNames;
        for (const auto& answer : found) expectedNames.insert(answer.value("0020000D"), answer.value("00100010"));
        // Without this, a findscu run that found nothing would agree with a dialog that lists
        // nothing.
        ASSERT_FALSE(expectedNames.isEmpty());
        const QStringList uids = RowValues(d, d.m_studyList, 0x0020, 0x000D);
        // Compared as sets, since the two queries need not return the studies in the same order.
        EXPECT_EQ(QSet<QString>(uids.begin(), uids.end()),
                  QSet<QString>(expectedNames.keyBegin(), expectedNames.keyEnd()));
        // Names as pydicom decoded findscu's answers; the list cell keeps the pad.
        for (int row = 0; row < d.m_studyList->GetItemCount(); ++row)
            EXPECT_EQ(d.m_studyList->GetItemText(row, 1).trimmed(), expectedNames.value(uids[row]));
        EXPECT_EQ(d.m_studyList->GetItemText(0, 0), QStringLiteral("0001"));

        // Row 0's series are listed at once, each with the study's patient.
        ASSERT_GT(d.m_seriesList->GetItemCount(), 0);
        // A series UID begins with its study's UID, so counting by prefix works: "2.25.881"
        // matches "2.25.8811", "2.25.8812" and "2.25.8813", which makes three.
        int expectedSeries = 0;
        for (auto it = kObjectsPerSeries.begin(); it != kObjectsPerSeries.end(); ++it)
            if (it.key().startsWith(uids[0])) ++expectedSeries;
        EXPECT_EQ(d.m_seriesList->GetItemCount(), expectedSeries);
        for (const QString& name : RowValues(d, d.m_seriesList, 0x0010, 0x0010))
            EXPECT_EQ(name, Trimmed(d.RowIdentifier(d.m_studyList, 0)->Find(0x0010, 0x0010)));
        EXPECT_TRUE(d.m_btnGetSeries->isEnabled());
    }
    // Choosing another study row lists its series.
    if (d.m_studyList->GetItemCount() > 1) {
        const QString second = Trimmed(d.RowIdentifier(d.m_studyList, 1)->Find(0x0020, 0x000D));
        d.m_studyList->setCurrentItem(d.m_studyList->topLevelItem(1));
        // The list may be filled later from the event loop, hence the wait. The isEmpty test is
        // needed because with no rows both counts are zero and the condition would hold too early.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const QStringList studies = RowValues(d, d.m_seriesList, 0x0020, 0x000D);
                return !studies.isEmpty() && studies.count(second) == studies.size();
            },
            10000));
    }
    // Another node: both lists are cleared.
    d.m_cmbAETitle->setCurrentIndex(2);
    EXPECT_EQ(d.m_studyList->GetItemCount(), 0);
    EXPECT_EQ(d.m_seriesList->GetItemCount(), 0);
    // The identifiers are kept apart from the list widgets, so both have to be emptied; leftovers
    // here could show up again at the next fill.
    EXPECT_TRUE(d.m_studyResults.empty());
    EXPECT_TRUE(d.m_seriesResults.empty());
    EXPECT_FALSE(d.m_btnGetSeries->isEnabled());
}

// The ticks, the button and a fixed "today" go in; expected is the Study Date key that has to
// reach the node.
struct DateCase {
    const char* name;
    int button;
    QDate today;
    bool from, to;
    const char* expected;
};

}  // namespace

TEST_F(QueryDialogTest, SearchesOnDcmqrscpListWhatFindscuFinds)
{
    for (const char* tool : {"dcmqrscp", "storescu", "findscu"}) VL_REQUIRE_TOOL(tool);
    VL_REQUIRE_PYDICOM();
    PeerProcess* qr = Dcmqrscp();
    ASSERT_NE(qr, nullptr);
    // Only node 0 matters here; the Orthanc entry gets a free port so that all three entries exist
    // and index 2 can be chosen.
    UseNodes(qr->port, FreeLoopbackPort());
    SearchesListAsFindscu(0, qr->port, QStringLiteral("QRSCP"));
}

TEST_F(QueryDialogTest, SearchesOnOrthancListWhatFindscuFinds)
{
    VL_REQUIRE_TOOL(QStringLiteral("Orthanc"));
    VL_REQUIRE_TOOL(QStringLiteral("findscu"));
    VL_REQUIRE_PYDICOM();
    PeerProcess* orthanc = Orthanc();
    ASSERT_NE(orthanc, nullptr);
    UseNodes(FreeLoopbackPort(), orthanc->port);
    SearchesListAsFindscu(1, orthanc->port, QStringLiteral("ORTHANC"));
}

// A query the node refuses says why: the node's rejection, or the socket's error for a closed port.
TEST_F(QueryDialogTest, FailedSearchSaysWhy)
{
    for (const char* tool : {"dcmqrscp", "storescu"}) VL_REQUIRE_TOOL(tool);
    VL_REQUIRE_PYDICOM();
    PeerProcess* qr = Dcmqrscp();
    ASSERT_NE(qr, nullptr);
    // Each reason is the complete message, including its four trailing spaces, because it is
    // compared for equality.
    const struct {
        const char* label;
        QString node;
        QString reason;
    } cases[] = {
        {"unknown called AE title", QStringLiteral("/NOTQRSCP /127.0.0.1 /%1").arg(qr->port),
         QStringLiteral("Failed operation: Association is rejected by server (result 1, source 1, reason 7: called AE "
                        "title not recognized)    ")},
        {"closed port", QStringLiteral("/CLOSED /127.0.0.1 /%1").arg(FreeLoopbackPort()),
         QStringLiteral("Failed operation: I cannot connect (No connection could be made because the target machine "
                        "actively refused it)    ")},
    };
    for (const auto& c : cases) {
        theApp.GetProfile().WriteProfileString("Network", "Server1", c.node);
        // The other two entries are emptied, so that the node under test is the only one with a
        // title.
        theApp.GetProfile().WriteProfileString("Network", "Server2", "");
        theApp.GetProfile().WriteProfileString("Network", "Server3", "");
        theApp.GetProfile().WriteProfileInt("Network", "Current SCP", 0);
        theApp.LoadServerList();
        MCDlgQueryCStoreSCP& d = Dialog();
        // The second case reuses the open dialog, which would otherwise still offer the node of
        // the first.
        d.RefreshAETitles();
        vltest::MessageBoxAnswerer answers;
        Click(MCDlgQueryCStoreSCP::kSearch);
        EXPECT_EQ(answers.texts, QStringList{c.reason}) << c.label << ": " << answers.texts.join('\n').toStdString();
        EXPECT_EQ(answers.icons.value(0), QMessageBox::Critical) << c.label;
        EXPECT_EQ(d.m_studyList->GetItemCount(), 0) << c.label;
    }
}

// A node that ends the query with a failure status: the message gives the status.
TEST_F(QueryDialogTest, SearchEndedWithAFailureStatusGivesIt)
{
    VL_REQUIRE_PYDICOM();
    auto peer = std::make_unique<PeerProcess>();
    // The script's argument is the status it ends the query with, and "C001" comes back as 0xC001
    // in the message. The port is known only after this start has succeeded.
    ASSERT_TRUE(
        peer->StartPrintingPort("/usr/bin/python3", {vltest::SourceDir() + "/tests/net/ui/findpeer.py", "C001"}));
    UseNodes(peer->port, FreeLoopbackPort());
    vltest::MessageBoxAnswerer answers;
    Click(MCDlgQueryCStoreSCP::kSearch);
    EXPECT_EQ(answers.texts, QStringList{"Failed operation: C-FIND ended with status 0xC001    "})
        << answers.texts.join('\n').toStdString();
    EXPECT_EQ(answers.icons.value(0), QMessageBox::Critical);
    EXPECT_EQ(Dialog().m_studyList->GetItemCount(), 0);
}

TEST_F(QueryDialogTest, EchoReportsBothNodesAndAClosedPort)
{
    for (const char* tool : {"dcmqrscp", "storescu", "Orthanc"}) VL_REQUIRE_TOOL(tool);
    VL_REQUIRE_PYDICOM();
    PeerProcess* qr = Dcmqrscp();
    PeerProcess* orthanc = Orthanc();
    ASSERT_TRUE(qr && orthanc);
    UseNodes(qr->port, orthanc->port);
    MCDlgQueryCStoreSCP& d = Dialog();
    vltest::MessageBoxAnswerer answers;
    // The indexes follow UseNodes, and one message comes from each echo, so the answers are in
    // node order and index 2 is the closed port.
    for (int node : {0, 1, 2}) {
        d.m_cmbAETitle->setCurrentIndex(node);
        Click(MCDlgQueryCStoreSCP::kEcho);
    }
    EXPECT_EQ(answers.texts, (QStringList{"Successful operation    ", "Successful operation    ",
                                          kClosedPort}));
    EXPECT_EQ(answers.icons.value(2), QMessageBox::Critical);
}

TEST_F(QueryDialogTest, GetSeriesInTheForegroundFilesEverySeriesWithItsProgress)
{
    ListFirstStudy();
    if (HasFatalFailure() || IsSkipped()) return;
    MCDlgQueryCStoreSCP& d = Dialog();
    // All three rows are selected, so the retrieve runs one series after the other and numbers
    // them "from 3".
    SelectSeriesRows({0, 1, 2}, 0);
    Click(MCDlgQueryCStoreSCP::kGetSeries);

    // A series gives several responses with the same text. Keeping a text only when it differs
    // from the last one leaves one entry for each series, in order.
    QStringList seriesTexts;
    for (const Step& s : g_steps)
        if (seriesTexts.isEmpty() || seriesTexts.back() != s.series) seriesTexts << s.series;
    EXPECT_EQ(seriesTexts, (QStringList{"Series 1 from 3...", "Series 2 from 3...", "Series 3 from 3..."}));
    // The first response of a series sets the file bar to its objects.
    QSet<QString> seriesWithFirstResponse;
    for (const Step& s : g_steps) {
        if (!s.file.startsWith("File 1 (")) continue;
        seriesWithFirstResponse.insert(s.series);
        // For a text ending in "Remain 1)", the first section keeps "1)", the second "1". The bar
        // must then run from 0 to 1 + 1 = 2 and stand at 1.
        const int remaining = s.file.section("Remain ", 1).section(')', 0, 0).toInt();
        EXPECT_EQ(s.lower, 0);
        EXPECT_EQ(s.upper, 1 + remaining) << s.file.toStdString();
        EXPECT_EQ(s.pos, 1);
    }
    // Shows that the loop above really checked a first response of each series; with no matching
    // texts it would have passed without checking anything.
    EXPECT_EQ(seriesWithFirstResponse.size(), 3);
    EXPECT_EQ(g_pTransferDialog, nullptr);
    // The three series hold 1 + 2 + 1 = 4 objects, and each series folder has a DICOMDIR of its
    // own.
    EXPECT_EQ(CheckedVaultObjects(), 4);
    EXPECT_EQ(CheckedVaultDicomDirs(), 3);
    EXPECT_EQ(d.m_bBusy, 0);
}

TEST_F(QueryDialogTest, CancelDuringTheSecondSeriesStopsBeforeTheThird)
{
    ListFirstStudy();
    if (HasFatalFailure() || IsSkipped()) return;
    Dialog();
    SelectSeriesRows({0, 1, 2}, 0);
    // The foreground retrieve returns only when it is over, so the cancel has to come from inside
    // it, through the progress hook. It is called at each response of the second series.
    g_onProgress = [] {
        if (g_pTransferDialog && g_pTransferDialog->m_strSeriesText == "Series 2 from 3...") g_pTransferDialog->OnCancel();
    };
    Click(MCDlgQueryCStoreSCP::kGetSeries);
    ASSERT_FALSE(g_steps.empty());
    EXPECT_EQ(g_steps.back().series, QStringLiteral("Series 2 from 3..."));
    // The series in which the cancel came is still expected whole; only the third is missing. The
    // number depends on which series stand in the first two rows.
    EXPECT_EQ(CheckedVaultObjects(), ObjectsOfSeriesRows({0, 1}));
}

TEST_F(QueryDialogTest, GetSeriesWithTheAsynchronousOptionStartsThreeJobsAndReturns)
{
    ListFirstStudy();
    if (HasFatalFailure() || IsSkipped()) return;
    MCDlgQueryCStoreSCP& d = Dialog();
    SelectSeriesRows({0, 1, 2}, 2);
    // Switched on only after the search, just before the retrieve it is meant for.
    g_pUserOptions->m_bUseAsynchronousCMove = true;
    Click(MCDlgQueryCStoreSCP::kGetSeries);
    // Counted before the wait below gives the event loop a turn, while the jobs are still
    // registered.
    EXPECT_EQ(m_frame->NetJobs().GetCount(), 3u);
    EXPECT_EQ(d.m_bBusy, 0);
    EXPECT_TRUE(g_steps.empty()) << "no transfer window";
    // Both conditions are needed: an empty job list alone does not show that all four objects have
    // been filed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_frame->NetJobs().IsEmpty() && VaultFiles().size() == 4; }, 30000));
    EXPECT_EQ(CheckedVaultObjects(), 4);
}

TEST_F(QueryDialogTest, GetStudyMovesTheStudyOfTheFirstSeriesRowAtStudyLevel)
{
    ListFirstStudy();
    if (HasFatalFailure() || IsSkipped()) return;
    Dialog();
    // One selected series is enough to name the study, and yet all three series have to arrive.
    SelectSeriesRows({2}, 2);
    Click(MCDlgQueryCStoreSCP::kGetStudy);
    // One C-MOVE brought the four objects of the study's three series: a study-level request,
    // which dcmqrscp -XM found valid.
    EXPECT_EQ(g_moveConnections.size(), 1);
    EXPECT_EQ(CheckedVaultObjects(), 4);
    QSet<QString> series;
    for (const QString& f : VaultFiles()) {
        const vltest::ToolResult r = vltest::RunTool(QStringLiteral("dcmdump"), {"-q", "+P", "0020,000e", f});
        // dcmdump prints the value in square brackets, as in "[2.25.8811]"; the two sections cut
        // out what stands between them.
        series.insert(QString::fromLatin1(r.out).section('[', 1).section(']', 0, 0));
    }
    EXPECT_EQ(series, (QSet<QString>{"2.25.8811", "2.25.8812", "2.25.8813"}));
}

TEST_F(QueryDialogTest, ASeriesRowWithoutItsStudyUidIsNotRetrieved)
{
    // Neither port has a listener, so the rows can only come from the test itself.
    UseNodes(FreeLoopbackPort(), FreeLoopbackPort());
    MCDlgQueryCStoreSCP& d = Dialog();
    d.m_seriesResults.push_back(Identifier({{0x0020, 0x000E, "2.25.991"}}));
    // A row of the study without its series' UID is not a move of the whole study.
    d.m_seriesResults.push_back(Identifier({{0x0020, 0x000D, "2.25.9"}}));
    // The rows are made from m_seriesResults, so the identifiers have to be in place first.
    d.FillSeriesList();
    SelectSeriesRows({0, 1}, 0);
    // With a disabled button the click would do nothing, and the missing C-MOVE would prove
    // nothing.
    ASSERT_TRUE(d.m_btnGetSeries->isEnabled());
    Click(MCDlgQueryCStoreSCP::kGetSeries);
    EXPECT_FALSE(g_logs.filter(QStringLiteral("not retrieved: its row holds no Study Instance UID")).isEmpty())
        << g_logs.join("\n").toStdString();
    EXPECT_FALSE(g_logs.filter(QStringLiteral("not retrieved: its row holds no Series Instance UID")).isEmpty())
        << g_logs.join("\n").toStdString();
    EXPECT_TRUE(g_logs.filter(QStringLiteral("C-MOVE-RQ")).isEmpty());
}

TEST_F(QueryDialogTest, DateButtonsSendTheirRangesAndForeignLettersAreRefused)
{
    VL_REQUIRE_PYDICOM();
    // This peer belongs to the test alone, because its output lines are counted from zero.
    auto peer = std::make_unique<PeerProcess>();
    ASSERT_TRUE(peer->StartPrintingPort("/usr/bin/python3", {vltest::SourceDir() + "/tests/net/ui/findpeer.py"}));
    UseNodes(peer->port, FreeLoopbackPort());
    MCDlgQueryCStoreSCP& d = Dialog();
    using D = MCDlgQueryCStoreSCP;
    // The cases cross a year's end and February: 2024 is a leap year, while 2100 is not, being
    // divisible by 100 but not by 400. The seven days include today, so 3 March 2023 goes back six
    // days to 25 February. A lone From ends today, and a lone To starts at 1 January 1970.
    const DateCase cases[] = {
        {"yesterdayNewYear", D::kYesterday, QDate(2025, 1, 1), false, false, "20241231"},
        {"yesterdayLeap", D::kYesterday, QDate(2024, 3, 1), false, false, "20240229"},
        {"yesterday2100", D::kYesterday, QDate(2100, 3, 1), false, false, "21000228"},
        {"lastWeek2023", D::kLastSevenDays, QDate(2023, 3, 3), false, false, "20230225-20230303"},
        {"lastWeek2024", D::kLastSevenDays, QDate(2024, 5, 10), false, false, "20240504-20240510"},
        {"fromAlone", D::kSearch, QDate(2024, 3, 5), true, false, "20240301-20240305"},
        {"toAlone", D::kSearch, QDate(2024, 3, 5), false, true, "19700101-20240102"},
    };
    // Set once for all the cases. The From and To cases come last, so they also show that the date
    // buttons left these two fields alone.
    d.m_dateFrom->setDate(QDate(2024, 3, 1));
    d.m_dateTo->setDate(QDate(2024, 1, 2));
    vltest::MessageBoxAnswerer answers;
    int n = 0;
    QList<QJsonObject> received;
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The case is captured by value, because the dialog keeps this function after the loop
        // variable has gone.
        d.m_today = [c] { return c.today; };
        d.m_chkFrom->setChecked(c.from);
        d.m_chkTo->setChecked(c.to);
        Click(c.button);
        ++n;
        // The peer prints one line per query, so query n is there once n line ends have arrived,
        // and its keys are on line n - 1 counted from zero.
        ASSERT_TRUE(QTest::qWaitFor([&] { return peer->Output().count('\n') >= n; }, 10000)) << peer->Output().toStdString();
        const QJsonObject keys =
            QJsonDocument::fromJson(peer->Output().split('\n', Qt::SkipEmptyParts).value(n - 1).toUtf8()).object();
        EXPECT_EQ(keys.value("00080020").toString().trimmed(), QString::fromLatin1(c.expected));
        EXPECT_EQ(keys.value("00080005").toString().trimmed(), QStringLiteral("ISO_IR 100"));
        EXPECT_EQ(keys.value("00080052").toString().trimmed(), QStringLiteral("STUDY"));
    }
    EXPECT_TRUE(answers.texts.isEmpty()) << answers.texts.join('\n').toStdString();

    // Latin-1 letters go out as they are; a letter it cannot hold is refused before any query.
    d.m_chkFrom->setChecked(false);
    d.m_chkTo->setChecked(false);
    d.m_edPatientName->setText(QStringLiteral("M\u00dcLLER*"));
    Click(D::kSearch);
    ++n;
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer->Output().count('\n') >= n; }, 10000));
    const QJsonObject keys =
        QJsonDocument::fromJson(peer->Output().split('\n', Qt::SkipEmptyParts).value(n - 1).toUtf8()).object();
    EXPECT_EQ(keys.value("00100010").toString().trimmed(), QStringLiteral("M\u00dcLLER*"));
    // These Cyrillic letters have no place in ISO 8859-1. The counter n is not raised, because no
    // query should follow.
    d.m_edPatientName->setText(QStringLiteral("\u0418\u0432\u0430\u043d*"));
    Click(D::kSearch);
    ASSERT_EQ(answers.texts.size(), 1);
    EXPECT_TRUE(answers.texts[0].contains(QStringLiteral("ISO 8859-1"))) << answers.texts[0].toStdString();
    EXPECT_EQ(answers.icons[0], QMessageBox::Critical);
    // Gives a query sent by mistake time to reach the peer; counting at once could miss it.
    QTest::qWait(300);
    EXPECT_EQ(peer->Output().count('\n'), n) << "nothing was sent";
}

TEST_F(QueryDialogTest, PictureOfTheDialogWithRows)
{
    UseNodes(FreeLoopbackPort(), FreeLoopbackPort());
    MCDlgQueryCStoreSCP& d = Dialog();
    d.m_studyResults.push_back(Identifier({{0x0010, 0x0010, "MULLER^HANS "}, {0x0020, 0x000D, "2.25.881"}}));
    // No node answers: the series query of row 0 fails with its message.
    vltest::MessageBoxAnswerer answers;
    // Filling the list selects row 0 and starts its series query, so the answerer must already
    // exist to close the error box.
    d.FillStudyList();
    EXPECT_EQ(answers.texts, QStringList{kClosedPort});
    const QImage image = d.grab().toImage();
    const QString path = m_dir.file("querycstorescp.png");
    ASSERT_TRUE(image.save(path));
    // Every third pixel in both directions is enough to tell a drawn dialog from a blank one,
    // which would have very few colours.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 4);
    // The picture is kept outside the scratch folder only when the variable names a path for it.
    if (qEnvironmentVariableIsSet("VL_KEEP_PICTURE")) image.save(qEnvironmentVariable("VL_KEEP_PICTURE"));
}

TEST_F(QueryDialogTest, CloseHidesKeepsTheRowsAndStoresTheNodeButNotWhileBusy)
{
    UseNodes(FreeLoopbackPort(), FreeLoopbackPort());
    // "Current SCP" past the three nodes opens on node 0.
    theApp.GetProfile().WriteProfileInt("Network", "Current SCP", 5);
    MCDlgQueryCStoreSCP& d = Dialog();
    EXPECT_EQ(d.m_cmbAETitle->count(), 3);
    EXPECT_EQ(d.m_cmbAETitle->currentIndex(), 0);
    // Choosing a node has to fill in its port, and it leaves an index other than 0 to be stored on
    // closing.
    d.m_cmbAETitle->setCurrentIndex(1);
    EXPECT_EQ(d.m_edPort->text(), QString::number(theApp.RemoteServerTable[1].m_nPort));
    d.m_studyResults.push_back(Identifier({{0x0010, 0x0010, "DOE^JANE"}}));
    vltest::MessageBoxAnswerer answers;   // the series query of the row finds no node
    d.FillStudyList();
    // Busy is set by hand in place of a running retrieve: Close must then leave the window open,
    // and must work once the flag is cleared.
    d.m_bBusy = 1;
    Click(IDCANCEL);
    EXPECT_TRUE(d.isVisible());
    d.m_bBusy = 0;
    Click(IDCANCEL);
    EXPECT_FALSE(d.isVisible());
    // The default of -1 tells a missing entry from a stored one; 1 is the index chosen above.
    EXPECT_EQ(theApp.GetProfile().GetProfileInt("Network", "Current SCP", -1), 1);
    // The dialog was hidden, not destroyed, so its node and its row are still there without a new
    // search.
    d.show();
    EXPECT_EQ(d.m_cmbAETitle->currentIndex(), 1);
    EXPECT_EQ(d.m_studyList->GetItemCount(), 1);
    EXPECT_EQ(d.m_studyList->GetItemText(0, 1), QStringLiteral("DOE^JANE"));
}
