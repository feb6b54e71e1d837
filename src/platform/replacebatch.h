#pragma once
// Many atomic replaces finished together. A replace (CDicomHeader::Write) writes a temporary file
// beside its target; its commit forces that file to disk, renames it over the target and forces
// the folder to disk, so that the rename stays. While a Scope of a batch is open on a thread, the
// replaces written there hand their commits to it: a few workers force the files to disk and
// rename them while the caller goes on with its next file (the device's waits overlap), and each
// folder is forced to disk once, at Flush. A scope covers only the writes whose failures the
// caller collects from Flush (a run's per-file step), never an event loop: a save that other
// code makes meanwhile must still report its own failure.
//
// Why that is as safe and as durable: a temporary is renamed only after its own bytes (and its
// inode, link count included) are on disk, so whatever state of the folder a crash leaves, the
// target's name holds the old file or the complete new one. The folder fsync decides only whether the rename survives a crash; once
// Flush returns, every rename made before it does, as after one fsync per file.
//
// Use:
//   MCReplaceBatch batch;
//   { MCReplaceBatch::Scope scope(batch); ... a write ... }   (true once its temporary is complete)
//   const QStringList failed = batch.Flush();   // targets left as they were
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class MCReplaceBatch {
public:
    MCReplaceBatch() = default;
    // Flushes what is still pending; its failures are then not reported (call Flush first).
    ~MCReplaceBatch();
    MCReplaceBatch(const MCReplaceBatch&) = delete;
    MCReplaceBatch& operator=(const MCReplaceBatch&) = delete;

    // Opens the batch on this thread for the scope's life.
    class Scope {
    public:
        explicit Scope(MCReplaceBatch& batch);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    private:
        MCReplaceBatch* m_previous;
    };
    // The batch of the innermost scope open on this thread, or null.
    static MCReplaceBatch* Current();

    // Takes over one complete temporary file: fd (closed by the batch) is forced to disk, then
    // temporary renamed over target; on failure the temporary is removed and the target left.
    // An empty temporary is a file without a name (O_TMPFILE in folder): it is named beside the
    // target, then forced to disk.
    void Commit(int fd, const QByteArray& temporary, const QByteArray& target, const QByteArray& folder);
    // True when a file without a name can be named later (through /proc/self/fd).
    static bool CanNameLater();
    // Waits until no commit to target (as ReplaceTargetPath gives it) is pending, so that a
    // reader of it sees the new file.
    void Settle(const QByteArray& target);
    // Waits for every commit, then forces each folder written into to disk once. The targets
    // whose commit failed since the last Flush, in the order they were handed over.
    QStringList Flush();

private:
    struct Job {
        int fd = -1;
        QByteArray temporary;
        QByteArray target;
        QByteArray folder;
        quint64 order = 0;
    };
    void Work();
    void Run(Job& job);   // the commit itself, on a worker or on the caller's thread

    std::mutex m_mutex;
    std::condition_variable m_work;      // a job queued, or the end
    std::condition_variable m_changed;   // a job done
    std::deque<Job> m_queue;
    std::multiset<QByteArray> m_pending;   // targets handed over and not yet committed
    std::vector<std::pair<quint64, QString>> m_failed;
    std::set<QByteArray> m_folders;
    std::vector<std::thread> m_workers;
    bool m_started = false;
    quint64 m_next = 0;
    bool m_stopping = false;
};

// The file a replace of path writes: the file a symbolic link names, else the absolute path
// (a dangling link is itself replaced); empty for an empty path.
QByteArray ReplaceTargetPath(const QString& path);
