#pragma once
// Background network jobs: the send of one document's objects, or a retrieve, each with its own
// requester and worker thread. The sockets live on the user-interface thread; a job's thread only
// hands bytes to its socket and polls the socket's atomic fields, so closing the socket ends any
// wait of the thread. The list of jobs is touched on the user-interface thread only.
#include "net/netfield.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CDicomFile;
class CDicomHeader;
class MCSocketCStoreSCU;
class MCSocketSCU;
class QTemporaryDir;

// The command a finished job posts to the window that waits for it.
constexpr int kNetJobDoneCommand = 1713;
// The only transfer syntax the objects of a send are written in: implicit VR little endian.
inline const QString kNetSendTransferSyntax = QStringLiteral("1.2.840.10008.1.2");

// One object to send.
class MCNetThreadData {
public:
    virtual ~MCNetThreadData() = default;

    QString m_strTransferSyntax = kNetSendTransferSyntax;
    QString m_strSOPClassUID;
    QString m_strSOPInstanceUID;
    QString m_strFilePath;      // empty when the file could not be written
    // The object's bytes made in memory, sent in place of the file's (and let go once sent);
    // empty when the object lives in its file, or could not be made.
    QByteArray m_bytes;
    QString m_strSeriesUID;     // the requester keeps its records per series
    // The first object of a series carries its header without pixel data, which the series
    // record keeps for the completion notice; read-only once the list is built.
    std::shared_ptr<const CDicomHeader> m_pHeader;
};

// The private folder of one send's temporary files: owner-only, made fresh for the send, its
// files named by their index alone and made exclusively, the whole folder removed with the object.
// The shared temporary folder with names built from data set texts would let another user or a
// second send take or read the files.
class MCNetTempFolder {
public:
    MCNetTempFolder();
    ~MCNetTempFolder();
    MCNetTempFolder(const MCNetTempFolder&) = delete;
    MCNetTempFolder& operator=(const MCNetTempFolder&) = delete;

    bool IsValid() const;
    QString Path() const;   // no trailing '/'; empty when the folder could not be made

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Writes the data set (bare, in its own encoding) to "<index>.tmp" in the folder; the path, or an
// empty text when it could not be written (nothing is left behind then).
QString WriteTempFileForSending(CDicomFile& dataSet, int index, const MCNetTempFolder& folder);
// The whole file; false for a missing, unreadable, empty or short file.
bool ReadFileBytes(const QString& path, QByteArray& bytes);
// The bytes to send of an object: those made in memory (taken from it), else its file's; false
// when it has neither.
bool TakeObjectBytes(MCNetThreadData& object, QByteArray& bytes);

// The objects of a send still being made: the maker hands each over once it is made while the
// job's thread sends those before it. Built for one maker and one sender; the classes and the
// count expected are fixed first, so the association can be asked for before the first object.
class MCNetObjectFeed {
public:
    MCNetObjectFeed(QStringList sopClasses, int expected);
    MCNetObjectFeed(const MCNetObjectFeed&) = delete;
    MCNetObjectFeed& operator=(const MCNetObjectFeed&) = delete;

    // The SOP classes of the objects expected (fixed).
    const QStringList& SopClasses() const { return m_sopClasses; }
    // Maker: one object made; false once the sender has stopped (the object is dropped).
    bool Put(MCNetThreadData&& object);
    // Maker: an object expected that could not be made.
    void Drop();
    // Maker: no more objects come.
    void Finish();
    // Maker: whether the sender has stopped, so nothing more need be made.
    bool Stopped() const;
    // Maker: the objects made that the sender has not taken yet.
    int Waiting() const;

    // Sender: the next object in order, waiting while it is made; false once none comes any
    // more or stop() holds (looked at every 10 ms). count: the objects expected by then.
    bool Next(MCNetThreadData& object, int& count, const std::function<bool()>& stop);
    // Sender: takes no more objects (those waiting go).
    void Stop();
    // Sender: the bytes of an object sent, kept (a few at most) for the maker to write the next
    // into: memory the system has already given costs no new pages.
    void GiveBack(QByteArray&& bytes);
    // Maker: such bytes (emptied, their room kept), or an empty array.
    QByteArray TakeSpare();

private:
    const QStringList m_sopClasses;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<MCNetThreadData> m_objects;
    std::vector<QByteArray> m_spares;
    int m_nExpected;
    bool m_bFinished = false;
    bool m_bStopped = false;
};

class MCNetJob {
public:
    MCNetJob();
    // Frees the socket (unless its remover took it) and the temporary folder with its files.
    virtual ~MCNetJob();
    MCNetJob(const MCNetJob&) = delete;
    MCNetJob& operator=(const MCNetJob&) = delete;

    // Deletes the objects' temporary files; the folder goes with the job.
    void DeleteTempFiles();

    std::atomic<uint8_t> m_bDone{0};   // the thread's last write; read on the user-interface thread
    QString m_strLocalAETitle;
    QString m_strPeerAETitle;
    QString m_strTransferSyntax;       // sends: implicit VR little endian; retrieves: empty
    QString m_strHost;
    int32_t m_nPort = 0;
    uint32_t m_nCommandId = kNetJobDoneCommand;
    MCNetFieldArray m_identifier;      // what a retrieve asks for
    std::unique_ptr<MCSocketSCU> m_pSocket;
    std::thread m_thread;
    std::vector<MCNetThreadData> m_objects;
    QStringList m_transferSyntaxes;    // what a retrieve proposes
    QObject* m_pNotifyWindow = nullptr;   // receives the posted command (MCNetJobs::NotifyTarget)
    std::unique_ptr<MCNetTempFolder> m_pTempFolder;
    // A send whose objects are made while it runs takes them from here, not from m_objects.
    std::shared_ptr<MCNetObjectFeed> m_pFeed;
};

// The running jobs in order of addition. A finished job's thread posts its command to the
// list's notify target; OnCommand then runs, on the user-interface thread, the handler the owner
// set (the main frame routes it as a command), or ReapFinished when none was set.
class MCNetJobs {
public:
    MCNetJobs();
    // Closes the remaining jobs' sockets without their completion notices, waits for every
    // thread and deletes the jobs: no thread outlives its job.
    virtual ~MCNetJobs();
    MCNetJobs(const MCNetJobs&) = delete;
    MCNetJobs& operator=(const MCNetJobs&) = delete;

    // Connects the job's socket to its host and port. Connected: the job is listed and returned;
    // otherwise it is deleted (temporary files with it) and null is returned.
    MCNetJob* AddJob(std::unique_ptr<MCNetJob> job);
    // Lists a job whose socket its creator connected (a foreground retrieve).
    MCNetJob* AppendJob(std::unique_ptr<MCNetJob> job);
    // Starts the job's thread on proc; the job must be listed.
    void StartThread(MCNetJob* job, void (*proc)(MCNetJob*));
    // A listed job: its socket closed and deleted, the job deleted and unlisted, its thread
    // joined first. A job not listed is only deleted.
    void RemoveJob(MCNetJob* job);
    // Every job whose done flag is set: its thread joined, then removed.
    void ReapFinished();
    // Closes every job's socket; the threads then end on their own and post their command.
    void CloseAll();

    bool IsEmpty() const { return m_jobs.empty(); }
    size_t GetCount() const { return m_jobs.size(); }
    const std::vector<std::unique_ptr<MCNetJob>>& Jobs() const { return m_jobs; }

    // The object the jobs' threads post to; set as each job's m_pNotifyWindow by AddJob/AppendJob
    // when the creator left it empty.
    QObject* NotifyTarget() const { return m_pTarget.get(); }
    // What a posted command runs (user-interface thread).
    void SetCommandHandler(std::function<void(int)> handler) { m_onCommand = std::move(handler); }
    void OnCommand(int commandId);

private:
    std::unique_ptr<QObject> m_pTarget;
    std::function<void(int)> m_onCommand;
    std::vector<std::unique_ptr<MCNetJob>> m_jobs;
};

// Posts the command to a notify target (any thread); the target is an MCNetJobs' NotifyTarget.
void PostNetJobCommand(QObject* target, int commandId);

// The association of a send over its requester: one presentation context for each SOP class of
// the objects, implicit VR little endian; true when accepted.
bool AssociateForSending(MCSocketCStoreSCU& scu, const std::vector<MCNetThreadData>& objects);
// The same for the SOP classes given (each once, in order).
bool AssociateForSending(MCSocketCStoreSCU& scu, const QStringList& sopClasses);
// Sends object n of count (1-based) with its bytes; true when its C-STORE-RSP arrived.
bool SendObjectOfJob(MCSocketCStoreSCU& scu, const MCNetThreadData& object, int n, int count,
                     const QByteArray& bytes);

// The thread procedures: the send of the job's objects (or its feed's) over its C-STORE
// requester, and the retrieve of its identifier over its C-MOVE requester. Each ends by setting
// the done flag and posting the job's command.
void SendJobThreadProc(MCNetJob* job);
void MoveJobThreadProc(MCNetJob* job);
