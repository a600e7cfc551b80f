// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the real paper build and grading on a real bank, over and over, so that a script can kill it at
// any moment; and checks what a killed run left behind.
//
//   crash_driver run BANK DATA      builds a paper of the bank's first questions and grades it, forever;
//                                   prints "BUILD", "GRADE" and, once the score message was shown,
//                                   "SHOWN <score record id>" (each line flushed)
//   crash_driver check BANK DATA SHOWN_LOG
//                                   opens both databases, runs their integrity checks and prints
//                                   "integrity=ok|FAILED lost=L orphans=O gradings=G": L shown gradings
//                                   without their score record, O statistics counts without a score
//                                   record (or score records without their statistics)
#include "answering/answerclock.h"
#include "answering/answerreading.h"
#include "answering/grading.h"
#include "answeringfakes.h"
#include "paper/paperbuild.h"
#include "recordingprompter.h"
#include "store/answerdbs.h"
#include "store/datamodule.h"
#include "store/schema.h"
#include "store/secrets.h"
#include "store/sqlengine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <cstdio>

using namespace sj;

namespace {

constexpr int kPaperSize = 12;

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

struct Setup {
    QString bankId, answerPath, statsPath, answerPassword, statsPassword;
    QStringList ids; // the paper: the bank's first main questions
};

bool prepare(Tdm1& dm, const QString& bank, const QString& data, Setup& s) {
    dm.bankPath = bank;
    if (dm.openBank(1) != 1) {
        std::fprintf(stderr, "cannot open the bank %s\n", qPrintable(bank));
        return false;
    }
    ResultSet rs = dm.ADOConnection1.query(
        "select id from tk where glid=0 and id=fsdi order by stps,username,id limit ?", {kPaperSize});
    for (rs.first(); !rs.eof(); rs.next())
        s.ids << rs.asString("id");
    s.bankId = QStringLiteral("CRASH");
    QDir().mkpath(userdb::answerFolder(data));
    s.answerPath = userdb::answerPath(data, s.bankId);
    s.statsPath = userdb::statsPath(data, s.bankId);
    s.answerPassword = Secrets::get().answers;
    s.statsPassword = Secrets::get().statsPassword(s.bankId);
    return !s.ids.isEmpty();
}

int run(const QString& bank, const QString& data) {
    Tdm1 dm(data + "/work");
    Setup s;
    if (!prepare(dm, bank, data, s)) return 1;
    sjtest::FakeView view;
    sjtest::RecordingPrompter prompter(true);
    for (;;) {
        say("BUILD");
        PaperRequest request;
        request.questionIds = s.ids;
        request.title = QStringLiteral("测验");
        request.workFolder = data + "/work";
        request.styleSheetPath = data + "/lzmain.css";
        request.answerDbPath = s.answerPath;
        request.nodeKey = QStringLiteral("c1");
        PaperBuild build = buildPaper(dm, request, &prompter);
        if (!build.ok) {
            std::fprintf(stderr, "paper build failed: %s %s\n", qPrintable(build.message),
                         qPrintable(build.detail));
            return 1;
        }
        say("GRADE");
        // Every input of the page exists; choices and texts picked at random.
        view.inputs.clear();
        for (const QString& id : inputIds(build.questions))
            view.inputs.insert(id, InputState{true, QRandomGenerator::global()->bounded(2) == 1,
                                              QString::number(QRandomGenerator::global()->bounded(3))});
        AnswerClock clock;
        clock.startAttempt();
        PaperGrading grading(dm, view, prompter, build.questions);
        grading.answerDbPath = s.answerPath;
        grading.answerDbPassword = s.answerPassword;
        grading.statsDbPath = s.statsPath;
        grading.statsDbPassword = s.statsPassword;
        grading.paperTitle = QStringLiteral("测验");
        grading.answerClock = &clock;
        const GradingResult r = grading.BitBtn1Click();
        if (!r.graded || r.failed || r.recordId < 0) {
            std::fprintf(stderr, "grading failed: %s\n", qPrintable(r.message));
            return 1;
        }
        say(QByteArray("SHOWN " + QByteArray::number(r.recordId)).constData());
        QFile::remove(build.pagePath);
    }
}

int check(const QString& bank, const QString& data, const QString& shownLog) {
    Tdm1 dm(data + "/work");
    Setup s;
    if (!prepare(dm, bank, data, s)) return 1;
    bool intact = true;
    auto open = [&](Database& db, const QString& path, const QString& password,
                    const QList<schema::TableDef>& tables) {
        if (!QFile::exists(path)) return false;
        if (!db.open(path, password)) {
            intact = false;
            std::fprintf(stderr, "%s does not open: %s\n", qPrintable(path), qPrintable(db.lastError()));
            return false;
        }
        const QString result = db.query("PRAGMA integrity_check").valueAt(0, 0).toString();
        if (result != QLatin1String("ok")) {
            intact = false;
            std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(result));
            return false;
        }
        // As the reader finds it at its next open: a kill while the file was being made leaves it
        // without tables, which that open makes.
        schema::addMissingTables(db, tables);
        return true;
    };
    Database answers, stats;
    const bool haveAnswers = open(answers, s.answerPath, s.answerPassword, schema::answerTables());
    const bool haveStats = open(stats, s.statsPath, s.statsPassword, schema::statsTables());

    QSet<qlonglong> records;
    if (haveAnswers) {
        const ResultSet rs = answers.query("select id from stucj");
        for (int i = 0; i < rs.rowCount(); ++i)
            records.insert(rs.valueAt(i, 0).toLongLong());
    }
    int lost = 0;
    QFile log(shownLog);
    if (log.open(QIODevice::ReadOnly))
        for (const QByteArray& line : log.readAll().split('\n'))
            if (line.startsWith("SHOWN ") && !records.contains(line.mid(6).trimmed().toLongLong())) ++lost;
    // Every paper holds the same questions and every grading counts each choice question once: each count
    // is the number of gradings the statistics hold.
    qlonglong orphans = 0;
    if (haveStats) {
        const ResultSet rs = stats.query("select coalesce(min(dtnum),0),coalesce(max(dtnum),0) from tjsj");
        orphans = qMax(qAbs(rs.valueAt(0, 0).toLongLong() - records.size()),
                       qAbs(rs.valueAt(0, 1).toLongLong() - records.size()));
    }
    std::printf("integrity=%s lost=%d orphans=%lld gradings=%lld\n", intact ? "ok" : "FAILED", lost, orphans,
                qlonglong(records.size()));
    return intact && lost == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == "run") return run(args[2], args[3]);
    if (args.size() == 5 && args[1] == "check") return check(args[2], args[3], args[4]);
    std::fprintf(stderr, "usage: crash_driver run BANK DATA | check BANK DATA SHOWN_LOG\n");
    return 2;
}
