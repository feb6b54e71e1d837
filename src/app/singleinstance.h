#pragma once
// One running copy per user and display: a lock file in the user's runtime folder tells a new
// start whether a copy runs there, and a local socket reachable by the same user only carries
// the hand-over (bring to front, close all, exit, open a file) to that copy.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace vlinstance {
// Commands of the hand-over. The numbers other than kActivate are the command ids the
// running copy executes.
constexpr int kActivate = 1;          // bring the main window to the front
constexpr int kCloseAll = 32980;
constexpr int kExit = 57665;
constexpr int kOpenFile = 31118;      // carries an absolute file name
constexpr int kMaxPayload = 64 * 1024;

// A message: 32-bit big-endian payload length, then the payload: 32-bit big-endian
// command, then for kOpenFile the file name in UTF-16LE.
QByteArray EncodeMessage(int command, const QString& file = QString());
// Checks one payload (without its length field): a known command, a file name only with
// kOpenFile, and that one absolute, non-empty, without NUL characters.
bool DecodePayload(const QByteArray& payload, int& command, QString& file);
// What keys one running copy: the instance name, the user and the display. Copies on two
// displays of one user, or of two users sharing a runtime folder, never meet.
QString InstanceKey(const QString& user, const QString& display);
}  // namespace vlinstance

class MCSingleInstance : public QObject {
    Q_OBJECT
public:
    // bHandled: the running copy acted on the command.
    using Handler = std::function<bool(int command, const QString& file)>;

    MCSingleInstance();
    ~MCSingleInstance() override;

    // "Varlo Dicom Viewer V7.0.0": names the lock and the socket (with the user and display).
    static const QString& InstanceName();
    // The display this process shows its windows on (X11 DISPLAY without its screen number,
    // else WAYLAND_DISPLAY); empty when it has none.
    static QString DisplayName();
    static QString UserName();
    // Runtime folder of the user with a trailing '/'.
    static QString RuntimeFolder();
    QString LockFileName() const;
    QString ServerName() const;

    // True when this process holds the lock now (no other copy runs). Kept until the process
    // ends. When the lock can be neither taken nor found held, this process counts as first.
    bool TryLock();
    bool HoldsLock() const { return m_bLocked; }

    // The running copy: accept hand-overs from the same user and pass them to handler.
    bool Listen(Handler handler);
    void StopListening();

    // The new start: connects (retrying for up to retryMs while the running copy is still
    // starting) and sends each message, waiting for its answer before the next. Between
    // retries stopWaiting is asked whether to give up (the running copy has ended).
    struct Message {
        int command;
        QString file;
    };
    enum class SendResult { Sent, NoAnswer, GaveUp };
    static SendResult SendToRunningCopy(const QString& serverName, const QList<Message>& messages,
                                        int retryMs, int answerTimeoutMs,
                                        const std::function<bool()>& stopWaiting = {});

private:
    void OnNewConnection();
    void OnReadyRead(QLocalSocket* socket);

    std::unique_ptr<QLockFile> m_lock;
    bool m_bLocked = false;
    QLocalServer* m_server = nullptr;
    Handler m_handler;
    QHash<QLocalSocket*, QByteArray> m_buffers;   // bytes of a message still arriving
};
