// SPDX-License-Identifier: GPL-3.0-or-later
#include "classmode/outbox.h"

#include "store/schema.h"
#include "store/sqlengine.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace sj::outbox {

namespace {

// Looks the outbox table up by name in the main schema's catalogue; any row means it exists, so
// the readers below can answer empty instead of failing on a database that never stored a grading.
bool hasTable(Database& db) {
    return !db.query(QStringLiteral("select 1 from main.sqlite_master where type='table' and name=?"),
                     {kTable})
                .isEmpty();
}

} // namespace

// Each question id goes into SHA-256 followed by a newline, so the same ids in the same order
// always give the same key and another order gives another; the separator keeps the ids "ab","c"
// apart from "a","bc". The key is the first 16 hex digits, that is the digest's first 8 bytes.
QString paperKey(const QList<GradedQuestion>& answers) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const GradedQuestion& q : answers) {
        h.addData(q.id.toUtf8());
        h.addData(QByteArrayView("\n"));
    }
    return QString::fromLatin1(h.result().toHex().left(16));
}

Grading fromRun(Database& answers, const QString& bankId, const GradingResult& run,
                const QList<GradedQuestion>& graded) {
    Grading g;
    g.bankId = bankId;
    g.paperKey = paperKey(graded);
    g.score = run.score;
    g.total = run.total;
    g.rightCount = run.rightCount;
    g.wrongCount = run.wrongCount;
    g.answers = graded;
    // Reads the clock text and save time of the run's score record; with no such row both stay
    // empty.
    const ResultSet r =
        answers.query(QStringLiteral("select dttime, savetime from main.stucj where id=?"), {run.recordId});
    if (!r.isEmpty()) {
        g.duration = r.valueAt(0, 0).toString();
        // Text not in exactly this form gives an invalid QDateTime, which the next line replaces.
        g.gradedAt = QDateTime::fromString(r.valueAt(0, 1).toString(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    // Falls back to now, so every grading carries a valid time into payload().
    if (!g.gradedAt.isValid()) g.gradedAt = QDateTime::currentDateTime();
    return g;
}

QByteArray payload(const Grading& g, const QString& id) {
    QJsonArray answers;
    for (const GradedQuestion& q : g.answers)
        answers.append(QJsonObject{{QStringLiteral("q"), q.id},
                                   {QStringLiteral("a"), q.answer},
                                   {QStringLiteral("r"), q.right},
                                   {QStringLiteral("p"), q.points}});
    // The time is made one with a fixed offset so that its ISO text ends with that offset (such as
    // +08:00) and not without one; the id written here is the same one the row is stored under.
    const QJsonObject o{
        {QStringLiteral("id"), id},
        {QStringLiteral("bank"), g.bankId},
        {QStringLiteral("paper"), g.paperKey},
        {QStringLiteral("score"), g.score},
        {QStringLiteral("total"), g.total},
        {QStringLiteral("right"), g.rightCount},
        {QStringLiteral("wrong"), g.wrongCount},
        {QStringLiteral("duration"), g.duration},
        {QStringLiteral("at"), g.gradedAt.toOffsetFromUtc(g.gradedAt.offsetFromUtc()).toString(Qt::ISODate)},
        {QStringLiteral("answers"), answers}};
    // One line of JSON without spaces, the form stored in the payload column.
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void ensureTable(Database& db) {
    // Checked first so the table's DDL never runs against an existing table.
    if (hasTable(db)) return;
    db.exec(schema::classOutboxTable().ddl);
}

QString add(Database& db, const QString& classCode, const Grading& grading) {
    ensureTable(db);
    // The id is made before the insert so that it lands both in the row and inside its payload,
    // which lets the server recognise a repeated send.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    db.exec(QStringLiteral("insert into main.classoutbox(id, classcode, payload) values(?,?,?)"),
            {id, classCode, QString::fromUtf8(payload(grading, id))});
    return id;
}

QList<Entry> pending(Database& db, const QString& classCode, int limit) {
    QList<Entry> out;
    if (!hasTable(db)) return out;
    // Oldest first by seq, at most `limit` rows per batch; a missing table has already given an
    // empty list without being created.
    const ResultSet r =
        db.query(QStringLiteral(
                     "select seq, id, payload from main.classoutbox where classcode=? order by seq limit ?"),
                 {classCode, limit});
    out.reserve(r.rowCount());
    // The payload is stored as text and turned back into UTF-8 bytes, the bytes payload()
    // produced.
    for (int i = 0; i < r.rowCount(); ++i)
        out.append(
            {r.valueAt(i, 0).toLongLong(), r.valueAt(i, 1).toString(), r.valueAt(i, 2).toString().toUtf8()});
    return out;
}

int count(Database& db, const QString& classCode) {
    if (!hasTable(db)) return 0;
    // count(*) always yields one row once the table exists, so valueAt(0, 0) is there to read.
    return int(
        db.query(QStringLiteral("select count(*) from main.classoutbox where classcode=?"), {classCode})
            .valueAt(0, 0)
            .toLongLong());
}

void remove(Database& db, const QString& classCode, qlonglong upToSeq) {
    // Deletes by seq range: given the last seq of a batch from pending(), it drops that batch and
    // anything older for the class, while rows added after it stay.
    db.exec(QStringLiteral("delete from main.classoutbox where classcode=? and seq<=?"),
            {classCode, upToSeq});
}

} // namespace sj::outbox
