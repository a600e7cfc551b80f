// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Local outboxes (plain database files in a scratch folder) and their senders against the fixture's class.
#include "classfixture.h"
#include "classmode/classsender.h"
#include "classmode/outbox.h"
#include "store/sqlengine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>
#include <functional>

namespace sjtest {

// A grading of `answers` questions, each question id a number.
inline sj::outbox::Grading sampleGrading(int answers, int salt = 0) {
    sj::outbox::Grading g;
    g.bankId = QStringLiteral("BANK1");
    g.duration = QStringLiteral("0:2:0");
    g.gradedAt = QDateTime::currentDateTime();
    for (int i = 0; i < answers; ++i) {
        const bool right = (i + salt) % 3 != 0;
        g.answers.append(
            {QString::number(1000 + i), right ? QStringLiteral("A") : QStringLiteral("B"), right, 1});
        g.total += 1;
        g.score += right ? 1 : 0;
        (right ? g.rightCount : g.wrongCount)++;
    }
    g.paperKey = sj::outbox::paperKey(g.answers);
    return g;
}

// Runs the event loop of the test's thread until `done` or the deadline; true when done.
inline bool waitUntil(const std::function<bool()>& done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

class SendingFixture : public ClassFixture {
protected:
    struct Student {
        QString outboxPath;
        sj::Database db;
        QStringList ids; // every grading added, in order
    };

    void openOutbox(Student& s, const QString& name) {
        s.outboxPath = scratch.filePath(name);
        ASSERT_TRUE(s.db.open(s.outboxPath, {}, {.create = true})) << s.db.lastError().toStdString();
        s.db.exec(QStringLiteral("pragma synchronous=off"));
    }
    void addGradings(Student& s, int count, int answers = 10) {
        for (int i = 0; i < count; ++i) {
            sj::Transaction t(s.db);
            s.ids << sj::outbox::add(s.db, code, sampleGrading(answers, i));
            t.commit();
        }
    }
    sj::SenderSettings settings(const Student& s, const QMap<QString, QString>& account,
                                int batch = 250) const {
        sj::SenderSettings out;
        out.server = account;
        out.outboxPath = s.outboxPath;
        out.classCode = code;
        out.batchSize = batch;
        out.retryMs = 250;
        return out;
    }
    // Ids the teacher reads on the server, oldest first.
    QStringList serverIds() {
        sj::PgConnection t;
        t.open(teacher());
        QStringList ids;
        for (const QStringList& row :
             t.exec(QStringLiteral("select id from sj_grading order by received_at")).rows)
            ids << row[0];
        return ids;
    }

    QTemporaryDir scratch;
};

} // namespace sjtest
