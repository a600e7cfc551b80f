// SPDX-License-Identifier: GPL-3.0-or-later
// Sending a class's queued gradings against copying the same rows in, on a private PostgreSQL server.
//
// 1,000 gradings of 10 answers each wait in a student's outbox (the keyed answer database, as the reader
// keeps it).
//   class_send/ours      a sender starts, signs in over TLS as the student, and sends the outbox in its
//                        batches (one server transaction each, row-level security checked), removing each
//                        batch locally once the server has it, until the outbox is empty
//   class_send/baseline  a script's way: the class's owner signs in over TLS and copies the same grading and
//                        answer rows in with COPY, in one transaction
// Both start from empty server tables; the outbox is filled outside the timing.
#include "classmode/classfile.h"
#include "classmode/classsender.h"
#include "classmode/classserver.h"
#include "classmode/outbox.h"
#include "pgserver.h"
#include "store/secrets.h"
#include "store/sqlengine.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

namespace {

using namespace sj;

// Each grading carries kAnswers answers, so one baseline iteration copies 1,000 grading rows and
// 10,000 answer rows. SetItemsProcessed counts only the gradings.
constexpr int kGradings = 1000;
constexpr int kAnswers = 10;
const QString kCode = QStringLiteral("bench");
const QString kStudentPassword = QStringLiteral("bench-student");
const QString kOwnerPassword = QStringLiteral("bench-owner");

// Built once by setup() and shared by both benchmarks. ok stays false when no shared server is
// available, and both benchmarks then skip. gradings[n] and ids[n] belong together: ids[n] is the
// id the baseline writes for gradings[n].
struct Setup {
    sjtest::PgServer* server = nullptr;
    QString database;
    ClassFile file;
    QTemporaryDir scratch;
    QString outboxPath;
    QList<outbox::Grading> gradings;
    QStringList ids;
    bool ok = false;
};

// A deterministic grading. Answer i is right when (i+n)%3 != 0, and each answer is worth 2 points,
// so total is always 20. For n=0, answers 0, 3, 6 and 9 are wrong, which gives 6 right, 4 wrong
// and a score of 12. Question ids run through 10000..10499 as (n*7+i)%500, and gradedAt moves one
// minute per n.
outbox::Grading grading(int n) {
    outbox::Grading g;
    g.bankId = QStringLiteral("BANK1");
    g.duration = QStringLiteral("0:12:30");
    g.gradedAt = QDateTime(QDate(2026, 12, 13), QTime(8, 0, 0)).addSecs(n * 60);
    for (int i = 0; i < kAnswers; ++i) {
        const bool right = (i + n) % 3 != 0;
        g.answers.append({QString::number(10000 + (n * 7 + i) % 500),
                          right ? QStringLiteral("A") : QStringLiteral("C"), right, 2});
        g.total += 2;
        if (right) {
            g.score += 2;
            ++g.rightCount;
        } else {
            ++g.wrongCount;
        }
    }
    // paperKey is taken from the finished answer list, so it must follow the loop.
    g.paperKey = outbox::paperKey(g.answers);
    return g;
}

Setup& setup() {
    // The static lambda runs only on the first call, so the database, the role setup and the
    // gradings are made once for the whole process.
    static Setup s = [] {
        Setup s;
        s.server = sjtest::PgServer::shared();
        if (!s.server) return s;
        s.database = s.server->createDatabase();
        PgConnection admin;
        admin.open({{QStringLiteral("dbname"), s.server->adminConninfo(s.database)}}, true);
        classserver::initClass(admin, kCode, QStringLiteral("bench-teacher"));
        classserver::addStudent(admin, kCode, QStringLiteral("学生"), QStringLiteral("1"), kStudentPassword);
        // Gives the postgres role the owner password, encrypted on the admin connection, so the
        // baseline can sign in with kOwnerPassword.
        admin.exec(QStringLiteral("select pg_temp.sj_role('postgres', true, $1, null)"),
                   {admin.encryptedPassword(QStringLiteral("postgres"), kOwnerPassword)});
        s.file = {QStringLiteral("localhost"), s.server->port(), s.database, kCode,
                  s.server->caPem().toLatin1()};
        // The outbox file lives in scratch, which lasts as long as the static Setup.
        s.outboxPath = s.scratch.filePath(QStringLiteral("answers.db1"));
        for (int n = 0; n < kGradings; ++n) {
            s.gradings.append(grading(n));
            // The ids are fixed once, so every baseline iteration writes the same ids. emptyServer
            // clears them between iterations.
            s.ids.append(QUuid::createUuid().toString(QUuid::WithoutBraces));
        }
        s.ok = true;
        return s;
    }();
    return s;
}

// Runs with timing paused, so each iteration of either benchmark starts from empty grading and
// answer tables. It opens a fresh admin connection on each call.
void emptyServer(Setup& s) {
    PgConnection admin;
    admin.open({{QStringLiteral("dbname"), s.server->adminConninfo(s.database)}}, true);
    admin.exec(QStringLiteral("truncate sj_answer, sj_grading"));
}

void classSendOurs(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError(sjtest::PgServer::skipReason().toUtf8().constData());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        emptyServer(s);
        {
            Database db;
            // The previous outbox is removed so create makes a fresh file. The block closes db
            // before the sender opens the same path.
            QFile::remove(s.outboxPath);
            if (!db.open(s.outboxPath, Secrets::get().answers, {.create = true})) {
                state.SkipWithError("cannot make the outbox");
                return;
            }
            // One local transaction covers all 1,000 adds, which keeps the untimed fill short.
            Transaction t(db);
            for (const outbox::Grading& g : s.gradings)
                outbox::add(db, kCode, g);
            t.commit();
        }
        state.ResumeTiming();
        SenderSettings settings;
        settings.server = classConnection(s.file, s.server->caFile(), studentRole(kCode, QStringLiteral("1")),
                                          kStudentPassword);
        settings.outboxPath = s.outboxPath;
        settings.outboxPassword = Secrets::get().answers;
        settings.classCode = kCode;
        // The sender does its work without blocking this thread, so the loop polls rounds() every
        // 200 µs. The timed span ends after the first finished round.
        ClassSender sender(settings);
        while (sender.rounds() == 0)
            QThread::usleep(200);
        // The first round must have drained the whole outbox. Otherwise the benchmark stops, with
        // the sender's last error as the reason.
        if (sender.pending() != 0 || sender.sent() != kGradings) {
            state.SkipWithError(sender.lastError().toUtf8().constData());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kGradings);
}

// Escapes text for the COPY text format. Backslashes are doubled first, so the backslashes added
// for tab and newline are not doubled again; a tab becomes the two characters backslash and t.
QByteArray copyText(const QString& text) {
    QString t = text;
    t.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'\t', QStringLiteral("\\t"))
        .replace(u'\n', QStringLiteral("\\n"));
    return t.toUtf8();
}

// One COPY FROM STDIN. The command must answer PGRES_COPY_IN, then every row goes in a single
// PQputCopyData call followed by PQputCopyEnd. The next result tells whether the server took the
// rows. Each failure throws ClassError with the connection's message.
void copyIn(PGconn* c, const char* sql, const QByteArray& rows) {
    PGresult* r = PQexec(c, sql);
    if (PQresultStatus(r) != PGRES_COPY_IN) throw ClassError(QString::fromUtf8(PQerrorMessage(c)));
    PQclear(r);
    if (PQputCopyData(c, rows.constData(), int(rows.size())) != 1 || PQputCopyEnd(c, nullptr) != 1)
        throw ClassError(QString::fromUtf8(PQerrorMessage(c)));
    r = PQgetResult(c);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    // Reads results until none are left, as libpq needs before the connection takes its next
    // command.
    while ((r = PQgetResult(c)))
        PQclear(r);
    if (!ok) throw ClassError(QString::fromUtf8(PQerrorMessage(c)));
}

void classSendBaseline(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError(sjtest::PgServer::skipReason().toUtf8().constData());
        return;
    }
    // The student column gets the same role the ours path signs in as, so both paths write
    // matching rows.
    const QString student = studentRole(kCode, QStringLiteral("1"));
    for (auto _ : state) {
        state.PauseTiming();
        emptyServer(s);
        state.ResumeTiming();
        // Building the COPY text is inside the timed span, like the ours path's own work.
        QByteArray gradings, answers;
        for (int n = 0; n < kGradings; ++n) {
            const outbox::Grading& g = s.gradings[n];
            // The field order must match the column list of the sj_grading COPY below. Values go
            // through copyText except numbers, the role and the ISO date.
            gradings += copyText(s.ids[n]) + '\t' + student.toUtf8() + '\t' + copyText(g.bankId) + '\t' +
                        copyText(g.paperKey) + '\t' + QByteArray::number(int(g.answers.size())) + '\t' +
                        QByteArray::number(g.score) + '\t' + QByteArray::number(g.total) + '\t' +
                        QByteArray::number(g.rightCount) + '\t' + QByteArray::number(g.wrongCount) + '\t' +
                        copyText(g.duration) + '\t' + g.gradedAt.toString(Qt::ISODate).toUtf8() + '\n';
            for (int i = 0; i < g.answers.size(); ++i) {
                const GradedQuestion& a = g.answers[i];
                // position is 1-based, and is_right is written as t or f, the COPY text forms of a
                // boolean.
                answers += copyText(s.ids[n]) + '\t' + student.toUtf8() + '\t' + QByteArray::number(i + 1) +
                           '\t' + copyText(a.id) + '\t' + copyText(a.answer) + '\t' + (a.right ? "t" : "f") +
                           '\t' + QByteArray::number(a.points) + '\n';
            }
        }
        PgConnection owner;
        owner.open(classConnection(s.file, s.server->caFile(), QStringLiteral("postgres"), kOwnerPassword));
        // begin and commit around both COPYs make the gradings and answers land in one server
        // transaction.
        owner.exec(QStringLiteral("begin"));
        copyIn(owner.handle(),
               "copy sj_grading(id, student, bank, paper, questions, score, total, right_count, wrong_count, "
               "duration, graded_at) from stdin",
               gradings);
        copyIn(owner.handle(),
               "copy sj_answer(grading, student, position, question, answer, is_right, points) from stdin",
               answers);
        owner.exec(QStringLiteral("commit"));
    }
    state.SetItemsProcessed(state.iterations() * kGradings);
}

// Real time is measured because the sender's work and the server's work do not run on the
// benchmark thread's CPU clock.
BENCHMARK(classSendOurs)->Name("class_send/ours")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(classSendBaseline)
    ->Name("class_send/baseline")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    // The application object exists before setup() first runs inside a benchmark.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
