#include "net/netjobs.h"

#include "dicom/dicomfile.h"
#include "net/socketcmovescu.h"
#include "net/socketscu.h"
#include "net/socketcstorescu.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

namespace {

// The posted completion of a job, WM_COMMAND's stand-in.
class MCNetCommandEvent : public QEvent {
public:
    static QEvent::Type EventType()
    {
        static const int type = QEvent::registerEventType();
        return static_cast<QEvent::Type>(type);
    }
    explicit MCNetCommandEvent(int id) : QEvent(EventType()), m_nCommandId(id) {}
    int m_nCommandId;
};

// A worker's command event is made and posted under this lock, and the receiver takes it before
// it reads any event: the event's bytes then pass from the worker in an order that a race
// checker sees too (Qt's own queue locking is hidden from it, and a receiver already awake takes
// the event without the wake-up that would order them).
std::mutex& PostLock()
{
    static std::mutex lock;
    return lock;
}

class MCNetJobsTarget : public QObject {
public:
    explicit MCNetJobsTarget(MCNetJobs* owner) : m_owner(owner) {}
    bool event(QEvent* e) override
    {
        { const std::lock_guard<std::mutex> posted(PostLock()); }
        if (e->type() != MCNetCommandEvent::EventType()) return QObject::event(e);
        if (m_owner) m_owner->OnCommand(static_cast<MCNetCommandEvent*>(e)->m_nCommandId);
        return true;
    }
    MCNetJobs* m_owner;
};

}  // namespace

// ---- temporary files ---------------------------------------------------------------------------

MCNetTempFolder::MCNetTempFolder()
    : m_dir(std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/varlo-send-XXXXXX")))
{
    // mkdtemp makes it 0700 already; a umask or an odd platform must not widen it.
    if (m_dir->isValid() && ::chmod(QFile::encodeName(m_dir->path()).constData(), S_IRWXU) != 0) m_dir->remove();
}

MCNetTempFolder::~MCNetTempFolder() = default;

bool MCNetTempFolder::IsValid() const
{
    return m_dir->isValid() && QFileInfo(m_dir->path()).isDir();
}

QString MCNetTempFolder::Path() const
{
    return IsValid() ? m_dir->path() : QString();
}

QString WriteTempFileForSending(CDicomFile& dataSet, int index, const MCNetTempFolder& folder)
{
    if (!folder.IsValid() || index < 0) return QString();
    const QString path = folder.Path() + QStringLiteral("/%1.tmp").arg(index);
    const QByteArray name = QFile::encodeName(path);
    // The name is taken exclusively: a second writer of the same index fails here, not over it.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return QString();
    ::close(fd);
    if (!dataSet.SaveAs(path)) {
        ::unlink(name.constData());
        return QString();
    }
    ::chmod(name.constData(), S_IRUSR | S_IWUSR);
    return path;
}

bool ReadFileBytes(const QString& path, QByteArray& bytes)
{
    bytes.clear();
    if (path.isEmpty()) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const qint64 size = file.size();
    if (size <= 0 || size > std::numeric_limits<qsizetype>::max() / 2) return false;
    try {
        bytes.resize(static_cast<qsizetype>(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    qint64 done = 0;
    while (done < size) {
        const qint64 n = file.read(bytes.data() + done, size - done);
        if (n <= 0) break;
        done += n;
    }
    if (done != size) {
        bytes.clear();
        return false;
    }
    return true;
}

bool TakeObjectBytes(MCNetThreadData& object, QByteArray& bytes)
{
    if (!object.m_bytes.isEmpty()) {
        bytes = std::exchange(object.m_bytes, QByteArray());
        return true;
    }
    return ReadFileBytes(object.m_strFilePath, bytes);
}

// ---- the feed of a send whose objects are still being made ------------------------------------

MCNetObjectFeed::MCNetObjectFeed(QStringList sopClasses, int expected)
    : m_sopClasses(std::move(sopClasses)), m_nExpected(std::max(0, expected))
{
}

bool MCNetObjectFeed::Put(MCNetThreadData&& object)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_bStopped) return false;
        m_objects.push_back(std::move(object));
    }
    m_changed.notify_all();
    return true;
}

void MCNetObjectFeed::Drop()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_nExpected > 0) --m_nExpected;
    }
    m_changed.notify_all();
}

void MCNetObjectFeed::Finish()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bFinished = true;
    }
    m_changed.notify_all();
}

bool MCNetObjectFeed::Stopped() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_bStopped;
}

int MCNetObjectFeed::Waiting() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(m_objects.size());
}

bool MCNetObjectFeed::Next(MCNetThreadData& object, int& count, const std::function<bool()>& stop)
{
    std::unique_lock<std::mutex> lock(m_lock);
    while (m_objects.empty()) {
        if (m_bFinished || m_bStopped || stop()) return false;
        m_changed.wait_for(lock, std::chrono::milliseconds(10));
    }
    object = std::move(m_objects.front());
    m_objects.pop_front();
    count = m_nExpected;
    return true;
}

void MCNetObjectFeed::GiveBack(QByteArray&& bytes)
{
    // Only an array of this feed's own can be written into again.
    if (bytes.isDetached() && bytes.capacity() > 0) {
        bytes.resize(0);
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_spares.size() < 2 && !m_bStopped) {
            m_spares.push_back(std::move(bytes));
            return;
        }
    }
    bytes = QByteArray();
}

QByteArray MCNetObjectFeed::TakeSpare()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_spares.empty()) return QByteArray();
    QByteArray bytes = std::move(m_spares.back());
    m_spares.pop_back();
    return bytes;
}

void MCNetObjectFeed::Stop()
{
    std::deque<MCNetThreadData> dropped;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bStopped = true;
        dropped.swap(m_objects);
    }
    m_changed.notify_all();
}

// ---- jobs --------------------------------------------------------------------------------------

MCNetJob::MCNetJob() = default;

MCNetJob::~MCNetJob()
{
    DeleteTempFiles();
}

void MCNetJob::DeleteTempFiles()
{
    for (const MCNetThreadData& o : m_objects)
        if (!o.m_strFilePath.isEmpty()) QFile::remove(o.m_strFilePath);
}

void PostNetJobCommand(QObject* target, int commandId)
{
    if (!target) return;
    const std::lock_guard<std::mutex> posted(PostLock());
    QCoreApplication::postEvent(target, new MCNetCommandEvent(commandId));
}

MCNetJobs::MCNetJobs() : m_pTarget(std::make_unique<MCNetJobsTarget>(this)) {}

MCNetJobs::~MCNetJobs()
{
    static_cast<MCNetJobsTarget*>(m_pTarget.get())->m_owner = nullptr;
    // The requester's own close would show completion notices while the owner goes away.
    for (auto& job : m_jobs)
        if (job->m_pSocket) job->m_pSocket->MCSocketSCU::Close();
    for (auto& job : m_jobs)
        if (job->m_thread.joinable()) job->m_thread.join();
    m_jobs.clear();
    // Every thread has ended: nothing posts to the target any more.
    m_pTarget.reset();
}

MCNetJob* MCNetJobs::AddJob(std::unique_ptr<MCNetJob> job)
{
    if (!job || !job->m_pSocket) return nullptr;
    if (!job->m_pSocket->Connect(job->m_strHost, job->m_nPort)) return nullptr;
    return AppendJob(std::move(job));
}

MCNetJob* MCNetJobs::AppendJob(std::unique_ptr<MCNetJob> job)
{
    if (!job) return nullptr;
    if (!job->m_pNotifyWindow) job->m_pNotifyWindow = m_pTarget.get();
    m_jobs.push_back(std::move(job));
    return m_jobs.back().get();
}

void MCNetJobs::StartThread(MCNetJob* job, void (*proc)(MCNetJob*))
{
    if (!job || job->m_thread.joinable()) return;
    job->m_thread = std::thread(proc, job);
}

void MCNetJobs::RemoveJob(MCNetJob* job)
{
    if (!job) return;
    const auto it = std::find_if(m_jobs.begin(), m_jobs.end(), [job](const auto& j) { return j.get() == job; });
    if (it == m_jobs.end()) {
        delete job;
        return;
    }
    // The list is taken apart before the close, whose notices may pump messages that reap again.
    std::unique_ptr<MCNetJob> owned = std::move(*it);
    m_jobs.erase(it);
    if (owned->m_pSocket) owned->m_pSocket->Close();
    if (owned->m_thread.joinable()) owned->m_thread.join();
    owned->m_pSocket.reset();
}

void MCNetJobs::ReapFinished()
{
    std::vector<MCNetJob*> finished;
    for (const auto& job : m_jobs)
        if (job->m_bDone) finished.push_back(job.get());
    for (MCNetJob* job : finished) {
        const auto it = std::find_if(m_jobs.begin(), m_jobs.end(), [job](const auto& j) { return j.get() == job; });
        if (it == m_jobs.end()) continue;   // a nested reap took it
        if (job->m_thread.joinable()) job->m_thread.join();
        RemoveJob(job);
    }
}

void MCNetJobs::CloseAll()
{
    for (const auto& job : m_jobs)
        if (job->m_pSocket) job->m_pSocket->Close();
}

void MCNetJobs::OnCommand(int commandId)
{
    if (m_onCommand)
        m_onCommand(commandId);
    else if (commandId == kNetJobDoneCommand)
        ReapFinished();
}

// ---- thread procedures -------------------------------------------------------------------------

namespace {

void FinishJob(MCNetJob* job)
{
    const int id = static_cast<int>(job->m_nCommandId);
    QObject* target = job->m_pNotifyWindow;
    job->m_bDone = 1;
    // The job may be reaped from here on (its thread is joined first): only the copies are used.
    PostNetJobCommand(target, id);
}

}  // namespace

bool AssociateForSending(MCSocketCStoreSCU& scu, const std::vector<MCNetThreadData>& objects)
{
    QStringList classes;
    for (const MCNetThreadData& o : objects)
        if (!classes.contains(o.m_strSOPClassUID)) classes.append(o.m_strSOPClassUID);
    return AssociateForSending(scu, classes);
}

bool AssociateForSending(MCSocketCStoreSCU& scu, const QStringList& classes)
{
    if (classes.isEmpty()) return false;
    // One context per class: a node stores an object only on a context of its own class.
    scu.m_strTransferSyntax = kNetSendTransferSyntax;
    return scu.AssociateContexts(QStringLiteral("C-STORE"), classes, QStringList{kNetSendTransferSyntax});
}

bool SendObjectOfJob(MCSocketCStoreSCU& scu, const MCNetThreadData& o, int n, int count, const QByteArray& bytes)
{
    return scu.SendFile(n, count, o.m_strSOPClassUID, o.m_strSOPInstanceUID,
                        reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<uint64_t>(bytes.size()),
                        o.m_strSeriesUID, o.m_pHeader.get());
}

namespace {

// The objects of the job's feed, each sent as soon as it is made.
void SendFedObjects(MCNetJob* job, MCSocketCStoreSCU* scu)
{
    MCNetObjectFeed& feed = *job->m_pFeed;
    if (scu && AssociateForSending(*scu, feed.SopClasses())) {
        const auto down = [scu] { return scu->m_nConnectState != 1; };
        MCNetThreadData o;
        int count = 0;
        for (int n = 1; scu->m_nConnectState == 1 && feed.Next(o, count, down); ++n) {
            QByteArray bytes;
            if (!TakeObjectBytes(o, bytes)) {
                scu->AppendLog(QStringLiteral("#Cannot read file %1 \r\n").arg(o.m_strFilePath));
                scu->HandOverLog();
                continue;
            }
            if (!SendObjectOfJob(*scu, o, n, count, bytes)) break;
            feed.GiveBack(std::move(bytes));
        }
        scu->Release(QStringLiteral("C-STORE"));
    }
    // The maker stops making what would not be sent.
    feed.Stop();
}

}  // namespace

void SendJobThreadProc(MCNetJob* job)
{
    auto* scu = dynamic_cast<MCSocketCStoreSCU*>(job->m_pSocket.get());
    if (job->m_pFeed) {
        SendFedObjects(job, scu);
        FinishJob(job);
        return;
    }
    if (scu && !job->m_objects.empty() && AssociateForSending(*scu, job->m_objects)) {
        const int count = static_cast<int>(job->m_objects.size());
        for (int i = 0; i < count && scu->m_nConnectState == 1; ++i) {
            MCNetThreadData& o = job->m_objects[static_cast<size_t>(i)];
            QByteArray bytes;
            if (!TakeObjectBytes(o, bytes)) {
                scu->AppendLog(QStringLiteral("#Cannot read file %1 \r\n").arg(o.m_strFilePath));
                scu->HandOverLog();
                continue;
            }
            if (!SendObjectOfJob(*scu, o, i + 1, count, bytes)) break;
        }
        scu->Release(QStringLiteral("C-STORE"));
    }
    job->DeleteTempFiles();
    FinishJob(job);
}

void MoveJobThreadProc(MCNetJob* job)
{
    if (auto* scu = dynamic_cast<MCSocketCMoveSCU*>(job->m_pSocket.get()))
        scu->Retrieve(job->m_transferSyntaxes, new MCNetFieldArray(job->m_identifier));
    FinishJob(job);
}
