// Send To C-STORE SCP: the chosen documents' objects, as the user sees them, made in memory and
// sent in the foreground with the transfer window, or by network jobs that send each object while
// the next is made.
#include "app/base/appmessages.h"
#include "app/childframe.h"
#include "app/base/commandregistry.h"
#include "app/mainframe.h"
#include "app/mainframenet.h"
#include "app/netjobs.h"
#include "app/base/shellcommands.h"
#include "app/base/useroptions.h"
#include "app/varlodicomapp.h"
#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "document/varlodicomdoc.h"
#include "media/ui/dlgseriespickers.h"
#include "net/netjobs.h"
#include "net/socketcstorescu.h"
#include "pixeldata/savetomemory.h"
#include "net/ui/dlgselectcstorescp.h"
#include "net/ui/dlgtransferfiles.h"
#include "ui/dialogids.h"
#include "ui/pumpmessages.h"
#include "ui/uishell.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The main frame's side of its job list as the close handler sees it.
class MCNetJobsShell : public IVLNetJobs {
public:
    explicit MCNetJobsShell(MCNetJobs& jobs) : m_jobs(jobs) {}
    bool IsEmpty() const override { return m_jobs.IsEmpty(); }
    void CloseAll() override { m_jobs.CloseAll(); }

private:
    MCNetJobs& m_jobs;
};

// Refuses the close of the frames whose documents a send reads: the send pumps messages while it
// holds the documents' headers, and a close meanwhile would delete them under it (and a refused
// child close also keeps the main frame open).
class MCSendCloseGuard : public QObject {
public:
    void Guard(QWidget* frame)
    {
        if (!frame) return;
        frame->installEventFilter(this);
        m_frames.emplace_back(frame);
    }
    ~MCSendCloseGuard() override
    {
        for (const QPointer<QWidget>& f : m_frames)
            if (f) f->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::vector<QPointer<QWidget>> m_frames;
};

QString UidText(const CDicomHeader* header, uint16_t group, uint16_t element)
{
    const CDicomTag* tag = header ? header->FindTag(group, element) : nullptr;
    if (!tag) return QString();
    QString text = tag->GetValueText();
    while (text.endsWith(QChar(0)) || text.endsWith(QLatin1Char(' '))) text.chop(1);
    return text.trimmed();
}

// A scout as a file to send: its frames decoded and rebuilt as native pixel data, without file
// meta information, in implicit VR little endian.
CDicomFile* CloneScoutToFile(CDicomFile* scout)
{
    if (!scout) return nullptr;
    const uint32_t frames = std::min(scout->m_nFrames, scout->m_nFrameCount);
    if (frames == 0) return nullptr;
    std::vector<MCImage*> images;
    for (uint32_t i = 0; i < frames; ++i) {
        MCImage* image = scout->GetDecodedFrame(i);
        if (!image) return nullptr;
        images.push_back(image);
    }
    auto copy = std::make_unique<CDicomFile>(scout);
    copy->RemoveFileMeta();
    if (!copy->EncodeFramesToPixelData(images.data(), frames)) return nullptr;
    return copy.release();
}

// One document's objects, each made in memory.
struct MCSendBatch {
    std::vector<MCNetThreadData> objects;
};

constexpr qint64 kFileLineEveryMs = 40;

void Show(MCDlgTransferFiles* dialog)
{
    if (dialog) dialog->UpdateData(false);
    PumpMessages();
}

// What a document sends: its files in order, then its scouts.
struct MCSendSource {
    CDicomFile* header;
    int fileIndex;   // -1: a scout
    QString sopClassUID;
    QString sopInstanceUID;
    bool Sendable() const { return !sopClassUID.isEmpty() && !sopInstanceUID.isEmpty(); }
};

std::vector<MCSendSource> DocumentSources(CVarloDICOMDoc* doc)
{
    MCImageSet& set = doc->m_ImageSet;
    std::vector<MCSendSource> sources;
    const auto add = [&sources](CDicomFile* header, int fileIndex) {
        sources.push_back({header, fileIndex, UidText(header, 0x0008, 0x0016), UidText(header, 0x0008, 0x0018)});
    };
    for (size_t i = 0; i < set.m_FileHeaders.size(); ++i)
        if (set.m_FileHeaders[i]) add(set.m_FileHeaders[i], static_cast<int>(i));
    if (set.m_pScout) add(set.m_pScout, -1);
    for (CDicomFile* scout : set.m_pScouts)
        if (scout) add(scout, -1);
    return sources;
}

// Makes every sendable object of the document in memory, showing the file line, and hands each
// to take (a null object: one that could not be made); stops early when take returns false.
// spare, when given, offers bytes to write each object into.
void WriteDocumentObjects(CVarloDICOMDoc* doc, const std::vector<MCSendSource>& sources,
                          QPointer<MCDlgTransferFiles> dialog, const std::function<bool(MCNetThreadData*)>& take,
                          const std::function<QByteArray()>& spare = {})
{
    const int count = static_cast<int>(sources.size());
    if (dialog) {
        dialog->m_progressFile.SetRange32(0, count);
        dialog->m_progressFile.SetPos(0);
    }
    QStringList seriesSeen;
    // Hundreds of objects a second: the file line is shown for the first, the last, and in
    // between as often as a screen could show it; the events run for every object all the same.
    QElapsedTimer lastShown;
    for (int k = 0; k < count; ++k) {
        if (k == 0 || k + 1 == count || !lastShown.isValid() || lastShown.elapsed() >= kFileLineEveryMs) {
            if (dialog) {
                dialog->m_progressFile.SetPos(k + 1);
                dialog->m_strFileText = QStringLiteral("Writing temporary file %1 from %2...").arg(k + 1).arg(count);
            }
            Show(dialog);
            lastShown.restart();
        } else {
            PumpMessages();
        }
        const MCSendSource& source = sources[static_cast<size_t>(k)];
        if (!source.Sendable()) continue;
        MCNetThreadData object;
        object.m_strSOPClassUID = source.sopClassUID;
        object.m_strSOPInstanceUID = source.sopInstanceUID;
        std::unique_ptr<CDicomFile> copy(source.fileIndex >= 0
                                             ? doc->BuildDicomFile(static_cast<uint32_t>(source.fileIndex), true)
                                             : CloneScoutToFile(source.header));
        if (!copy) {
            if (!take(nullptr)) break;
            continue;
        }
        const bool kept = copy->m_bKeepGroupLengths;
        copy->m_bKeepGroupLengths = true;
        copy->AddGroupLengths(kept);
        // Sent from memory: a file of each would cost its write and its flush to disk.
        if (spare) object.m_bytes = spare();
        if (!SaveDicomFileToMemory(*copy, object.m_bytes)) object.m_bytes.clear();
        object.m_strSeriesUID = copy->GetSeriesInstanceUID();
        if (!seriesSeen.contains(object.m_strSeriesUID)) {
            seriesSeen.append(object.m_strSeriesUID);
            object.m_pHeader = std::make_shared<CDicomFile>(copy.get());
        }
        if (!take(&object)) break;
    }
    if (dialog) {
        dialog->m_progressFile.SetRange32(0, 1);
        dialog->m_progressFile.SetPos(0);
        dialog->m_strFileText.clear();
    }
    Show(dialog);
}

void SendInForeground(MCSendBatch& batch, const MCRemoteServer& node, QPointer<MCDlgTransferFiles> dialog)
{
    const int count = static_cast<int>(batch.objects.size());
    if (dialog) {
        dialog->m_progressFile.SetRange32(0, count);
        dialog->m_progressFile.SetPos(0);
    }
    MCSocketCStoreSCU scu(theApp.GetClientAETitle(), node.m_strAETitle);
    // A failed connect leaves the requester unconnected, and the association fails at once.
    scu.Connect(node.m_strHost, node.m_nPort);
    AssociateForSending(scu, batch.objects);
    int k = 0;
    for (; k < count && scu.m_nConnectState == 1; ++k) {
        MCNetThreadData& object = batch.objects[static_cast<size_t>(k)];
        if (!dialog || dialog->m_bCancel) {
            object.m_bytes = QByteArray();
            continue;
        }
        dialog->m_progressFile.SetPos(k + 1);
        dialog->m_strFileText = QStringLiteral("Sending file %1 from %2...").arg(k + 1).arg(count);
        Show(dialog);
        QByteArray bytes;
        if (TakeObjectBytes(object, bytes)) SendObjectOfJob(scu, object, k + 1, count, bytes);
    }
    batch.objects.clear();
    scu.Release(QStringLiteral("C-STORE"));
    // The requester's close reports the completed series, unless the release reply's close did.
    scu.Close();
}

// The maker keeps at most one object ready beyond the one being sent. This thread alone handles
// the connection's events (the writes, the responses): while the sender catches up it serves
// them, where making more would hold up each response and keep every object made in memory.
void WaitWhileAhead(MCNetObjectFeed& feed)
{
    if (feed.Waiting() < 2) return;
    QTimer wake;   // the events are waited for; this bounds each wait
    wake.start(10);
    while (feed.Waiting() >= 2 && !feed.Stopped()) {
        const MCUiBusyScope busy;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

// The document's objects as a job: connected and started first, then each object made while the
// job sends those before it.
void SendDocumentAsJob(MCNetJobs& jobs, CVarloDICOMDoc* doc, const std::vector<MCSendSource>& sources,
                       const MCRemoteServer& node, QPointer<MCDlgTransferFiles> dialog)
{
    QStringList classes;
    int expected = 0;
    for (const MCSendSource& source : sources) {
        if (!source.Sendable()) continue;
        ++expected;
        if (!classes.contains(source.sopClassUID)) classes.append(source.sopClassUID);
    }
    if (expected == 0) return;
    auto job = std::make_unique<MCNetJob>();
    job->m_strLocalAETitle = theApp.GetClientAETitle();
    job->m_strPeerAETitle = node.m_strAETitle;
    job->m_strHost = node.m_strHost;
    job->m_nPort = node.m_nPort;
    job->m_strTransferSyntax = kNetSendTransferSyntax;
    job->m_nCommandId = kNetJobDoneCommand;
    job->m_pSocket = std::make_unique<MCSocketCStoreSCU>(job->m_strLocalAETitle, job->m_strPeerAETitle);
    const auto feed = std::make_shared<MCNetObjectFeed>(classes, expected);
    job->m_pFeed = feed;
    // Not connected: the job is gone, and nothing is made.
    MCNetJob* listed = jobs.AddJob(std::move(job));
    if (!listed) return;
    jobs.StartThread(listed, SendJobThreadProc);
    // The job may end (and be reaped) while the objects are made: only the feed is used here.
    WriteDocumentObjects(doc, sources, dialog, [&feed](MCNetThreadData* object) {
        if (!object) {
            feed->Drop();
            return !feed->Stopped();
        }
        if (!feed->Put(std::move(*object))) return false;
        WaitWhileAhead(*feed);
        return true;
    }, [&feed] { return feed->TakeSpare(); });
    feed->Finish();
}

}  // namespace

MCNetJobs& CMainFrame::NetJobs()
{
    if (!m_netJobs) {
        m_netJobs = std::make_shared<MCNetJobs>();
        QPointer<CMainFrame> self(this);
        m_netJobs->SetCommandHandler([self](int id) {
            if (self) self->SendCommand(id);
        });
        m_pNetJobsShell = std::make_shared<MCNetJobsShell>(*m_netJobs);
        SetNetJobs(m_pNetJobsShell.get());
    }
    return *m_netJobs;
}

void CMainFrame::OnNetJobDone()
{
    if (m_netJobs) m_netJobs->ReapFinished();
}

void CMainFrame::OnUpdateSendCommands(MCCmdUI& ui)
{
    bool any = false;
    for (CChildFrame* child : ChildFrames()) {
        MCView* view = child->GetActiveView();
        if (view && MCDlgDocumentPicker::IsDicomData(view->GetDocument())) {
            any = true;
            break;
        }
    }
    ui.Enable(any);
}

void CMainFrame::OnSendToCStoreSCP()
{
    MCDlgImportSeries picker(this);
    if (picker.DoModal() != IDOK) return;
    std::vector<QPointer<CVarloDICOMDoc>> documents;
    MCSendCloseGuard guard;
    for (int row : picker.m_selection) {
        MCDocument* doc = picker.GetRowDocument(row);
        if (!MCDlgDocumentPicker::IsDicomData(doc)) continue;
        documents.emplace_back(qobject_cast<CVarloDICOMDoc*>(doc));
        guard.Guard(picker.m_frames[static_cast<size_t>(row)]);
    }
    if (documents.empty()) {
        VLShowMessage(QStringLiteral("Nothing to do    "), MCMessageIcon::Information);
        return;
    }
    MCDlgSelectCStoreSCP select(this);
    if (select.DoModal() != IDOK) return;
    const MCRemoteServer node = theApp.RemoteServerTable[std::clamp(select.m_nServer, 0, 7)];

    QPointer<MCDlgTransferFiles> dialog = new MCDlgTransferFiles;
    const int count = static_cast<int>(documents.size());
    dialog->m_progressSeries.SetRange32(0, count);
    dialog->m_progressSeries.SetPos(0);
    dialog->Create(this);
    for (int i = 0; i < count && dialog && !dialog->m_bCancel; ++i) {
        dialog->m_progressSeries.SetPos(i + 1);
        dialog->m_strSeriesText = QStringLiteral("Sending series %1 from %2...").arg(i + 1).arg(count);
        dialog->m_progressFile.SetRange32(0, 1);
        dialog->m_progressFile.SetPos(0);
        dialog->m_strFileText.clear();
        Show(dialog);
        CVarloDICOMDoc* doc = documents[static_cast<size_t>(i)];
        if (!doc || doc->m_ImageSet.m_FileHeaders.empty() || !doc->m_ImageSet.m_FileHeaders.front()) continue;
        if (UidText(doc->m_ImageSet.m_FileHeaders.front(), 0x0008, 0x0016).isEmpty()) continue;
        const std::vector<MCSendSource> sources = DocumentSources(doc);
        if (g_pUserOptions && g_pUserOptions->m_bUseAsynchronousCStore) {
            SendDocumentAsJob(NetJobs(), doc, sources, node, dialog);
            continue;
        }
        MCSendBatch batch;
        WriteDocumentObjects(doc, sources, dialog, [&batch](MCNetThreadData* object) {
            if (object) batch.objects.push_back(std::move(*object));
            return true;
        });
        if (!batch.objects.empty()) SendInForeground(batch, node, dialog);
    }
    if (dialog) {
        dialog->DestroyWindow();
        delete dialog.data();
    }
}

void VLRegisterSendCommands(MCCommandMap& commands)
{
    // The completion notices of a finished send name the patients of its series records.
    VLCStoreSeriesRecords() = [](MCSocket& socket) -> const std::vector<MCNetSeriesRecord>* {
        auto* scu = dynamic_cast<MCSocketCStoreSCU*>(&socket);
        return scu ? &scu->m_seriesRecords : nullptr;
    };
    commands.On(vlshell::kCmdSendToCStoreScp, [] {
        if (CMainFrame* frame = VLMainFrame()) frame->OnSendToCStoreSCP();
    });
    commands.OnUpdate(vlshell::kCmdSendToCStoreScp, [](MCCmdUI& ui) {
        if (CMainFrame* frame = VLMainFrame())
            frame->OnUpdateSendCommands(ui);
        else
            ui.Enable(false);
    });
    commands.On(kNetJobDoneCommand, [] {
        if (CMainFrame* frame = VLMainFrame()) frame->OnNetJobDone();
    });
}
