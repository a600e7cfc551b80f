// SPDX-License-Identifier: GPL-3.0-or-later
// Building a 2,000-question paper and the largest paper (20,000 rows) against reading the same rows and
// unpacking their contents.
//
// The bank holds 2,000 main questions of every kind (one in 50 compound, with two sub-questions each), with
// text question, answer and explanation contents; the large bank 19,230 of them (19,998 rows, kept in the
// build folder). Figures "paper_build" and "paper_build_20k", each "/ours" and "/baseline":
//   ours      buildPaper: rows, contents, page markup, the GBK page written, the answer-sheet rows prepared
//   baseline  the same row statements, and every content the build reads unpacked from the bank with the
//             data module as the build unpacks it (no page, no answer sheet)
// bench/run prints ours / baseline time (above 1: ours is slower).
#include "benchbank.h"
#include "paper/paperbuild.h"
#include "paper/paperpage.h"
#include "store/datamodule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using namespace sj;

constexpr int kQuestions = 2000;
constexpr int kLargeQuestions = benchbank::kLargePaperQuestions;

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<Tdm1> dm;
    QStringList ids;
    PaperRequest request;

    explicit Fixture(int count) {
        // The banks are built once into the build folder; the paper's own files go to the temporary one.
        const QString bankFolder = count == kQuestions ? benchbank::cached(QStringLiteral("paper-bank-2k"),
                                                                           benchbank::paperBankSource(count))
                                                       : benchbank::largePaperBank();
        const QString bank = bankFolder + QStringLiteral("/data/kydata.gdb");
        dm = std::make_unique<Tdm1>(dir.path() + QStringLiteral("/work"));
        dm->bankPath = bank;
        if (dm->openBank(1) != 1) throw std::runtime_error("cannot open the bench bank");
        ResultSet rs = dm->ADOConnection1.query(
            QStringLiteral("select id from tk where glid=0 and id=fsdi order by stps,username,id"));
        for (rs.first(); !rs.eof(); rs.next())
            ids << rs.asString(QStringLiteral("id"));
        request.questionIds = ids;
        request.title = QStringLiteral("基准试卷");
        request.workFolder = dir.path() + QStringLiteral("/work");
        request.styleSheetPath = bankFolder + QStringLiteral("/data/HTMLPZ/lzmain.css");
        request.answerDbPath = dir.path() + QStringLiteral("/tmp/kysoftdb/PAPERBENCH.db1");
        request.nodeKey = QStringLiteral("ch1");
    }
};

Fixture& fixture(int count) {
    if (count == kQuestions) {
        static Fixture f(kQuestions);
        return f;
    }
    static Fixture large(kLargeQuestions);
    return large;
}

// What the build reads of a content: its main file's bytes, unpacked the way the build unpacks it.
qsizetype unpack(Tdm1& dm, const QString& folder, const QString& id, const char* field) {
    const QString f = QString::fromLatin1(field);
    return dm
        .DBToBytes(QStringLiteral("select ") + f + QStringLiteral(" from tk where id=?"), f,
                   folder + QStringLiteral("/tmp.rtf"), {id.toLongLong()})
        .size();
}

void paperBuildOurs(benchmark::State& state, int count) {
    Fixture& f = fixture(count);
    for (auto _ : state) {
        const PaperBuild b = buildPaper(*f.dm, f.request);
        if (!b.ok) state.SkipWithError(b.message.toUtf8().constData());
        benchmark::DoNotOptimize(b.questions.size());
    }
    state.counters["slowdown"] = 1;
}

void paperBuildBaseline(benchmark::State& state, int count) {
    Fixture& f = fixture(count);
    Database& bank = f.dm->ADOConnection1;
    const QString folder = f.request.workFolder + QLatin1Char('/') + kPaperFolderName;
    QDir().mkpath(folder);
    const QString columns = QStringLiteral("id,glid,tx,txmark,gjz,xtnum,danum,fz,istx,istmtx2,isdatx,iszstx");
    for (auto _ : state) {
        qsizetype bytes = 0;
        // The same row statements as the build: main rows in batches, then the sub-questions.
        QList<qlonglong> compound;
        QStringList rows; // answerable main questions
        QStringList compoundRows;
        for (qsizetype from = 0; from < f.ids.size(); from += 400) {
            const qsizetype n = qMin<qsizetype>(400, f.ids.size() - from);
            QVariantList params;
            QString marks;
            for (qsizetype i = 0; i < n; ++i) {
                params << f.ids[from + i].toLongLong();
                marks += i ? QStringLiteral(",?") : QStringLiteral("?");
            }
            ResultSet rs = bank.query(QStringLiteral("select ") + columns +
                                          QStringLiteral(" from tk where id in (") + marks + u')',
                                      params);
            for (rs.first(); !rs.eof(); rs.next()) {
                if (rs.asInt(QStringLiteral("xtnum")) > 1) {
                    compound << rs.asInt(QStringLiteral("id"));
                    compoundRows << rs.asString(QStringLiteral("id"));
                } else {
                    rows << rs.asString(QStringLiteral("id"));
                }
            }
        }
        QStringList subs;
        QVariantList params;
        QString marks;
        for (const qlonglong id : std::as_const(compound)) {
            params << id;
            marks += marks.isEmpty() ? QStringLiteral("?") : QStringLiteral(",?");
        }
        if (!compound.isEmpty()) {
            ResultSet rs =
                bank.query(QStringLiteral("select ") + columns + QStringLiteral(" from tk where glid in (") +
                               marks + QStringLiteral(") order by glid,tx,stps,username,id"),
                           params);
            for (rs.first(); !rs.eof(); rs.next())
                subs << rs.asString(QStringLiteral("id"));
        }
        // Every content the build reads: text of all; answer (plain text) and explanation of answerable ones.
        for (const QString& id : std::as_const(compoundRows))
            bytes += unpack(*f.dm, folder, id, "tm");
        for (const QStringList* list : {&rows, &subs})
            for (const QString& id : *list) {
                bytes += unpack(*f.dm, folder, id, "tm");
                bytes += unpack(*f.dm, folder, id, "datx");
                bytes += unpack(*f.dm, folder, id, "zs");
            }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["slowdown"] = 1;
}

void BM_PaperBuildOurs(benchmark::State& state) {
    paperBuildOurs(state, kQuestions);
}
void BM_PaperBuildBaseline(benchmark::State& state) {
    paperBuildBaseline(state, kQuestions);
}
void BM_PaperBuild20kOurs(benchmark::State& state) {
    paperBuildOurs(state, kLargeQuestions);
}
void BM_PaperBuild20kBaseline(benchmark::State& state) {
    paperBuildBaseline(state, kLargeQuestions);
}

BENCHMARK(BM_PaperBuildOurs)->Name("paper_build/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaperBuildBaseline)->Name("paper_build/baseline")->Unit(benchmark::kMillisecond);
// One build, once: a 20,000-row build and its baseline take a minute each on a loaded machine.
BENCHMARK(BM_PaperBuild20kOurs)
    ->Name("paper_build_20k/ours")
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaperBuild20kBaseline)
    ->Name("paper_build_20k/baseline")
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    fixture(kQuestions); // the banks are built before any timing
    fixture(kLargeQuestions);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
