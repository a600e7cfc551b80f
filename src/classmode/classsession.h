// SPDX-License-Identifier: GPL-3.0-or-later
// A student's class in the reader: the outbox entry written in each grading's transaction, the sender that
// takes the entries to the server, and the status shown beside the clock ("已同步" / "待同步 n").
#pragma once
#include "classmode/classfile.h"
#include "classmode/classsender.h"

#include <QList>
#include <QObject>
#include <functional>
#include <memory>

namespace sj {

class Database;
class PaperGrading;
struct GradedQuestion;
struct GradingResult;

inline const QString kSynced = QStringLiteral("已同步");
QString msgPending(int count); // "待同步 n"
// The status text of a sender's count: kSynced for 0, msgPending otherwise, empty before the first round.
QString syncStatusText(int pending);

// The commit hook of PaperGrading::onCommitting that writes a grading's outbox entry for the class, when the
// grading keeps its score record (the student chose to record it). `queued` runs after the grading's commit.
std::function<void(Database&, const GradingResult&, const QList<GradedQuestion>&)>
outboxHook(const QString& classCode, const QString& bankId, std::function<void()> queued = {});

class ClassSession : public QObject {
    Q_OBJECT
public:
    // `answerDbPath`/`answerDbPassword`: the answer database the gradings are written to (and the outbox
    // with them). The sender starts at once and sends what an earlier run left.
    ClassSession(const ClassFile& file, const QString& caFile, const ClassAccount& account,
                 const QString& bankId, const QString& answerDbPath, const QString& answerDbPassword,
                 int retryMs = 3 * 60 * 1000, QObject* parent = nullptr);
    ~ClassSession() override;

    const ClassFile& classFile() const { return file_; }
    const ClassAccount& account() const { return account_; }
    // Every grading that writes its score record also writes its outbox entry, in the same transaction;
    // the sender is asked once the grading is done.
    void attach(PaperGrading& grading);
    ClassSender& sender() { return *sender_; }
    QString statusText() const { return status_; }

signals:
    void statusChanged(const QString& text);

private:
    ClassFile file_;
    ClassAccount account_;
    QString bankId_;
    std::unique_ptr<ClassSender> sender_;
    QString status_;
};

// Signs in with the account on a thread of its own and reads the student's name as the class knows it;
// `done` runs on `context`'s thread with the failure (empty: signed in) and that name. A student whose name
// does not match the class's is refused.
void checkAccount(const ClassFile& file, const QString& caFile, const ClassAccount& account, QObject* context,
                  std::function<void(const QString& error, const QString& name)> done);

} // namespace sj
