#pragma once
// Every network connection of the program over a QTcpSocket. Notifications run on the thread that
// made the socket, inside whatever event pump runs there; a worker thread never touches the socket
// itself: its sends are handed to the socket's thread and its waits poll the atomic fields.
#include "net/netpdu.h"

#include <QMutex>
#include <QRecursiveMutex>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class CDicomFile;
class QTcpSocket;
struct MCSocketSendQueue;

// The system tick count in milliseconds that every network wait reads (whole seconds are
// this / 1000). Tests put a clock of their own here; the previous one is returned.
using NetTickFunction = int64_t (*)();
int64_t NetTickCount();
NetTickFunction SetNetTickFunction(NetTickFunction tick);
// Whole seconds of that clock, as every wait counts them.
int32_t NetSeconds();

// The Windows Sockets description of an error code; "Unknown error" for a code without one.
QString WinsockErrorText(int code);
// A QAbstractSocket::SocketError in Windows Sockets numbering (10048 address in use, ...); -1
// for an error without a counterpart.
int WinsockCodeOfQtError(int qtSocketError);

class MCSocket : public MCNetUtilities {
public:
    MCSocket();
    ~MCSocket() override;
    MCSocket(const MCSocket&) = delete;
    MCSocket& operator=(const MCSocket&) = delete;

    // Starts a stream connection to host (a name or a dotted address) and port. A name is
    // resolved here, before anything else, as the framework did; true when the attempt is under
    // way, false with LastError() set when it could not start.
    virtual bool Connect(const QString& host, int port);
    // Closes the socket; the requesting side also reports the end of the connection.
    virtual void Close();

    QString GetPeerAETitle() const;
    QString GetStateText() const;
    QString GetLogText() const;
    QString GetActivityText() const;
    QString GetResultText() const;
    void AppendLog(const QString& text);
    // Gives NetLogCallback what the log gained since the previous hand-over (the whole log the
    // first time).
    void HandOverLog();
    // What the connection is doing, shown in its status row (also set by the C-MOVE progress handler).
    void SetActivityText(const QString& text);
    // Replaces the last parsed data set with one parsed from the bytes; the object keeps it.
    CDicomFile* ParseReceivedDataSet(const uint8_t* bytes, uint64_t count);
    // The error code (Windows Sockets numbering) of the last failed socket operation; 0 for none.
    int LastError() const { return m_nLastError.load(); }

    uint32_t m_nConnection;
    std::atomic<int32_t> m_nConnectState{0};
    QString m_strService;
    QString m_strRole;
    QString m_strLocalAETitle;
    QString m_strPeerAETitle;
    QString m_strCallingAETitle;
    std::unique_ptr<CDicomFile> m_pReceivedDataSet;
    std::atomic<uint32_t> m_nPhase{0};
    std::atomic<uint8_t> m_bResult{0};
    std::atomic<int32_t> m_nWaitStart{-1};
    uint32_t m_nTimeout = 60;

protected:
    virtual void OnConnect(int error);
    virtual void OnReceive(int error);
    virtual void OnClose(int error);

    // Hands bytes to the socket; the count taken, -1 on an error (LastError()). On the socket's
    // thread they go to the socket at once. Another thread never blocks here: while connected,
    // its bytes are queued (and counted as taken) for the socket's thread to write; it learns
    // of their progress from SendBacklog.
    int64_t Send(const QByteArray& bytes);
    // The same for bytes the caller gives up (never a raw view of its own buffer): another
    // thread's are queued as they are, without a copy.
    int64_t SendTaken(QByteArray&& bytes);
    // Bytes given to Send that the system has not taken yet.
    int64_t SendBacklog() const;
    // True once the backlog is at most limit; false when the connection is no longer up or
    // m_nTimeout seconds have passed since startSeconds. The socket's thread runs its events
    // meanwhile, any other thread sleeps until the socket's thread reports progress.
    bool WaitForSendBacklog(int64_t limit, int32_t startSeconds);
    // On a thread other than the socket's: sleeps up to ms, or until ready() holds after the
    // socket's thread has changed something (WakeWaiters, written bytes).
    void WaitForWake(int ms, const std::function<bool()>& ready);
    // Wakes the threads in WaitForWake; the socket's thread calls it after changing state.
    void WakeWaiters();
    // On the socket's thread, once connected: starts writing what other threads queue.
    void StartSendPump();
    // Up to max received bytes; empty when none wait.
    QByteArray Receive(int64_t max);
    // Bytes received and not yet read.
    int64_t BytesWaiting() const;
    // Takes over a connected socket a server accepted (its notifications start now); false
    // without one.
    bool AdoptSocket(QTcpSocket* socket);
    // The peer's address as text; empty when it cannot be read.
    QString PeerAddressText() const;
    // Hands what was written to the system now, so that a PDU sent just before Close goes out.
    void FlushSend();
    // True when called on the thread whose events deliver this socket's notifications.
    bool OnSocketThread() const;
    // Runs work on that thread. Another thread queues it behind its sent bytes and waits for it;
    // when the socket's thread has not started it once the connection is down or m_nTimeout
    // seconds have passed, it is withdrawn and never runs.
    void OnSocketThreadDo(const std::function<void()>& work);

    void SetStateText(const QString& text);
    void SetResultText(const QString& text);

    mutable QMutex m_textLock;   // guards the texts below and the log
    QString m_strStateText;
    QString m_strActivityText;
    QString m_strResultText;
    QString m_strLogText;
    qsizetype m_nLogHandedOver = 0;   // characters of the log NetLogCallback has had
    QRecursiveMutex m_logHandOverLock;

private:
    void MakeSocket();
    void Wire(QTcpSocket* socket);
    QTcpSocket* m_socket = nullptr;
    bool m_bConnecting = false;
    std::atomic<int> m_nLastError{0};
    void PumpSendQueue();
    // The socket's thread's write of Send and SendTaken.
    int64_t WriteNow(const QByteArray& bytes);
    std::unique_ptr<MCSocketSendQueue> m_sendQueue;
};
