#pragma once
// Waiting for a peer server, started as a process of its own, to take connections.
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QThread>

// True once a connection to the loopback port succeeds while peer runs, within timeoutMs; each
// try is a probe connection that is dropped at once.
inline bool WaitForPeerPort(QProcess& peer, int port, int timeoutMs = 20000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && peer.waitForStarted(1000) && peer.state() == QProcess::Running) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(port));
        if (probe.waitForConnected(200)) return true;
        QThread::msleep(50);
    }
    return false;
}
