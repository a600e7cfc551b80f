// SPDX-License-Identifier: GPL-3.0-or-later
#include "classmode/classsession.h"

#include "answering/grading.h"
#include "classmode/classserver.h"
#include "classmode/outbox.h"
#include "classmode/pgconnection.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

namespace sj {

QString msgPending(int count) {
    return QStringLiteral("待同步 %1").arg(count);
}

// A negative count, as before the first round, gives empty text, so nothing is shown yet.
QString syncStatusText(int pending) {
    if (pending < 0) return {};
    return pending == 0 ? kSynced : msgPending(pending);
}

ClassSession::ClassSession(const ClassFile& file, const QString& caFile, const ClassAccount& account,
                           const QString& bankId, const QString& answerDbPath,
                           const QString& answerDbPassword, int retryMs, QObject* parent)
    : QObject(parent), file_(file), account_(account), bankId_(bankId) {
    SenderSettings s;
    s.server = classConnection(file, caFile, account.role(file.code), account.password);
    s.outboxPath = answerDbPath;
    s.outboxPassword = answerDbPassword;
    s.classCode = file.code;
    s.retryMs = retryMs;
    sender_ = std::make_unique<ClassSender>(std::move(s));
    // The error is not shown. Only a changed text is emitted: counts of 3 then 3 emit once, and 0
    // emits kSynced.
    connect(sender_.get(), &ClassSender::statusChanged, this, [this](int pending, const QString&) {
        const QString text = syncStatusText(pending);
        if (text == status_) return;
        status_ = text;
        emit statusChanged(text);
    });
}

ClassSession::~ClassSession() = default;

std::function<void(Database&, const GradingResult&, const QList<GradedQuestion>&)>
outboxHook(const QString& classCode, const QString& bankId, std::function<void()> queued) {
    return [classCode, bankId, queued](Database& answers, const GradingResult& run,
                                       const QList<GradedQuestion>& graded) {
        // A grading that keeps no score record writes no entry and asks for no send.
        if (!run.wroteStats || run.recordId < 0) return;
        // Written through the grading's own Database, so the entry commits or rolls back with the
        // grading.
        outbox::add(answers, classCode, outbox::fromRun(answers, bankId, run, graded));
        // Queued: runs once the grading has returned to the event loop, after its commit.
        if (queued) QMetaObject::invokeMethod(QCoreApplication::instance(), queued, Qt::QueuedConnection);
    };
}

void ClassSession::attach(PaperGrading& grading) {
    // The queued ask can run after the session is gone; the QPointer turns it into nothing then.
    QPointer<ClassSession> self(this);
    grading.onCommitting = outboxHook(file_.code, bankId_, [self] {
        if (self) self->sender_->sendSoon();
    });
}

void checkAccount(const ClassFile& file, const QString& caFile, const ClassAccount& account, QObject* context,
                  std::function<void(const QString& error, const QString& name)> done) {
    struct Outcome {
        QString error, name;
    };
    // Shared between the sign-in thread and the finish handler, so it outlives whichever ends
    // first.
    auto outcome = std::make_shared<Outcome>();
    const auto keywords = classConnection(file, caFile, account.role(file.code), account.password);
    const bool teacher = account.teacher;
    const QString given = account.name.trimmed();
    // Everything the thread uses is captured by value, so the account and file may be gone before
    // it runs. Exceptions are caught inside, so none escapes the thread.
    QThread* t = QThread::create([outcome, keywords, teacher, given] {
        try {
            PgConnection c;
            c.open(keywords);
            // A teacher only needs to sign in; the name is checked for students alone.
            if (!teacher) {
                outcome->name = classserver::studentName(c);
                if (outcome->name.isEmpty())
                    outcome->error = QStringLiteral("the account is not a student of the class");
                else if (!given.isEmpty() && outcome->name != given)
                    outcome->error = QStringLiteral("the name does not match the class's: ") + outcome->name;
            }
        } catch (const std::exception& e) {
            outcome->error = QString::fromUtf8(e.what());
        }
    });
    // With context as receiver, done runs on context's thread, and not at all once context is
    // destroyed.
    QObject::connect(t, &QThread::finished, context, [t, outcome, done] {
        t->deleteLater();
        done(outcome->error, outcome->name);
    });
    // If context goes first, the finished handler never runs, so this one waits for the thread and
    // deletes it.
    QObject::connect(context, &QObject::destroyed, t, [t] {
        t->wait();
        t->deleteLater();
    });
    t->start();
}

} // namespace sj
