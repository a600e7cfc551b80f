// SPDX-License-Identifier: GPL-3.0-or-later
#include "classmode/teacherreports.h"

#include "classmode/pgconnection.h"

#include <QThread>
#include <memory>

namespace sj {

namespace {

// Runs `work` on a new thread, then `then` on `context`'s thread. A context destroyed first waits for the
// work (bounded by the connection's timeouts) and drops `then`.
void runThen(QObject* context, std::function<void()> work, std::function<void()> then) {
    // The QThread object belongs to the calling thread; only work runs on the new thread.
    QThread* t = QThread::create(std::move(work));
    // With context as receiver the lambda is queued to context's thread and is never called once
    // context is gone, which is how `then` is dropped.
    QObject::connect(t, &QThread::finished, context, [t, then] {
        t->deleteLater();
        then();
    });
    // With t as receiver, this connection disappears when t is deleted after finishing; if context
    // dies first, it waits for the work to end before freeing the thread, so the QThread is never
    // destroyed while it runs.
    QObject::connect(context, &QObject::destroyed, t, [t] {
        t->wait();
        t->deleteLater();
    });
    t->start();
}

} // namespace

void loadTeacherReports(const QMap<QString, QString>& teacher, QObject* context,
                        std::function<QHash<QString, QuestionInfo>(const QStringList& ids)> questions,
                        std::function<void(const TeacherReports&)> done) {
    struct State {
        QStringList ids;
        QHash<QString, QuestionInfo> bank;
        TeacherReports out;
    };
    // Shared by both steps across threads; what a worker writes is read on context's thread only
    // after that worker's finished signal.
    auto state = std::make_shared<State>();
    runThen(
        context,
        [state, teacher] {
            try {
                PgConnection c;
                // Each step opens its own connection, closed when c leaves the try block.
                c.open(teacher);
                state->ids = report::answeredQuestions(c);
            } catch (const std::exception& e) {
                state->out.error = QString::fromUtf8(e.what());
            }
        },
        [state, teacher, context, questions, done] {
            // The first read failed: done gets the error with every table empty.
            if (!state->out.error.isEmpty()) {
                done(state->out);
                return;
            }
            try {
                if (questions) state->bank = questions(state->ids);
            } catch (const std::exception& e) {
                // The tables still come, without the bank's names and texts.
                state->out.error = QString::fromUtf8(e.what());
            }
            // The second read starts only after questions has filled the bank on context's thread,
            // so the chapter and question tables can be named; an error in this read replaces one
            // left by questions.
            runThen(
                context,
                [state, teacher] {
                    try {
                        PgConnection c;
                        c.open(teacher);
                        state->out.scores = report::scores(c);
                        state->out.students = report::byStudent(c);
                        state->out.chapters = report::byChapter(c, state->bank);
                        state->out.questions = report::byQuestion(c, state->bank);
                    } catch (const std::exception& e) {
                        state->out.error = QString::fromUtf8(e.what());
                    }
                },
                [state, done] { done(state->out); });
        });
}

} // namespace sj
