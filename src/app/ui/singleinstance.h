// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One running reader per bank folder. The first start takes a lock file in the user's private folder, then
// listens on a local socket beside it; a later start on the same bank finds the lock held, connects, asks
// the first to restore and raise its window, and ends. A start on another bank has its own lock and socket
// and runs side by side. The lock comes first, so two starts at the same moment give one reader, and the
// socket of a live instance is never removed (only the holder of the lock removes a stale one).
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;
class QWidget;

namespace sj {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // privateFolder: the user's private folder (RunFolder::privateParent); bankFolder: the bank's folder.
    SingleInstance(const QString& privateFolder, const QString& bankFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Claim {
        First,   // this start holds the lock: it runs (and listens)
        Other,   // the running instance was asked to come to the front: this start ends
        NoAnswer // the lock is held, but its holder did not answer in time
    };
    Claim claim(int timeoutMs = 10000);
    // Listens (after Claim::First); a socket file left by a crashed run is removed first. False on failure.
    bool listen();
    // The window brought to the front when a later start asks for it (also for a request that came first).
    void setWindow(QWidget* window);

    QString socketPath() const { return socketPath_; }

signals:
    void activationRequested();

private:
    bool askRunningInstance(int timeoutMs);
    void raise();

    QString socketPath_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
    QPointer<QWidget> window_;
    bool pendingRaise_ = false;
};

} // namespace sj
