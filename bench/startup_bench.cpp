// Start-up time of the reader on a large bank against an empty Qt WebEngine window.
//
// The bank has 10,000 chapters (100 subjects of 99 chapters) and 50,000 questions; its source is generated
// here and built once with the authoring library (kept next to this program as startup-bank/, reused while
// its source is unchanged). Figures:
//   startup_time/ours      `shijuan BANK --exit-when-shown`: process start until the main window is shown
//                          with the chapter tree filled (the reader then prints "shown" and ends)
//   startup_time/baseline  `startup_baseline`: process start until an empty QWebEngineView window is shown
// Both run as child processes; bench/run reports ours / baseline (above 1 is slower).
#include "bank/bankbuilder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr int kSubjects = 100;
constexpr int kChaptersPerSubject = 99; // 100 + 100 * 99 = 10,000 chapters
constexpr int kQuestions = 50000;

QString bankSource() {
    QString y;
    y.reserve(12 * 1024 * 1024);
    y += QStringLiteral("bank:\n  id: SJBENCH01\n  tree_width: 240\ntree:\n");
    for (int s = 0; s < kSubjects; ++s) {
        y += QStringLiteral("  - text: 科目%1\n    key: s%1\n    children:\n").arg(s);
        for (int c = 0; c < kChaptersPerSubject; ++c)
            y += QStringLiteral("      - {text: 第%1章 练习, key: s%2c%1}\n").arg(c).arg(s);
    }
    y += QStringLiteral("questions:\n");
    const int leaves = kSubjects * kChaptersPerSubject;
    for (int q = 0; q < kQuestions; ++q) {
        const int leaf = q % leaves;
        y += QStringLiteral(
                 "  - {chapter: s%1c%2, kind: 判断, number: \"%3\", question: 第%3题 下列说法是否正确, "
                 "answer: 对}\n")
                 .arg(leaf / kChaptersPerSubject)
                 .arg(leaf % kChaptersPerSubject)
                 .arg(q + 1, 6, 10, QLatin1Char('0'));
    }
    return y;
}

QString programDir() {
    return QCoreApplication::applicationDirPath();
}

// The bank folder, built when missing or when its source changed.
QString benchBank() {
    static QString folder;
    if (!folder.isEmpty()) return folder;
    folder = programDir() + QStringLiteral("/startup-bank");
    const QString source = bankSource();
    const QByteArray hash = QCryptographicHash::hash(source.toUtf8(), QCryptographicHash::Sha1).toHex();
    const QString bank = folder + QStringLiteral("/data/kydata.gdb");
    const QString stamp = folder + QStringLiteral("/source.sha1");
    QFile s(stamp);
    if (QFile::exists(bank) && s.open(QIODevice::ReadOnly) && s.readAll() == hash) return folder;
    s.close();
    std::fprintf(stderr, "building the bench bank (10,000 chapters, 50,000 questions)...\n");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder + QStringLiteral("/data"));
    sj::authoring::buildBankFromText(source, folder, bank);
    if (s.open(QIODevice::WriteOnly)) s.write(hash);
    return folder;
}

// Times each start from the process's start to its "shown" line; the process's end is waited for outside
// the timing.
void runChild(benchmark::State& state, const QString& program, const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("DISPLAY")) && !env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (auto _ : state) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        p.start(program, args);
        bool shown = false;
        while (!shown && p.waitForReadyRead(120000)) {
            while (p.canReadLine())
                if (p.readLine().startsWith("shown")) shown = true;
        }
        const double seconds = double(timer.nsecsElapsed()) * 1e-9;
        p.waitForFinished(120000);
        if (!shown || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            state.SkipWithError(
                qPrintable(QStringLiteral("%1 failed (exit %2)").arg(program).arg(p.exitCode())));
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void ours(benchmark::State& state) {
    runChild(state, programDir() + QStringLiteral("/../shijuan"),
             {benchBank(), QStringLiteral("--exit-when-shown")});
}

void baseline(benchmark::State& state) {
    runChild(state, programDir() + QStringLiteral("/../startup_baseline"), {});
}

} // namespace

BENCHMARK(ours)->Name("startup_time/ours")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(baseline)
    ->Name("startup_time/baseline")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchBank(); // built before any timing
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
