/*
 * Finishes file replaces on worker threads: Commit queues a job, a worker syncs, closes and
 * renames it in Run, and Flush waits for all of them before it syncs the folders. One mutex guards
 * the queue, the pending targets, the failures and the folders. A target stays pending from Commit
 * until its job has ended either way, which is what Settle and Flush wait on.
 */
#include "platform/replacebatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// Enough to keep the device busy; the bound keeps descriptors and memory small.
constexpr int kWorkers = 4;
// Bounds the queue only: with four jobs in the workers' hands, the batch holds up to 20 open
// files, and Commit blocks beyond that.
constexpr size_t kMaxPending = 16;

thread_local MCReplaceBatch* t_current = nullptr;

// Gives the file without a name open at fd a temporary name beside target; empty on failure.
QByteArray NameUnnamed(int fd, const QByteArray& folder, const QByteArray& target)
{
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd);
    const QByteArray prefix = folder + "/." + target.mid(target.lastIndexOf('/') + 1) + ".tmp";
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray name = prefix + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        // Following the /proc link reaches the open file itself. linkat never overwrites, so a
        // taken name gives EEXIST and another random one is tried.
        if (::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
            return name;
        if (errno != EEXIST)
            break;
    }
    return {};
}

void SyncFolderNow(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

MCReplaceBatch::Scope::Scope(MCReplaceBatch& batch) : m_previous(t_current)
{
    // The scope remembers the batch it covers, so nested scopes must close in reverse order on the
    // thread that opened them.
    t_current = &batch;
}

MCReplaceBatch::Scope::~Scope()
{
    t_current = m_previous;
}

MCReplaceBatch::~MCReplaceBatch()
{
    Flush();
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock, so that a worker between testing its condition and going to sleep
        // cannot miss the wake-up.
        m_stopping = true;
    }
    m_work.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
}

MCReplaceBatch* MCReplaceBatch::Current()
{
    return t_current;
}

void MCReplaceBatch::Run(Job& job)
{
    // A file without a name is named before its fsync, which then also stores its link count:
    // a folder entry must never reach the disk ahead of the count of the inode it names.
    bool ok = true;
    if (job.temporary.isEmpty()) {
        job.temporary = NameUnnamed(job.fd, job.folder, job.target);
        ok = !job.temporary.isEmpty();
    }
    // These errors are taken as a file system that cannot sync the file, not as a failed write, so
    // the rename still goes ahead.
    ok = ok && (::fsync(job.fd) == 0 || errno == EINVAL || errno == EROFS || errno == ENOTSUP);
    // close stands first in the condition so that the descriptor is released after an earlier
    // failure too.
    ok = ::close(job.fd) == 0 && ok;
    if (ok && ::rename(job.temporary.constData(), job.target.constData()) != 0)
        ok = false;
    if (!ok && !job.temporary.isEmpty())
        ::unlink(job.temporary.constData());
    {
        std::lock_guard lock(m_mutex);
        if (!ok)
            m_failed.emplace_back(job.order, QFile::decodeName(job.target));
        // Erases through the iterator to drop one entry only; erasing by key would also drop other
        // commits still pending for the same target.
        m_pending.erase(m_pending.find(job.target));
    }
    m_changed.notify_all();
}

void MCReplaceBatch::Work()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_work.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // Stopping alone does not end a worker: jobs still queued are taken first.
            if (m_queue.empty())
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        Run(job);
    }
}

void MCReplaceBatch::Commit(int fd, const QByteArray& temporary, const QByteArray& target, const QByteArray& folder)
{
    Job job{fd, temporary, target, folder, 0};
    // Read and set outside the lock, so the commits of one batch must come from one thread at a
    // time.
    if (!m_started) {
        m_started = true;
        try {
            for (int i = 0; i < kWorkers; ++i)
                m_workers.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // Without threads the commits run here, one after the other.
        }
    }
    std::unique_lock lock(m_mutex);
    job.order = m_next++;
    m_folders.insert(folder);
    // Registered before the wait for room in the queue, so Settle and Flush already count this
    // job.
    m_pending.insert(target);
    if (m_workers.empty()) {
        // Run takes the same mutex, which is not recursive.
        lock.unlock();
        Run(job);
        return;
    }
    m_changed.wait(lock, [this] { return m_queue.size() < kMaxPending; });
    m_queue.push_back(std::move(job));
    lock.unlock();
    m_work.notify_one();
}

void MCReplaceBatch::Settle(const QByteArray& target)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_pending.count(target) == 0; });
}

QStringList MCReplaceBatch::Flush()
{
    std::set<QByteArray> folders;
    std::vector<std::pair<quint64, QString>> failed;
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_pending.empty(); });
        // Taken out under the lock, so the slow folder syncs run without it and the next Flush
        // starts from empty lists.
        folders.swap(m_folders);
        failed.swap(m_failed);
    }
    for (const QByteArray& folder : folders)
        SyncFolderNow(folder);
    // Workers finish in any order: failures noted as 5, 2 are reported as 2, 5.
    std::sort(failed.begin(), failed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList targets;
    for (auto& f : failed)
        targets.append(std::move(f.second));
    return targets;
}

bool MCReplaceBatch::CanNameLater()
{
    static const bool can = ::access("/proc/self/fd", F_OK) == 0;
    return can;
}

QByteArray ReplaceTargetPath(const QString& path)
{
    if (path.isEmpty())
        return {};
    // A clean absolute path that names no link is its own target: one lstat, not QFileInfo's two calls.
    QByteArray bytes = QFile::encodeName(path);
    struct stat st {};
    // A path that does not exist yet fails lstat and is returned as it is, too.
    if (bytes.startsWith('/') && QDir::cleanPath(path) == path
        && (::lstat(bytes.constData(), &st) != 0 || !S_ISLNK(st.st_mode)))
        return bytes;
    const QFileInfo info(path);
    // exists() follows the link, so a dangling one takes the absolute path; its canonical path
    // would be empty.
    const QString target = info.exists() && info.isSymLink() ? info.canonicalFilePath() : info.absoluteFilePath();
    return QFile::encodeName(target);
}
