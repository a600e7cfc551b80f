// SPDX-License-Identifier: GPL-3.0-or-later
#include "classmode/classsender.h"

#include "classmode/classserver.h"
#include "classmode/outbox.h"
#include "classmode/pgconnection.h"
#include "store/sqlengine.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>

namespace sj {

// Lives on the sender's thread once moved there. Its outbox and server connections and its timer
// are only touched from that thread, so they need no lock; only the owner's atomics and the
// mutex-guarded error are shared with other threads.
class ClassSender::Worker : public QObject {
public:
    Worker(ClassSender& owner, SenderSettings settings) : owner_(owner), settings_(std::move(settings)) {}

    // The timer is made here, on the worker's thread, so that its timeouts fire there. The first
    // round runs at once rather than after a whole retry interval.
    void begin() {
        timer_ = new QTimer(this);
        timer_->setInterval(settings_.retryMs);
        connect(timer_, &QTimer::timeout, this, [this] { round(); });
        timer_->start();
        round();
    }

    void round() {
        // Cleared before sending, not after: a sendSoon that arrives during this round queues a
        // fresh round instead of being folded into one that may already have read the outbox.
        owner_.asked_.store(false);
        QString error;
        try {
            sendAll();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
            // Whatever state the server connection is in, the next round starts it afresh.
            server_.close();
        }
        // Closed after every round, even a failed one, so that the next round reopens whatever
        // file is at the path then.
        outbox_.close();
        finish(error);
    }

private:
    // Each pass reads at most batchSize of the oldest waiting entries and publishes the count,
    // then sends and removes them. With 2500 entries and a batch of 1000, the sizes go 1000, 1000,
    // 500, then an empty batch ends the loop. The server is only connected when there is something
    // to send.
    void sendAll() {
        // The answer database is opened for each round: a restore may have put a new file in its place.
        // Before the first grading there is none, and nothing to send.
        if (!QFileInfo::exists(settings_.outboxPath)) {
            publish(0);
            return;
        }
        if (!outbox_.open(settings_.outboxPath, settings_.outboxPassword))
            throw SqlError(QStringLiteral("cannot open the outbox: ") + outbox_.lastError());
        for (;;) {
            const QList<outbox::Entry> batch =
                outbox::pending(outbox_, settings_.classCode, settings_.batchSize);
            publish(outbox::count(outbox_, settings_.classCode));
            if (batch.isEmpty()) return;
            if (!server_.isOpen()) server_.open(settings_.server);
            classserver::send(server_, batch);
            // The server has them: from here a lost removal only sends them again, which changes nothing.
            outbox::remove(outbox_, settings_.classCode, batch.last().seq);
            owner_.sent_ += batch.size();
        }
    }

    // Emits only when the count changes. The error it passes is the previous round's, since this
    // round's is stored only in finish.
    void publish(int pending) {
        if (pending == owner_.pending_.load()) return;
        owner_.pending_.store(pending);
        emit owner_.statusChanged(pending, owner_.lastError());
    }

    // The error is stored before rounds_ is incremented, so a test that sees the new round count
    // also reads that round's error. It always emits, even with an unchanged count.
    void finish(const QString& error) {
        {
            QMutexLocker lock(&owner_.errorLock_);
            owner_.lastError_ = error;
        }
        ++owner_.rounds_;
        emit owner_.statusChanged(owner_.pending_.load(), error);
    }

    ClassSender& owner_;
    SenderSettings settings_;
    Database outbox_;
    PgConnection server_;
    QTimer* timer_ = nullptr;
};

ClassSender::ClassSender(SenderSettings settings, QObject* parent) : QObject(parent) {
    worker_ = new Worker(*this, std::move(settings));
    worker_->moveToThread(&thread_);
    // The worker is deleted on its own thread once the thread's event loop has stopped.
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.setObjectName(QStringLiteral("class sender"));
    thread_.start();
    // Set before the first round is queued, so sendSoon calls made before begin runs add nothing;
    // that first round clears the flag.
    asked_.store(true);
    QMetaObject::invokeMethod(
        worker_, [w = worker_] { w->begin(); }, Qt::QueuedConnection);
}

// quit lets a round in progress finish before the loop ends, and wait blocks until it has.
ClassSender::~ClassSender() {
    thread_.quit();
    thread_.wait();
}

void ClassSender::sendSoon() {
    // exchange returns the previous value: true means a round is already queued and not yet
    // started, so this ask joins it.
    if (asked_.exchange(true)) return;
    QMetaObject::invokeMethod(
        worker_, [w = worker_] { w->round(); }, Qt::QueuedConnection);
}

QString ClassSender::lastError() const {
    QMutexLocker lock(&errorLock_);
    return lastError_;
}

} // namespace sj
