// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/singleinstance.h"

#include "app/singleinstancename.h"
#include "base/ui/appfilters.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QWidget>

namespace sj {

namespace {
// The request a later start sends; the listening side only checks that the bytes it reads contain
// "raise".
const QByteArray kRaise = QByteArrayLiteral("raise\n");
}

SingleInstance::SingleInstance(const QString& privateFolder, const QString& bankFolder, QObject* parent)
    : QObject(parent) {
    // The lock and the socket share one base name derived from the bank folder, so two starts on
    // one bank meet at the same files while starts on different banks never do.
    const QString base = QDir(privateFolder).filePath(singleInstanceName(bankFolder));
    socketPath_ = base + QStringLiteral(".sock");
    lock_ = std::make_unique<QLockFile>(base + QStringLiteral(".lock"));
}

SingleInstance::~SingleInstance() {
    // Members are destroyed after this body, but the server, a child object, is deleted only later
    // by QObject; closing it here removes the socket file before lock_ releases the lock.
    if (server_) server_->close(); // removes our socket file while the lock is still held
}

SingleInstance::Claim SingleInstance::claim(int timeoutMs) {
    // Each pass tries the lock without waiting, then gives the holder 200 ms to answer, then
    // sleeps 50 ms. The deadline is tested only after an ask, so even a timeout of 0 asks the
    // holder once.
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (lock_->tryLock(0)) return Claim::First;
        // The holder may still be starting: its socket comes right after its lock.
        if (askRunningInstance(200)) return Claim::Other;
        if (deadline.hasExpired()) return Claim::NoAnswer;
        QThread::msleep(50);
    }
}

bool SingleInstance::askRunningInstance(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    // No server yet (the holder is between its lock and its listen) or a stale file: false, and
    // claim tries again.
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(kRaise);
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    // True means the request was written, not that the other instance raised its window.
    return sent;
}

bool SingleInstance::listen() {
    // Only the holder of the lock may listen, so a listen before claim() returned First fails.
    if (!lock_->isLocked()) return false;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file at our name belongs to no live instance.
    QLocalServer::removeServer(socketPath_);
    if (!server_->listen(socketPath_)) return false;
    connect(server_, &QLocalServer::newConnection, this, [this] {
        // Every pending connection is taken in one go; each socket frees itself when its peer
        // disconnects.
        while (QLocalSocket* s = server_->nextPendingConnection()) {
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                if (s->readAll().contains("raise")) raise();
            });
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    return true;
}

void SingleInstance::setWindow(QWidget* window) {
    window_ = window;
    // A request that came before any window was set is carried out now.
    if (pendingRaise_ && window_) raise();
}

void SingleInstance::raise() {
    if (!window_) {
        pendingRaise_ = true;
        return;
    }
    pendingRaise_ = false;
    // Only the minimized bit is cleared, so a maximized window comes back maximized.
    if (window_->isMinimized())
        window_->setWindowState((window_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    ActivationRestorer::restore(window_);
    emit activationRequested();
}

} // namespace sj
