// SPDX-License-Identifier: GPL-3.0-or-later
// A draw by the range "答对试题" over all chapters of a 50,000-question bank whose answer sheet has a row for
// every question (one in 25 answered right: 2,000 eligible), against the whole-scope draw of the same count
// on the same bank without a range.
//
// Figure "range_draw_50k/ours" and "range_draw_50k/baseline", each createPaper() up to the working set handed
// to the paper build. The host then does what the paper build does to the user databases (the answer
// database left open as the answers), untimed, so that every draw starts as it does after a paper:
//   ours      the range draw: the candidates, the answer sheet, the eligible questions written to zjt and
//             read back in paper order
//   baseline  the whole-scope query of 2,000 questions in paper order
// bench/run prints ours / baseline time (above 1: ours is slower).
#include "assembly/assembler.h"
#include "base/prompter.h"
#include "benchbank.h"
#include "store/answerdbs.h"
#include "store/datamodule.h"
#include "store/secrets.h"
#include "store/sqlengine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace sj;

namespace {

constexpr int kRightEvery = 25;

class SilentPrompter : public Prompter {
public:
    void message(const QString& text, const QString&) override { messages << text; }
    bool question(const QString&, const QString&) override { return true; }
    QString openFile(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
    QStringList messages;
};

class KeepingHost : public AssemblyHost {
public:
    explicit KeepingHost(Tdm1& dm) : dm_(dm) {}
    bool buildPaper(const WorkingSet& set) override {
        drawSeconds = double(timer.nsecsElapsed()) * 1e-9;
        count = int(set.ids.size());
        // As the paper build does: the answer database stays open on the answer connection.
        return createansit(dm_, dm_.answerPath, QString());
    }
    QElapsedTimer timer;
    double drawSeconds = 0;
    int count = 0;

private:
    Tdm1& dm_;
};

struct Setup {
    QTemporaryDir tmp;
    Tdm1 dm{QString()};
    SilentPrompter prompter;
    KeepingHost host{dm};
    Assembler assembler{dm, prompter, host};
    int right = 0;

    Setup() {
        const QString folder = benchbank::largeBank();
        dm.setWorkFolder(tmp.filePath(QStringLiteral("work/")));
        QDir().mkpath(tmp.filePath(QStringLiteral("work")));
        dm.bankPath = folder + QStringLiteral("/data/kydata.gdb");
        if (dm.openBank(1) != sj::Tdm1::Connection::Connected) qFatal("cannot open the bench bank");
        const QString root = tmp.filePath(QStringLiteral("temp/"));
        QDir().mkpath(userdb::answerFolder(root));
        dm.answerPath = userdb::answerPath(root, QStringLiteral("SJBENCH01"));
        if (!createansit(dm, dm.answerPath, Secrets::get().answers)) qFatal("cannot make the answer sheet");
        const ResultSet ids =
            dm.bank().query(QStringLiteral("select id from tk where glid=0 and id=fsdi order by id"));
        Transaction t(dm.answers());
        for (int i = 0; i < ids.rowCount(); ++i) {
            const bool isRight = i % kRightEvery == 0;
            right += isRight;
            dm.answers().exec(
                QStringLiteral("insert into sjda(tmid,tmid1,treeid,userans1,anspg,ttbz) values(?,0,?,?,?,?)"),
                {ids.valueAt(i, 0), QStringLiteral("s0c0"),
                 isRight ? QStringLiteral("对") : QStringLiteral("错"),
                 isRight ? QStringLiteral("对") : QStringLiteral("错"), QStringLiteral("0")});
        }
        t.commit();
        assembler.conditions.scope = Scope::AllChapters;
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void draw(benchmark::State& state, Range range, int limit) {
    Setup& s = setup();
    s.assembler.conditions.range = range;
    for (auto _ : state) {
        s.host.count = -1;
        s.host.timer.start();
        if (!s.assembler.createPaper(limit) || s.host.count != s.right) {
            state.SkipWithError(qPrintable(QStringLiteral("draw gave %1 of %2 %3")
                                               .arg(s.host.count)
                                               .arg(s.right)
                                               .arg(s.prompter.messages.join(u'|'))));
            break;
        }
        state.SetIterationTime(s.host.drawSeconds);
    }
}

void ours(benchmark::State& state) {
    draw(state, Range::Right, 0);
}
void baseline(benchmark::State& state) {
    draw(state, Range::All, setup().right);
}

} // namespace

BENCHMARK(ours)->Name("range_draw_50k/ours")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(baseline)
    ->Name("range_draw_50k/baseline")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    setup(); // the bank and the answer sheet before any timing
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
