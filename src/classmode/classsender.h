// SPDX-License-Identifier: GPL-3.0-or-later
// The sender of class mode: takes the outbox to the class server in order, in batches, each batch in one
// server transaction, and drops the sent entries locally once the server has committed them. A failure
// (no network, the server down, a refused account) leaves the outbox as it is; the sender tries again at the
// next chance: when asked (after each grading), and every few minutes while it runs.
//
// It owns its thread: the window never waits for the network. Its own connections to the answer database
// and to the server live on that thread; the window only asks (sendSoon) and hears back (statusChanged).
#pragma once
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <memory>

namespace sj {

struct SenderSettings {
    QMap<QString, QString> server; // libpq keywords (classConnection)
    QString outboxPath;            // the answer database
    QString outboxPassword;
    QString classCode;
    int batchSize = 1000;        // gradings in one server statement
    int retryMs = 3 * 60 * 1000; // "every few minutes"
};

class ClassSender : public QObject {
    Q_OBJECT
public:
    explicit ClassSender(SenderSettings settings, QObject* parent = nullptr);
    // Stops the thread; a send under way finishes first (bounded by the connection's timeouts).
    ~ClassSender() override;

    // Any thread: a round of sending soon, on the sender's thread. Several asks before it starts are one.
    void sendSoon();

    // What the last round saw (any thread): entries still waiting (-1 before the first round), entries sent
    // since the start, and the last failure (empty when the last round reached the server or had nothing
    // to send).
    int pending() const { return pending_.load(); }
    qint64 sent() const { return sent_.load(); }
    QString lastError() const;
    // Rounds finished (any thread), for tests that wait for one.
    qint64 rounds() const { return rounds_.load(); }

signals:
    // Emitted on the sender's thread; a receiver on the window's thread gets it queued.
    void statusChanged(int pending, const QString& error);

private:
    class Worker;
    friend class Worker;
    QThread thread_;
    Worker* worker_ = nullptr;
    std::atomic<int> pending_{-1};
    std::atomic<qint64> sent_{0};
    std::atomic<qint64> rounds_{0};
    std::atomic<bool> asked_{false};
    mutable QMutex errorLock_;
    QString lastError_;
};

} // namespace sj
