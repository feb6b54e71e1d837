/*
 * Carries one TCP connection whose socket lives on one thread while other threads may send through
 * it. Wire turns the socket's signals into OnConnect, OnReceive and OnClose. Other threads put
 * bytes and work into m_sendQueue, and PumpSendQueue empties it in order on the socket's thread,
 * once StartSendPump has created the timer and wake-up that drive it. The counters given and
 * written yield the backlog by which a sender is held back. The connection's texts have a lock of
 * their own, and new log lines leave through a replaceable global callback.
 */
#include "net/socket.h"

#include "dicom/dicomfile.h"
#include "net/netcallbacks.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QMetaObject>
#include <QMutexLocker>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include <sys/eventfd.h>
#include <unistd.h>

// The defaults do nothing, so a callback can be called before a handler is installed. HandOverLog
// calls what it loads without a null test, so a handler is removed by putting a default back, not
// by storing null.
std::atomic<NetLogFunction> NetLogCallback{[](uint32_t, const QString&, bool) {}};
std::atomic<NetStatusFunction> NetStatusCallback{[](MCSocket*) {}};
std::atomic<NetStoreFunction> NetStoreCallback{
    [](MCSocket*, uint16_t, CDicomFile*, const QString&, int, MCNetReceivedObject&, QString&, MCNetTransfer&) {
        return false;
    }};
std::atomic<NetClosedFunction> NetClosedCallback{[](MCSocket*) {}};

// Puts the do-nothing defaults back. Each pointer is exchanged on its own, so a thread running
// meanwhile may still see some of the former handlers.
void ResetNetCallbacks()
{
    NetLogCallback = [](uint32_t, const QString&, bool) {};
    NetStatusCallback = [](MCSocket*) {};
    NetStoreCallback = [](MCSocket*, uint16_t, CDicomFile*, const QString&, int, MCNetReceivedObject&, QString&,
                          MCNetTransfer&) { return false; };
    NetClosedCallback = [](MCSocket*) {};
}

namespace {

int64_t SteadyTickCount()
{
    using namespace std::chrono;
    // The steady clock does not follow changes of the system time, so setting the clock neither
    // cuts a timeout short nor stretches it.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::atomic<NetTickFunction> g_tick{SteadyTickCount};

// Connection numbers are handed out on the user-interface thread only.
uint32_t g_nextConnection = 1001;

// Qt's socket errors in the numbering the connection logs and callers know.
int WinsockCode(QAbstractSocket::SocketError e)
{
    switch (e) {
    case QAbstractSocket::ConnectionRefusedError: return 10061;
    case QAbstractSocket::SocketTimeoutError: return 10060;
    case QAbstractSocket::AddressInUseError: return 10048;
    case QAbstractSocket::RemoteHostClosedError: return 10054;
    case QAbstractSocket::HostNotFoundError: return 11001;
    case QAbstractSocket::SocketAccessError: return 10013;
    case QAbstractSocket::SocketResourceError: return 10055;
    case QAbstractSocket::NetworkError: return 10050;
    case QAbstractSocket::SocketAddressNotAvailableError: return 10049;
    case QAbstractSocket::UnsupportedSocketOperationError: return 10045;
    // There is no row for -1 in the table below, so WinsockErrorText answers "Unknown error" for
    // it.
    default: return -1;
    }
}

struct ErrorRow {
    int code;
    const char* text;
};

// Searched from the front until the code matches, so the order of the rows does not affect the
// result.
const ErrorRow kWinsockErrors[] = {
    {10004, "A blocking operation was interrupted by a call to WSACancelBlockingCall"},
    {10009, "The file handle supplied is not valid"},
    {10013, "An attempt was made to access a socket in a way forbidden by its access permissions"},
    {10014, "The system detected an invalid pointer address in attempting to use a pointer argument in a call"},
    {10022, "An invalid argument was supplied"},
    {10024, "Too many open sockets"},
    {10035, "A non-blocking socket operation could not be completed immediately"},
    {10036, "A blocking operation is currently executing"},
    {10037, "An operation was attempted on a non-blocking socket that already had an operation in progress"},
    {10038, "An operation was attempted on something that is not a socket"},
    {10039, "A required address was omitted from an operation on a socket"},
    {10040, "A message sent on a datagram socket was larger than the internal message buffer or some other network "
            "limit, or the buffer used to receive a datagram into was smaller than the datagram itself"},
    {10041, "A protocol was specified in the socket function call that does not support the semantics of the socket "
            "type requested"},
    {10042, "An unknown, invalid, or unsupported option or level was specified in a getsockopt or setsockopt call"},
    {10043, "The requested protocol has not been configured into the system, or no implementation for it exists"},
    {10044, "The support for the specified socket type does not exist in this address family"},
    {10045, "The attempted operation is not supported for the type of object referenced"},
    {10046, "The protocol family has not been configured into the system or no implementation for it exists"},
    {10047, "An address incompatible with the requested protocol was used"},
    {10048, "Only one usage of each socket address (protocol/network address/port) is normally permitted"},
    {10049, "The requested address is not valid in its context"},
    {10050, "A socket operation encountered a dead network"},
    {10051, "A socket operation was attempted to an unreachable network"},
    {10052, "The connection has been broken due to keep-alive activity detecting a failure while the operation was "
            "in progress"},
    {10053, "An established connection was aborted by the software in your host machine"},
    {10054, "An existing connection was forcibly closed by the remote host"},
    {10055, "An operation on a socket could not be performed because the system lacked sufficient buffer space or "
            "because a queue was full"},
    {10056, "A connect request was made on an already connected socket"},
    {10057, "A request to send or receive data was disallowed because the socket is not connected and (when sending "
            "on a datagram socket using a sendto call) no address was supplied"},
    {10058, "A request to send or receive data was disallowed because the socket had already been shut down in that "
            "direction with a previous shutdown call"},
    {10059, "Too many references to some kernel object"},
    {10060, "A connection attempt failed because the connected party did not properly respond after a period of "
            "time, or established connection failed because connected host has failed to respond"},
    {10061, "No connection could be made because the target machine actively refused it"},
    {10062, "Cannot translate name"},
    {10063, "Name component or name was too long"},
    {10064, "A socket operation failed because the destination host was down"},
    {10065, "A socket operation was attempted to an unreachable host"},
    {10066, "Cannot remove a directory that is not empty"},
    {10067, "A Windows Sockets implementation may have a limit on the number of applications that may use it "
            "simultaneously"},
    {10068, "Ran out of quota"},
    {10069, "Ran out of disk quota"},
    {10070, "File handle reference is no longer available"},
    {10071, "Item is not available locally"},
    {10091, "WSAStartup cannot function at this time because the underlying system it uses to provide network "
            "services is currently unavailable"},
    {10092, "The Windows Sockets version requested is not supported"},
    {10093, "Either the application has not called WSAStartup, or WSAStartup failed"},
    {10101, "Returned by WSARecv or WSARecvFrom to indicate the remote party has initiated a graceful shutdown "
            "sequence"},
    {10102, "No more results can be returned by WSALookupServiceNext"},
    {10103, "A call to WSALookupServiceEnd was made while this call was still processing. The call has been "
            "canceled"},
    {10104, "The procedure call table is invalid"},
    {10105, "The requested service provider is invalid"},
    {10106, "The requested service provider could not be loaded or initialized"},
    {10107, "A system call that should never fail has failed"},
    {10108, "No such service is known. The service cannot be found in the specified name space"},
    {10109, "The specified class was not found"},
    {10110, "No more results can be returned by WSALookupServiceNext"},
    {10111, "A call to WSALookupServiceEnd was made while this call was still processing. The call has been "
            "canceled"},
    {10112, "A database query failed because it was actively refused"},
    {11001, "No such host is known"},
    {11002, "This is usually a temporary error during hostname resolution and means that the local server did not "
            "receive a response from an authoritative server"},
    {11003, "A non-recoverable error occurred during a database lookup"},
    {11004, "The requested name is valid, but no data of the requested type was found"},
};

}  // namespace

int64_t NetTickCount()
{
    return g_tick.load()();
}

int32_t NetSeconds()
{
    // Whole seconds, rounded down: 1999 ms gives 1. The waits below test for more than the
    // timeout, so with 30 they give up once the difference reads 31.
    return static_cast<int32_t>(NetTickCount() / 1000);
}

NetTickFunction SetNetTickFunction(NetTickFunction tick)
{
    // Null selects the steady clock again. The former function is returned so that the caller can
    // put it back later.
    return g_tick.exchange(tick ? tick : SteadyTickCount);
}

int WinsockCodeOfQtError(int qtSocketError)
{
    return WinsockCode(static_cast<QAbstractSocket::SocketError>(qtSocketError));
}

QString WinsockErrorText(int code)
{
    for (const ErrorRow& row : kWinsockErrors)
        if (row.code == code) return QString::fromLatin1(row.text);
    return QStringLiteral("Unknown error");
}

// There is no socket until Connect or AdoptSocket brings one, but the queue exists from the start,
// so the methods use it without a null test. The number comes from a plain counter, which ties
// construction to the user-interface thread.
MCSocket::MCSocket()
    : m_nConnection(g_nextConnection++),
      m_strStateText(QStringLiteral("Disconnected")),
      m_sendQueue(std::make_unique<MCSocketSendQueue>())
{
}

MCSocket::~MCSocket()
{
    // The signals are cut before the abort: otherwise its disconnected signal would call OnClose
    // on an object that is being destroyed.
    if (m_socket) {
        m_socket->disconnect();
        m_socket->abort();
        delete m_socket;
    }
}

void MCSocket::MakeSocket()
{
    // A former socket goes silently, without an OnClose. The new one belongs to the calling
    // thread, and that is the thread OnSocketThread compares with from then on.
    if (m_socket) {
        m_socket->disconnect();
        m_socket->abort();
        delete m_socket;
    }
    m_socket = new QTcpSocket;
    Wire(m_socket);
}

bool MCSocket::AdoptSocket(QTcpSocket* socket)
{
    // Null is refused before anything is touched, so a connection already held stays as it is.
    if (!socket)
        return false;
    if (m_socket) {
        m_socket->disconnect();
        m_socket->abort();
        delete m_socket;
    }
    // The server would delete it with itself; a connection outlives a restart of the listener.
    socket->setParent(nullptr);
    // Qt's own buffer stays small too: past it the peer is held back by TCP itself.
    socket->setReadBufferSize(256 * 1024);
    // An answer's small PDU must not wait for the acknowledgement of the one before it.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket = socket;
    Wire(socket);
    // An accepted socket is connected already and will not signal it, so the state is set here.
    // SendTaken refuses bytes from other threads while it is not 1.
    m_nConnectState = 1;
    return true;
}

// The socket is the context of each handler, so they run on its thread and end with it.
void MCSocket::Wire(QTcpSocket* s)
{
    QObject::connect(s, &QTcpSocket::connected, s, [this] {
        // Cleared before the call, so that a later error on the open connection is not reported as
        // a failed connect.
        m_bConnecting = false;
        OnConnect(0);
    });
    QObject::connect(s, &QTcpSocket::errorOccurred, s, [this](QAbstractSocket::SocketError e) {
        // The code is kept for each error, but OnConnect hears of it just while connecting. The
        // loss of an established connection arrives through the disconnected signal.
        m_nLastError = WinsockCode(e);
        if (m_bConnecting) {
            m_bConnecting = false;
            OnConnect(m_nLastError);
        }
    });
    // A notification may read less than waits; it runs again while the count goes down.
    const auto drain = [this] {
        // With 100 bytes waiting and 40 read, 60 are left and OnReceive runs again. If a call
        // takes nothing, the loop ends instead of spinning. The pointer is tested anew after each
        // call, as the handler may have changed it.
        int64_t left = m_socket ? m_socket->bytesAvailable() : 0;
        while (left > 0) {
            OnReceive(0);
            const int64_t now = m_socket ? m_socket->bytesAvailable() : 0;
            if (now >= left) break;
            left = now;
        }
    };
    QObject::connect(s, &QTcpSocket::readyRead, s, drain);
    // What the peer sent before it closed is still read first.
    QObject::connect(s, &QTcpSocket::disconnected, s, [this, drain] {
        drain();
        OnClose(0);
    });
}

bool MCSocket::Connect(const QString& host, int port)
{
    m_nLastError = 0;
    // Tested before the cast to 16 bits below, which would turn 65536 into 0.
    if (port < 1 || port > 65535) {
        m_nLastError = 10049;
        return false;
    }
    QHostAddress address;
    if (!address.setAddress(host)) {
        // The framework resolved names before connecting, blocking the caller as this does.
        const QHostInfo info = QHostInfo::fromName(host);
        // The first IPv4 address wins; if the name has none, the first address of another family
        // is taken.
        for (const QHostAddress& a : info.addresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                address = a;
                break;
            }
        }
        if (address.isNull() && !info.addresses().isEmpty()) address = info.addresses().first();
        if (address.isNull()) {
            m_nLastError = 11001;
            return false;
        }
    }
    // The former socket is replaced after the address is known, so a bad port or an unknown name
    // leaves it in place.
    MakeSocket();
    // Set before the call, since an error may be signalled from within it. True from here means
    // that the attempt has begun; its outcome comes through OnConnect.
    m_bConnecting = true;
    m_socket->connectToHost(address, static_cast<quint16>(port));
    return true;
}

void MCSocket::Close()
{
    if (!m_socket) return;
    // With the signals cut first, a local close does not call OnClose, and the abort drops what
    // the socket still held. The socket object itself stays until it is replaced or destroyed.
    // From another thread the close waits behind the bytes queued earlier, and it is given up if
    // the socket's thread does not get to it within the timeout.
    OnSocketThreadDo([this] {
        m_socket->disconnect();
        m_socket->abort();
    });
}

// What other threads hand to the socket's thread: bytes to write and work to run, in order.
// Everything the two threads share goes through this lock or through atomics, never through
// the event queue, so a worker thread neither blocks on the socket's thread nor races it.
struct MCSocketSendQueue {
    // Lives on the stack of the thread that waits in OnSocketThreadDo. Both flags are read and
    // written under the queue's lock; once started is set the waiting thread may no longer
    // withdraw the work.
    struct Work {
        const std::function<void()>* run = nullptr;
        bool started = false;
        bool done = false;
    };
    // Holds either bytes to write or work to run; PumpSendQueue looks at work first and ignores
    // the bytes when it is set.
    struct Item {
        QByteArray bytes;
        Work* work = nullptr;
    };

    ~MCSocketSendQueue()
    {
        // Deleted before the descriptor is closed, so the notifier does not watch a closed
        // descriptor, or another one that was given the same number.
        delete pump;   // its wake notifier with it
        if (wakeFd >= 0) ::close(wakeFd);
    }

    std::mutex lock;
    std::condition_variable changed;
    std::deque<Item> items;
    std::atomic<int64_t> given{0};    // bytes taken by Send
    std::atomic<int64_t> written{0};  // of those, bytes the system took
    std::atomic<bool> busy{false};    // something was queued since the pump last looked
    // The socket's thread only.
    QTimer* pump = nullptr;
    // The pump's wake-up as other threads see it, set once it exists: bytes queued into an
    // empty queue ask it to write at once rather than at its next tick, which each object's
    // last PDU (and so its response) would wait for. A counter file descriptor rather than a
    // posted call: its write and read order the two threads with no allocation passed between.
    int wakeFd = -1;
    std::atomic<int> sharedWakeFd{-1};
    // The socket whose written bytes are being counted. StartSendPump compares it with the current
    // one to notice a replacement.
    QTcpSocket* counted = nullptr;
    QMetaObject::Connection writtenConnection;
    // Pump turns in a row that found nothing to do.
    int idleTurns = 0;
};

namespace {

// A turn of a wait on the socket's thread: its events run, woken at least every 10 ms.
class SocketThreadTurns {
public:
    // Without this timer a turn could sleep until some other event came, and the waiting loop
    // would not get to check its timeout.
    SocketThreadTurns() { m_wake.start(10); }
    // This runs whatever events the thread has, so OnReceive, OnClose or a user's action can be
    // handled in the middle of a wait.
    void Turn() { QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents); }

private:
    QTimer m_wake;
};

// While bytes flow the pump looks every millisecond, when idle every 20.
constexpr int kBusyPumpMs = 1;
constexpr int kIdlePumpMs = 20;
// At one millisecond each, about a fifth of a second of silence before the pump slows down.
constexpr int kIdleTurnsBeforeSlowing = 200;

}  // namespace

bool MCSocket::OnSocketThread() const
{
    // No socket counts as being on its thread: the work then runs directly and meets the null
    // tests there, such as the one in WriteNow.
    return !m_socket || m_socket->thread() == QThread::currentThread();
}

// Must run on the socket's thread, because the timer and the notifier deliver their events on the
// thread that created them. Calling it again is harmless to the pump: it is created once, and a
// later call sets it back to its fast pace and picks up a changed socket.
void MCSocket::StartSendPump()
{
    MCSocketSendQueue& q = *m_sendQueue;
    if (!q.pump) {
        q.pump = new QTimer;
        q.pump->setTimerType(Qt::PreciseTimer);
        QObject::connect(q.pump, &QTimer::timeout, q.pump, [this] { PumpSendQueue(); });
        // Non-blocking, so reading an empty counter returns at once. If the descriptor cannot be
        // had, the timer alone empties the queue.
        q.wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (q.wakeFd >= 0) {
            auto* wake = new QSocketNotifier(q.wakeFd, QSocketNotifier::Read, q.pump);
            QObject::connect(wake, &QSocketNotifier::activated, q.pump, [this] {
                uint64_t count = 0;
                // Reading sets the counter back to zero. Left unread, it would keep the descriptor
                // readable and the notifier would fire again and again.
                [[maybe_unused]] const ssize_t n = ::read(m_sendQueue->wakeFd, &count, sizeof count);
                PumpSendQueue();
            });
            // Published after the notifier is connected, so that a wake-up written by another
            // thread finds someone listening.
            q.sharedWakeFd = q.wakeFd;
        }
    }
    if (q.counted != m_socket) {
        // A request's last small PDU must not wait for the acknowledgement of the one before.
        if (m_socket) m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // The former socket's count must not run into the new one's, so its signal is cut and both
        // counters start again at zero. Bytes it had not written would otherwise remain in the
        // backlog for good.
        QObject::disconnect(q.writtenConnection);
        q.counted = m_socket;
        q.given = 0;
        q.written = 0;
        if (m_socket)
            q.writtenConnection = QObject::connect(m_socket, &QTcpSocket::bytesWritten, q.pump, [this](qint64 n) {
                m_sendQueue->written += n;
                WakeWaiters();
            });
    }
    q.idleTurns = 0;
    q.pump->start(kBusyPumpMs);
}

void MCSocket::PumpSendQueue()
{
    MCSocketSendQueue& q = *m_sendQueue;
    // Cleared before the queue is looked at: what is queued during this turn sets it again and
    // keeps the next turn from counting as idle.
    const bool wasBusy = q.busy.exchange(false);
    bool any = false;
    for (;;) {
        MCSocketSendQueue::Item item;
        {
            // The lock covers just the removal, so senders are not held up by a write, and work
            // may use the queue itself. Setting started under the same lock means that the waiting
            // thread sees its item either still queued or already started.
            std::lock_guard<std::mutex> lock(q.lock);
            if (q.items.empty()) break;
            item = std::move(q.items.front());
            q.items.pop_front();
            if (item.work) item.work->started = true;
        }
        any = true;
        if (item.work) {
            (*item.work->run)();
            // Done is set under the lock and the item is not touched afterwards: once the lock is
            // free, the waiting thread may return and its Work is gone.
            std::lock_guard<std::mutex> lock(q.lock);
            item.work->done = true;
            q.changed.notify_all();
            continue;
        }
        // Bytes of a connection that went down are dropped: they never count as written.
        if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
            if (m_socket->write(item.bytes) < 0) m_nLastError = WinsockCode(m_socket->error());
        } else {
            m_nLastError = 10057;
        }
    }
    // What was queued goes to the system now: left to the socket's own write notification it
    // would wait for another turn of this thread's events, which a busy thread takes late.
    if (any && m_socket && m_socket->state() == QAbstractSocket::ConnectedState) m_socket->flush();
    if (any) WakeWaiters();
    if (!q.pump) return;
    // The queue has been emptied by now, so work queued before the connection ended was still run
    // and its thread released. A later StartSendPump starts the timer again.
    if (m_nConnectState == 0) {
        q.pump->stop();
        return;
    }
    q.idleTurns = any || wasBusy ? 0 : q.idleTurns + 1;
    // The 200th idle turn in a row changes the pace from 1 ms to 20 ms, and the first busy turn
    // changes it back.
    const int interval = q.idleTurns < kIdleTurnsBeforeSlowing ? kBusyPumpMs : kIdlePumpMs;
    // Setting the interval restarts a running timer, so it is done just when the value differs.
    if (q.pump->interval() != interval) q.pump->setInterval(interval);
}

void MCSocket::WakeWaiters()
{
    // The counters change outside this lock, yet the notice takes it: a waiter that has tested its
    // condition but does not sleep yet still holds the lock, so the notice cannot slip in between
    // and be lost.
    std::lock_guard<std::mutex> lock(m_sendQueue->lock);
    m_sendQueue->changed.notify_all();
}

void MCSocket::WaitForWake(int ms, const std::function<bool()>& ready)
{
    std::unique_lock<std::mutex> lock(m_sendQueue->lock);
    // The condition is evaluated with the queue's lock held, so it must not take that lock itself.
    // It may still be false on return, when the time has run out, and the caller tests again.
    m_sendQueue->changed.wait_for(lock, std::chrono::milliseconds(ms), ready);
}

int64_t MCSocket::SendBacklog() const
{
    // With 5000 bytes given and 3000 written, 2000 are outstanding. Queued bytes dropped after a
    // disconnect stay in this figure, which is why the waits also look at the connection state.
    return m_sendQueue->given.load() - m_sendQueue->written.load();
}

bool MCSocket::WaitForSendBacklog(int64_t limit, int32_t startSeconds)
{
    // Tested first, so a backlog within the limit succeeds even when the connection is down or the
    // time is up.
    if (SendBacklog() <= limit) return true;
    // The time runs from the caller's start, not from this call, so several waits can share one
    // deadline.
    const auto lapsed = [&] { return NetSeconds() - startSeconds > static_cast<int32_t>(m_nTimeout); };
    if (OnSocketThread()) {
        // The bytes are counted by a signal on this very thread. Sleeping here would keep it from
        // arriving, so events are run instead.
        SocketThreadTurns turns;
        while (SendBacklog() > limit) {
            if (m_nConnectState != 1 || lapsed()) return false;
            turns.Turn();
        }
        return true;
    }
    while (SendBacklog() > limit) {
        if (m_nConnectState != 1 || lapsed()) return false;
        // Woken by each count of written bytes, and after 10 ms at the latest, so that a changed
        // state or a passed deadline is noticed without a notice.
        WaitForWake(10, [&] { return SendBacklog() <= limit || m_nConnectState != 1; });
    }
    return true;
}

// Runs the work on the socket's thread and returns when it is finished, or without having run it
// when it was withdrawn. The caller is not told which, so work that must yield a result has to
// record it itself.
void MCSocket::OnSocketThreadDo(const std::function<void()>& work)
{
    if (OnSocketThread()) {
        work();
        return;
    }
    MCSocketSendQueue& q = *m_sendQueue;
    MCSocketSendQueue::Work item;
    item.run = &work;
    const int32_t start = NetSeconds();
    std::unique_lock<std::mutex> lock(q.lock);
    // The queue gets pointers into this stack frame, so the function may not return while the item
    // is queued or running. The work takes its place behind bytes queued before it.
    q.items.push_back({QByteArray(), &item});
    q.busy = true;
    while (!item.done) {
        // Work that has not begun is taken back when the connection is down or the timeout has
        // passed. Work that has begun is waited for without a limit, since it uses the caller's
        // variables.
        if (!item.started
            && (m_nConnectState == 0 || NetSeconds() - start > static_cast<int32_t>(m_nTimeout))) {
            for (auto it = q.items.begin(); it != q.items.end(); ++it) {
                if (it->work == &item) {
                    q.items.erase(it);
                    break;
                }
            }
            return;
        }
        // The wait gives up the lock, which the pump needs to take the item and to mark it done.
        q.changed.wait_for(lock, std::chrono::milliseconds(10));
    }
}

int64_t MCSocket::Send(const QByteArray& bytes)
{
    // Copied: a QByteArray would be kept by reference, and callers hand raw views of their PDUs.
    if (m_socket && !OnSocketThread()) return SendTaken(QByteArray(bytes.constData(), bytes.size()));
    return WriteNow(bytes);
}

int64_t MCSocket::SendTaken(QByteArray&& bytes)
{
    // On the socket's own thread the bytes are written directly, without passing through the
    // queue.
    if (!m_socket || OnSocketThread()) return WriteNow(bytes);
    // Taken when queued while connected; the socket's thread writes it.
    if (m_nConnectState != 1) {
        m_nLastError = 10057;
        return -1;
    }
    // Read before the move, which leaves the array without its bytes.
    const int64_t size = bytes.size();
    MCSocketSendQueue& q = *m_sendQueue;
    bool wasEmpty = false;
    {
        std::lock_guard<std::mutex> lock(q.lock);
        // Just the first item put into an empty queue needs the wake-up: the pump runs until the
        // queue is empty and takes later items along.
        wasEmpty = q.items.empty();
        q.items.push_back({std::move(bytes), nullptr});
        // Raised while the item cannot be taken yet, so the written count does not get ahead of
        // the given one.
        q.given += size;
        q.busy = true;
    }
    if (const int wake = q.sharedWakeFd.load(); wasEmpty && wake >= 0) {
        const uint64_t one = 1;
        // Adds one to the counter. Several wake-ups before the next read merge into a single pump
        // run.
        [[maybe_unused]] const ssize_t n = ::write(wake, &one, sizeof one);
    }
    return size;
}

int64_t MCSocket::WriteNow(const QByteArray& bytes)
{
    if (!m_socket) {
        m_nLastError = 10057;
        return -1;
    }
    // The socket takes the bytes into its buffer, so the count returned says what was accepted,
    // not what has left. Just that count is added to given, and the bytesWritten signal balances
    // it later.
    const int64_t taken =
        m_socket->state() == QAbstractSocket::ConnectedState ? m_socket->write(bytes.constData(), bytes.size()) : -1;
    if (taken < 0)
        m_nLastError = m_socket->state() == QAbstractSocket::ConnectedState ? WinsockCode(m_socket->error()) : 10057;
    else
        m_sendQueue->given += taken;
    return taken;
}

QByteArray MCSocket::Receive(int64_t max)
{
    // Gives at most max bytes, and an empty array both when nothing waits and when there is no
    // socket. It reads the socket directly, so it belongs on the socket's thread.
    return m_socket ? m_socket->read(max) : QByteArray();
}

int64_t MCSocket::BytesWaiting() const
{
    return m_socket ? m_socket->bytesAvailable() : 0;
}

QString MCSocket::PeerAddressText() const
{
    if (!m_socket)
        return QString();
    const QHostAddress address = m_socket->peerAddress();
    if (address.isNull())
        return QString();
    bool mapped = false;
    // A listener for both IP versions sees an IPv4 peer as an IPv6 address with the prefix
    // ::ffff:. Such an address converts, and the plain dotted form is returned.
    const quint32 v4 = address.toIPv4Address(&mapped);
    return mapped ? QHostAddress(v4).toString() : address.toString();
}

void MCSocket::FlushSend()
{
    // From another thread the flush queues behind the bytes sent so far, so these have been handed
    // to the socket before it runs.
    if (m_socket)
        OnSocketThreadDo([this] { m_socket->flush(); });
}

void MCSocket::OnConnect(int) {}
// Reads nothing, so the loop in Wire stops after one call and the bytes stay in the socket's
// buffer.
void MCSocket::OnReceive(int) {}
void MCSocket::OnClose(int) {}

QString MCSocket::GetPeerAETitle() const
{
    // On these two roles the peer's title is held in its own field; on the others the peer is the
    // one who called, so the calling title names it.
    return m_strRole == QLatin1String("SCU") || m_strRole == QLatin1String("Listener") ? m_strPeerAETitle
                                                                                        : m_strCallingAETitle;
}

namespace {

// The texts of a connection are written and read by two threads: no buffer of one thread's
// string is shared with the other's (Qt frees shared buffers where no lock orders it).
QString OwnCopy(const QString& text)
{
    // Building from pointer and length copies the characters, whereas an assignment would share
    // the buffer. A null text stays null.
    return text.isNull() ? QString() : QString(text.constData(), text.size());
}

}  // namespace

QString MCSocket::GetStateText() const
{
    // The copy is made before the lock is released at the end of the function, so the other thread
    // cannot change the text halfway.
    QMutexLocker lock(&m_textLock);
    return OwnCopy(m_strStateText);
}

QString MCSocket::GetLogText() const
{
    QMutexLocker lock(&m_textLock);
    return OwnCopy(m_strLogText);
}

QString MCSocket::GetActivityText() const
{
    QMutexLocker lock(&m_textLock);
    return OwnCopy(m_strActivityText);
}

QString MCSocket::GetResultText() const
{
    QMutexLocker lock(&m_textLock);
    return OwnCopy(m_strResultText);
}

void MCSocket::AppendLog(const QString& text)
{
    QMutexLocker lock(&m_textLock);
    // Appended by pointer and length, so the log does not take over the caller's buffer when it is
    // still empty.
    m_strLogText.append(text.constData(), text.size());
}

void MCSocket::HandOverLog()
{
    // Two threads may log on one connection: the lines reach the handler in the order taken.
    QMutexLocker order(&m_logHandOverLock);
    QString lines;
    bool fromStart = false;
    {
        QMutexLocker lock(&m_textLock);
        fromStart = m_nLogHandedOver == 0;
        // Just the part added since the last call is copied: with 120 characters in the log and
        // 100 handed over, the last 20. The mark stays valid because AppendLog adds at the end.
        lines = QString(m_strLogText.constData() + m_nLogHandedOver, m_strLogText.size() - m_nLogHandedOver);
        m_nLogHandedOver = m_strLogText.size();
    }
    // Called after the text lock is released, so a handler may read the connection's texts without
    // blocking on itself. The order lock is still held, which keeps a second thread's lines behind
    // these.
    NetLogCallback.load()(m_nConnection, lines, fromStart);
}

void MCSocket::SetStateText(const QString& text)
{
    QMutexLocker lock(&m_textLock);
    m_strStateText = OwnCopy(text);
}

void MCSocket::SetActivityText(const QString& text)
{
    QMutexLocker lock(&m_textLock);
    m_strActivityText = OwnCopy(text);
}

void MCSocket::SetResultText(const QString& text)
{
    QMutexLocker lock(&m_textLock);
    m_strResultText = OwnCopy(text);
}

CDicomFile* MCSocket::ParseReceivedDataSet(const uint8_t* bytes, uint64_t count)
{
    // Freed before the next one is built, so two data sets are not in memory together. The pointer
    // returned stays owned by the connection and is valid until the next call or the connection's
    // end.
    m_pReceivedDataSet.reset();
    m_pReceivedDataSet = std::make_unique<CDicomFile>(bytes, count);
    return m_pReceivedDataSet.get();
}
