// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and memory of the reader against a Qt WebEngine window that shows the same first page.
//
// Every figure runs both sides as child processes under the same platform and ends at the same moment: the
// first page has finished loading in the shown window (the reader's content or paper view with
// --exit-when-shown; the baseline's only view). The baseline loads, from a file, the page the reader shows
// first (the practice paper of the chapter selected at start, built here the way the reader builds it, with
// the bank's style sheet and pictures), so both sides do the same work in the toolkit and the web engine;
// what the reader does on top (the bank, its tree, the paper build, the window's other parts) is what the
// ratio measures. Figures, each "/ours" and "/baseline":
//   startup_time   the large bank (10,000 chapters, 50,000 questions, kept in the build folder), warm caches
//   startup_sample the sample bank of the build folder
//   cold_start     the large bank with empty caches: a new home folder for every start, on both sides
//   memory_20k     peak resident memory (each process's own peak, summed over the child and its
//                  descendants) with the 20,000-row paper shown: the reader on a bank whose default condition
//                  takes all of it, against the window showing the same paper page (a page of plain
//                  paragraphs of that size, 20 million characters of text, does not load: the renderer runs
//                  out of its heap)
// The platform is SJ_BENCH_PLATFORM (default "offscreen"). Offscreen, the children see no display, so the
// web engine runs without OpenGL on every machine (with a display the offscreen platform would take GLX
// where the machine has it, and the figures would differ between machines). Each figure's label names the
// platform; bench/run prints it with the ratio and both times (ours / baseline, above 1 is slower or larger).
#include "assembly/assembler.h"
#include "benchbank.h"
#include "browse/chaptertree.h"
#include "paper/paperbuild.h"
#include "paper/paperpage.h"
#include "store/datamodule.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <unistd.h>

namespace {

QString programDir() {
    return QCoreApplication::applicationDirPath();
}
QString reader() {
    return programDir() + QStringLiteral("/../shijuan");
}
QString baselineProgram() {
    return programDir() + QStringLiteral("/../startup_baseline");
}

// The peak resident bytes (VmHWM) of a process and of each of its descendants, by process id; `peaks` keeps
// the highest value seen of every process, so that a process that has ended still counts with its peak.
void collectPeaks(qint64 root, QHash<qint64, qint64>& peaks) {
    QHash<qint64, qint64> parentOf;
    QHash<qint64, qint64> hwm;
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        bool ok = false;
        const qint64 pid = it.fileName().toLongLong(&ok);
        if (!ok) continue;
        QFile status(it.filePath() + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly)) continue;
        qint64 ppid = -1, peak = -1;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("PPid:")) ppid = line.mid(5).trimmed().toLongLong();
            if (line.startsWith("VmHWM:"))
                peak = line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
        if (ppid < 0) continue;
        parentOf.insert(pid, ppid);
        if (peak > 0) hwm.insert(pid, peak);
    }
    for (auto i = hwm.cbegin(); i != hwm.cend(); ++i) {
        for (qint64 p = i.key(); p > 1; p = parentOf.value(p, 0))
            if (p == root) {
                qint64& kept = peaks[i.key()];
                kept = qMax(kept, i.value());
                break;
            }
    }
}

struct Run {
    QString program;
    QStringList args;
    bool freshHome = false; // a new, empty home folder (cold caches)
    bool sampleMemory = false;
};

// Times each start from the process's start to its "shown" line (and samples its memory meanwhile); the
// process's end is waited for outside the timing.
QString platform() {
    const QString chosen = qEnvironmentVariable("SJ_BENCH_PLATFORM");
    return chosen.isEmpty() ? QStringLiteral("offscreen") : chosen;
}

// The children's environment: the platform for both sides, offscreen without a display (no OpenGL).
QProcessEnvironment childEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform());
    if (platform() == QStringLiteral("offscreen")) {
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }
    return env;
}

QString platformLabel() {
    if (platform() == QStringLiteral("offscreen")) return QStringLiteral("offscreen, no OpenGL");
    const QString display = qEnvironmentVariable("DISPLAY");
    return display.isEmpty() ? platform() : platform() + QStringLiteral(" on ") + display;
}

void runChild(benchmark::State& state, const Run& run) {
    const QProcessEnvironment base = childEnvironment();
    qint64 peak = 0;
    for (auto _ : state) {
        QHash<qint64, qint64> peaks;
        QTemporaryDir home;
        QProcessEnvironment env = base;
        if (run.freshHome) {
            env.insert(QStringLiteral("HOME"), home.path());
            for (const char* xdg : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
                env.remove(QString::fromLatin1(xdg));
        }
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        p.start(run.program, run.args);
        bool shown = false;
        // Every process's own peak is kept by the system: a look every 100 ms finds the processes.
        const int waitMs = run.sampleMemory ? 100 : 120000;
        while (!shown && p.state() != QProcess::NotRunning && timer.elapsed() < 900000) {
            if (run.sampleMemory) collectPeaks(p.processId(), peaks);
            if (!p.waitForReadyRead(waitMs) && !run.sampleMemory) break;
            while (p.canReadLine())
                if (p.readLine().startsWith("shown")) shown = true;
        }
        const double seconds = double(timer.nsecsElapsed()) * 1e-9;
        if (run.sampleMemory && shown) {
            collectPeaks(p.processId(), peaks);
            qint64 total = 0;
            for (const qint64 v : std::as_const(peaks))
                total += v;
            peak = qMax(peak, total);
        }
        if (!p.waitForFinished(120000)) p.kill();
        p.waitForFinished(10000);
        if (!shown || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            state.SkipWithError(
                qPrintable(QStringLiteral("%1 failed (exit %2)").arg(run.program).arg(p.exitCode())));
            return;
        }
        state.SetIterationTime(seconds);
    }
    if (run.sampleMemory) state.counters["peak_mib"] = double(peak) / (1024.0 * 1024.0);
    state.SetLabel(qPrintable(platformLabel()));
}

// The page of the large paper, built here the way the reader builds it (the same page the reader shows).
QString pageOfTheLargePaper() {
    static QTemporaryDir dir;
    static QString path;
    if (!path.isEmpty()) return path;
    const QString bank = benchbank::largePaperBank();
    sj::Tdm1 dm(dir.filePath(QStringLiteral("work")));
    dm.bankPath = bank + QStringLiteral("/data/kydata.gdb");
    if (dm.openBank(1) != sj::Tdm1::Connection::Connected) qFatal("cannot open the large paper bank");
    sj::PaperRequest req;
    const sj::ResultSet rs = dm.bank().query(
        QStringLiteral("select id from tk where glid=0 and id=fsdi order by stps,username,id"));
    for (int i = 0; i < rs.rowCount(); ++i)
        req.questionIds << rs.valueAt(i, 0).toString();
    req.title = QStringLiteral("大卷");
    req.workFolder = dir.filePath(QStringLiteral("work"));
    req.styleSheetPath = bank + QStringLiteral("/data/HTMLPZ/lzmain.css");
    req.answerDbPath = dir.filePath(QStringLiteral("kysoftdb/PAPERBENCH.db1"));
    QDir().mkpath(dir.filePath(QStringLiteral("kysoftdb")));
    const sj::PaperBuild b = sj::buildPaper(dm, req);
    if (!b.ok) qFatal("cannot build the large paper: %s", qPrintable(b.detail));
    path = b.pagePath;
    return path;
}

QString sampleBank() {
    return programDir() + QStringLiteral("/../sample");
}

// The page the reader shows first on `bank`: the practice paper of the chapter its tree selects at start
// (its first question, at most 2,000, in the paper's order), in the bank's look, with its pictures and the
// bank's style sheet. Built once per bank, before any timing.
QString firstPageOf(const QString& bank) {
    static QTemporaryDir dir;
    static QHash<QString, QString> pages;
    if (pages.contains(bank)) return pages.value(bank);
    const QString work = dir.filePath(QString::number(pages.size()));
    QDir().mkpath(work + QStringLiteral("/kysoftdb"));
    sj::Tdm1 dm(work);
    dm.bankPath = bank + QStringLiteral("/data/kydata.gdb");
    if (dm.openBank(1) != sj::Tdm1::Connection::Connected)
        qFatal("cannot open the bank %s", qPrintable(bank));
    sj::ChapterTree tree;
    if (!tree.loadstart(dm, work, false).ok) qFatal("cannot read the tree of %s", qPrintable(bank));
    const sj::ChapterSelection selected = sj::selectionOf(tree);
    const sj::StartupBlock& block = tree.block();
    sj::PaperRequest req;
    const sj::ResultSet rs = dm.bank().query(
        QStringLiteral("select id from tk where glid=0 and jddata=? and id=fsdi order by stps,username,id "
                       "limit 2000"),
        {selected.nodeKey});
    for (int i = 0; i < rs.rowCount(); ++i)
        req.questionIds << rs.valueAt(i, 0).toString();
    req.title = selected.nodeText;
    req.workFolder = work;
    req.styleSheetPath = bank + QStringLiteral("/data/HTMLPZ/lzmain.css");
    req.answerDbPath = work + QStringLiteral("/kysoftdb/first.db1");
    req.look = sj::ContentLook{block.backgroundColor, block.fontName, block.fontSize, block.fontColor,
                               block.fontStyle};
    const sj::PaperBuild b = sj::buildPaper(dm, req);
    if (!b.ok) qFatal("cannot build the first page of %s: %s", qPrintable(bank), qPrintable(b.detail));
    pages.insert(bank, b.pagePath);
    return b.pagePath;
}

void startupOurs(benchmark::State& state) {
    runChild(state, {reader(), {benchbank::largeBank(), QStringLiteral("--exit-when-shown")}});
}
void startupBaseline(benchmark::State& state) {
    runChild(state, {baselineProgram(), {firstPageOf(benchbank::largeBank())}});
}
void sampleBaseline(benchmark::State& state) {
    runChild(state, {baselineProgram(), {firstPageOf(sampleBank())}});
}
void sampleOurs(benchmark::State& state) {
    runChild(state, {reader(), {sampleBank(), QStringLiteral("--exit-when-shown")}});
}
void coldOurs(benchmark::State& state) {
    runChild(state, {reader(), {benchbank::largeBank(), QStringLiteral("--exit-when-shown")}, true});
}
void coldBaseline(benchmark::State& state) {
    runChild(state, {baselineProgram(), {firstPageOf(benchbank::largeBank())}, true});
}
void memoryOurs(benchmark::State& state) {
    runChild(state,
             {reader(), {benchbank::largePaperBank(), QStringLiteral("--exit-when-shown")}, true, true});
}
void memoryBaseline(benchmark::State& state) {
    runChild(state, {baselineProgram(), {pageOfTheLargePaper()}, true, true});
}

} // namespace

#define SJ_CHILD_FIGURE(fn, name)                                                                            \
    BENCHMARK(fn)->Name(name)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
SJ_CHILD_FIGURE(startupOurs, "startup_time/ours");
SJ_CHILD_FIGURE(startupBaseline, "startup_time/baseline");
SJ_CHILD_FIGURE(sampleOurs, "startup_sample/ours");
SJ_CHILD_FIGURE(sampleBaseline, "startup_sample/baseline");
SJ_CHILD_FIGURE(coldOurs, "cold_start/ours");
SJ_CHILD_FIGURE(coldBaseline, "cold_start/baseline");
// The reader builds the 20,000-row paper on the way: once is enough for a peak.
SJ_CHILD_FIGURE(memoryOurs, "memory_20k/ours")->Repetitions(1);
SJ_CHILD_FIGURE(memoryBaseline, "memory_20k/baseline")->Repetitions(1);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The banks and the baseline's pages are made before any timing.
    firstPageOf(benchbank::largeBank());
    firstPageOf(sampleBank());
    pageOfTheLargePaper();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
