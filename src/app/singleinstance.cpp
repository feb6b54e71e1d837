/*
 * Lets a second start of the program pass its request to the copy already running. The lock file
 * decides who is first, and a local socket named from the same user and display key carries the
 * messages. Listen counts on the lock taken by TryLock, since it removes any socket file left at
 * its name. A message is a 4-byte length and a payload of command and path; the receiver checks
 * it, calls the handler and sends back 4 bytes, for which SendToRunningCopy waits before the next
 * message.
 */
#include "app/singleinstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

// The warning threshold keeps the info line written for each hand-over silent unless logging rules
// switch it on.
Q_LOGGING_CATEGORY(lcInstance, "vl.app.instance", QtWarningMsg)

namespace vlinstance {

// Length and command are written high byte first, the UTF-16 units of the path low byte first. For
// "/a" the payload is 4 + 2 * 2 = 8 bytes and the whole message 12, ending in 2F 00 61 00.
// DecodePayload must keep the same layout.
QByteArray EncodeMessage(int command, const QString& file)
{
    QByteArray payload(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(command), payload.data());
    for (QChar c : file) {
        const char16_t u = c.unicode();
        payload.append(static_cast<char>(u & 0xFF));
        payload.append(static_cast<char>(u >> 8));
    }
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(payload.size()), out.data());
    return out + payload;
}

// Accepts a payload only when its size, command and path all fit together. command and file are
// written at the very end, so a refused payload leaves them untouched.
bool DecodePayload(const QByteArray& payload, int& command, QString& file)
{
    // After the 4 command bytes only whole 2-byte units may follow: 8 bytes pass, 9 do not.
    if (payload.size() < 4 || payload.size() > kMaxPayload || (payload.size() - 4) % 2 != 0) return false;
    const quint32 cmd = qFromBigEndian<quint32>(payload.constData());
    QString name;
    name.reserve((payload.size() - 4) / 2);
    for (qsizetype i = 4; i + 1 < payload.size(); i += 2) {
        // Where char is signed, a byte such as E9 would widen to a negative number and spoil the
        // high half; the casts to quint8 prevent that.
        const char16_t u = static_cast<char16_t>(static_cast<quint8>(payload[i]) |
                                                 (static_cast<quint8>(payload[i + 1]) << 8));
        // A zero unit would end the name early wherever it is used as a C string.
        if (u == 0) return false;
        name.append(QChar(u));
    }
    switch (cmd) {
    case kActivate:
    case kCloseAll:
    case kExit:
        if (!name.isEmpty()) return false;
        break;
    case kOpenFile:
        // The path must be absolute, because the running copy may have another current folder than
        // the sender.
        if (name.isEmpty() || !name.startsWith('/')) return false;
        break;
    default:
        return false;
    }
    command = static_cast<int>(cmd);
    file = name;
    return true;
}

// Joins program name, user and display with blanks, as in "Varlo Dicom Viewer V7.0.0 user :1". The
// same user on another display gets another key and so a running copy of its own. An empty display
// is left out.
QString InstanceKey(const QString& user, const QString& display)
{
    QString key = MCSingleInstance::InstanceName() + u' ' + user;
    if (!display.isEmpty()) key += u' ' + display;
    // Part of a file name.
    key.replace(u'/', u'_');
    return key;
}

}  // namespace vlinstance

namespace {

// Asks the kernel for the credentials of the connecting process instead of relying on anything in
// the message. A failed query counts as another user.
bool PeerIsSameUser(QLocalSocket* socket)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == getuid();
}

bool ReadAnswer(QLocalSocket& socket, int timeoutMs, bool& handled)
{
    // One deadline covers all the waits, so an answer arriving in pieces cannot stretch the time
    // allowed.
    QDeadlineTimer deadline(timeoutMs);
    while (socket.bytesAvailable() < 4) {
        if (socket.state() != QLocalSocket::ConnectedState) return false;
        // At least 1 ms is passed, as a negative value would wait without end. A wait that fails
        // early goes round again, where the connection state is tested first.
        if (!socket.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))) &&
            deadline.hasExpired())
            return false;
    }
    char buf[4];
    socket.read(buf, 4);
    handled = qFromBigEndian<quint32>(buf) != 0;
    return true;
}

}  // namespace

MCSingleInstance::MCSingleInstance() = default;

// The body runs before the members are destroyed, so the socket closes while the lock file object
// still exists.
MCSingleInstance::~MCSingleInstance()
{
    StopListening();
}

const QString& MCSingleInstance::InstanceName()
{
    static const QString name = QStringLiteral("Varlo Dicom Viewer V7.0.0");
    return name;
}

QString MCSingleInstance::UserName()
{
    // Falls back to the numeric user id when the account has no entry or an empty name, so the key
    // has a user part in either case.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(getuid());
}

QString MCSingleInstance::DisplayName()
{
    QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty()) return qEnvironmentVariable("WAYLAND_DISPLAY");
    // ":1" and ":1.0" are one X server.
    const qsizetype colon = display.lastIndexOf(u':');
    // The search for the dot starts after the last colon, so dots in a host name do not count:
    // "host.lan:10.0" becomes "host.lan:10", and ":1" stays.
    const qsizetype dot = display.indexOf(u'.', colon + 1);
    if (colon >= 0 && dot > colon) display.truncate(dot);
    return display;
}

QString MCSingleInstance::RuntimeFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Without a runtime folder the temporary folder serves, for the lock and the socket alike.
    if (dir.isEmpty()) dir = QDir::tempPath();
    if (!dir.endsWith('/')) dir += '/';
    return dir;
}

QString MCSingleInstance::LockFileName() const
{
    return RuntimeFolder() + vlinstance::InstanceKey(UserName(), DisplayName()) + ".lock";
}

QString MCSingleInstance::ServerName() const
{
    return RuntimeFolder() + vlinstance::InstanceKey(UserName(), DisplayName()) + ".socket";
}

bool MCSingleInstance::TryLock()
{
    if (m_bLocked) return true;
    m_lock = std::make_unique<QLockFile>(LockFileName());
    m_lock->setStaleLockTime(0);   // only a lock whose process has gone is stale
    if (m_lock->tryLock(0)) {
        m_bLocked = true;
        return true;
    }
    // This error means another process holds the lock. Any other one, such as a folder that cannot
    // be written, lets the program start: true is returned but m_bLocked stays false, so a later
    // call tries again.
    if (m_lock->error() == QLockFile::LockFailedError) return false;
    qCWarning(lcInstance) << "cannot use the lock file" << LockFileName() << "- starting as a separate copy";
    return true;
}

bool MCSingleInstance::Listen(Handler handler)
{
    StopListening();
    m_handler = std::move(handler);
    m_server = new QLocalServer(this);
    // Restricts access to the socket to the user who runs this process; PeerIsSameUser checks each
    // connection as well.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file left at this name belongs to a copy that has gone.
    QLocalServer::removeServer(ServerName());
    if (!m_server->listen(ServerName())) {
        qCWarning(lcInstance) << "cannot listen for hand-overs:" << m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &MCSingleInstance::OnNewConnection);
    return true;
}

void MCSingleInstance::StopListening()
{
    if (!m_server) return;
    m_server->close();
    delete m_server;
    m_server = nullptr;
}

void MCSingleInstance::OnNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The pointer serves purely as a key here. Removing the entry keeps a later socket at the
        // same address from inheriting old bytes.
        connect(socket, &QObject::destroyed, this, [this, socket] { m_buffers.remove(socket); });
        if (!PeerIsSameUser(socket)) {
            qCWarning(lcInstance) << "hand-over from another user refused";
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        // Bytes that arrived before the connect above may not be signalled again, so they are read
        // at once.
        if (socket->bytesAvailable() > 0) OnReadyRead(socket);
    }
}

void MCSingleInstance::OnReadyRead(QLocalSocket* s)
{
    // A command may run a dialog with its own event loop, in which this socket can go away.
    QPointer<QLocalSocket> socket(s);
    // Joins what was left over from earlier reads with the new bytes. If a 12-byte message arrives
    // as 7 and 5 bytes, the first call stores the 7 and the second one handles the whole.
    QByteArray buffer = m_buffers.take(s) + s->readAll();
    while (buffer.size() >= 4) {
        const quint32 len = qFromBigEndian<quint32>(buffer.constData());
        // Checked before waiting for the payload, so a huge length cannot make the buffer grow
        // without limit.
        if (len > static_cast<quint32>(vlinstance::kMaxPayload)) {
            qCWarning(lcInstance) << "hand-over message too long; connection closed";
            socket->abort();
            return;
        }
        if (buffer.size() < 4 + static_cast<qsizetype>(len)) break;
        const QByteArray payload = buffer.mid(4, len);
        // Taken out before the handler runs, so that the next turn of the loop starts at the
        // following message.
        buffer.remove(0, 4 + len);
        int command = 0;
        QString file;
        if (!vlinstance::DecodePayload(payload, command, file)) {
            qCWarning(lcInstance) << "malformed hand-over message; connection closed";
            socket->abort();
            return;
        }
        qCInfo(lcInstance) << "hand-over command" << command << file;
        // Without a handler the command is answered as not handled.
        const bool handled = m_handler ? m_handler(command, file) : false;
        // The socket was deleted while the handler ran, so there is nobody to answer and nothing
        // to store.
        if (!socket) return;
        char answer[4];
        qToBigEndian<quint32>(handled ? 1u : 0u, answer);
        if (socket->state() == QLocalSocket::ConnectedState) {
            socket->write(answer, 4);
            socket->flush();
        }
    }
    if (socket && !buffer.isEmpty()) m_buffers.insert(socket, buffer);
}

// Connects, then sends the messages in order and waits for the answer to each. Sent means that
// they were answered, not that they were carried out: the handled flag is read but not reported.
MCSingleInstance::SendResult MCSingleInstance::SendToRunningCopy(const QString& serverName,
                                                                const QList<Message>& messages, int retryMs,
                                                                int answerTimeoutMs,
                                                                const std::function<bool()>& stopWaiting)
{
    QLocalSocket socket;
    QDeadlineTimer deadline(retryMs);
    // At least one attempt is made, even with retryMs 0. After a failure stopWaiting is asked
    // before the deadline, so GaveUp wins when both apply; the abort readies the socket for
    // another connect.
    for (;;) {
        socket.connectToServer(serverName);
        if (socket.waitForConnected(1000)) break;
        socket.abort();
        if (stopWaiting && stopWaiting()) return SendResult::GaveUp;
        if (deadline.hasExpired()) return SendResult::NoAnswer;
        QThread::msleep(100);
    }
    for (const Message& m : messages) {
        const QByteArray data = vlinstance::EncodeMessage(m.command, m.file);
        if (socket.write(data) != data.size()) return SendResult::NoAnswer;
        // The wait also returns false when everything has already gone out, so only bytes still
        // pending count as a failure.
        if (!socket.waitForBytesWritten(answerTimeoutMs) && socket.bytesToWrite() > 0) return SendResult::NoAnswer;
        bool handled = false;
        if (!ReadAnswer(socket, answerTimeoutMs, handled)) {
            // The running copy may end while it answers an exit.
            return m.command == vlinstance::kExit ? SendResult::Sent : SendResult::NoAnswer;
        }
    }
    socket.disconnectFromServer();
    return SendResult::Sent;
}
