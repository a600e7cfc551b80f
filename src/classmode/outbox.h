// SPDX-License-Identifier: GPL-3.0-or-later
// The local outbox of class mode: a table in the answer database holding each grading still to be sent
// to the class server, written in the grading's own transaction, so that a grading committed is a grading
// sent sooner or later, and one rolled back is never sent. Each row carries a unique id made at the commit;
// the server keeps each id once, so a send repeated after a lost reply changes nothing.
//
// What leaves the machine is ids, the answers given, right or wrong, points, scores and times: never a
// question's content.
#pragma once
#include "answering/grading.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace sj {

class Database;

namespace outbox {

inline const QString kTable = QStringLiteral("classoutbox");

// One grading as it is sent.
struct Grading {
    QString bankId;
    QString paperKey; // the paper by its questions: a digest of their ids in order
    double score = 0;
    double total = 0;
    int rightCount = 0;
    int wrongCount = 0;
    QString duration;   // the clock text at grading (h:m:s)
    QDateTime gradedAt; // local time with its offset
    QList<GradedQuestion> answers;
};

struct Entry {
    qlonglong seq = 0;
    QString id;
    QByteArray payload; // one JSON object
};

// The paper key of a list of question ids.
QString paperKey(const QList<GradedQuestion>& answers);
// A grading run's outbox entry: its score record's clock text and time (main.stucj) and its answers.
// Throws SqlError.
Grading fromRun(Database& answers, const QString& bankId, const GradingResult& run,
                const QList<GradedQuestion>& graded);
QByteArray payload(const Grading& grading, const QString& id);

// Makes the table when missing. Throws SqlError.
void ensureTable(Database& db);
// Adds one grading for the class (inside the caller's transaction); returns its new id. Throws SqlError.
QString add(Database& db, const QString& classCode, const Grading& grading);
// The class's oldest entries, in the order they were added; none when the table is missing.
QList<Entry> pending(Database& db, const QString& classCode, int limit);
int count(Database& db, const QString& classCode);
// Drops the class's entries up to and including `seq` once the server has them.
void remove(Database& db, const QString& classCode, qlonglong upToSeq);

} // namespace outbox
} // namespace sj
