// SPDX-License-Identifier: GPL-3.0-or-later
// The find query on a bank of 50,000 questions against the bare `like` query on the same bank.
//
// The bank (10 subjects of 10 chapters, 50,000 main questions with varied leading texts, one in 250
// starting with 中国人民) is generated here and built once with the authoring library (kept next to this
// program as find-bank/, reused while its source is unchanged). Figure "find_query":
//   ours      findQuestions: the whole bank, the initials "zgrm", the coefficient range 0.1 to 0.9, the
//             question conditions and the order, rows read into the result
//   baseline  "select id,tx,gjz from tk where gjz like ? or gjzpy like ?" with the same pattern, rows read
// bench/run reports ours / baseline time (above 1: ours is slower).
#include "benchbank.h"
#include "browse/find.h"
#include "store/datamodule.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

using namespace sj;

constexpr int kSubjects = 10;
constexpr int kChapters = 10;
constexpr int kQuestions = 50000;

QString bankSource() {
    static const char* openings[] = {"下列关于计算机网络的叙述中", "在关系数据库中", "算法的时间复杂度是指",
                                     "C语言程序的基本单位是",      "软件生命周期中", "数据结构中的线性表",
                                     "操作系统的主要功能是",       "面向对象方法中"};
    static const char* kinds[] = {"单选", "判断", "填空"};
    QString y;
    y.reserve(8 * 1024 * 1024);
    y += QStringLiteral("bank:\n  id: SJFIND01\ntree:\n");
    for (int s = 0; s < kSubjects; ++s) {
        y += QStringLiteral("  - text: 科目%1\n    key: s%1\n    children:\n").arg(s);
        for (int c = 0; c < kChapters; ++c)
            y += QStringLiteral("      - {text: 第%1章, key: s%2c%1}\n").arg(c).arg(s);
    }
    y += QStringLiteral("questions:\n");
    for (int q = 0; q < kQuestions; ++q) {
        const int leaf = q % (kSubjects * kChapters);
        const QString opening =
            q % 250 == 0 ? QStringLiteral("中国人民银行的职能") : QString::fromUtf8(openings[q % 8]);
        y += QStringLiteral("  - {chapter: s%1c%2, kind: %3, number: \"%4\", coefficient: 0.%5, "
                            "question: \"%6，第%4题正确的是\", answer: \"A\"}\n")
                 .arg(leaf / kChapters)
                 .arg(leaf % kChapters)
                 .arg(QString::fromUtf8(kinds[q % 3]))
                 .arg(q + 1, 6, 10, QLatin1Char('0'))
                 .arg(1 + q % 9)
                 .arg(opening);
    }
    return y;
}

// The bank folder, built when missing or when its source changed.
QString benchBank() {
    return benchbank::cached(QStringLiteral("find-bank"), bankSource());
}

struct Fixture {
    std::unique_ptr<Tdm1> dm;
    Fixture() {
        const QString folder = benchBank();
        dm = std::make_unique<Tdm1>(folder + QStringLiteral("/work"));
        dm->bankPath = folder + QStringLiteral("/data/kydata.gdb");
        if (dm->openBank(1) != 1) throw std::runtime_error("cannot open the find bench bank");
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

const QString kKeyword = QStringLiteral("zgrm");

void ours(benchmark::State& state) {
    Database& bank = fixture().dm->ADOConnection1;
    FindRequest request;
    request.scope = FindScope::WholeBank;
    request.keyword = kKeyword;
    for (auto _ : state) {
        const FindOutcome out = findQuestions(bank, request);
        if (out.rows.size() != kQuestions / 250) state.SkipWithError("unexpected row count");
        benchmark::DoNotOptimize(out.rows.data());
    }
}

void baseline(benchmark::State& state) {
    Database& bank = fixture().dm->ADOConnection1;
    const QString pattern = u'%' + kKeyword + u'%';
    for (auto _ : state) {
        const ResultSet rs = bank.query(
            QStringLiteral("select id,tx,gjz from tk where gjz like ? or gjzpy like ?"), {pattern, pattern});
        QVector<FoundQuestion> rows;
        rows.reserve(rs.rowCount());
        for (int r = 0; r < rs.rowCount(); ++r)
            rows.append(FoundQuestion{rs.valueAt(r, 0).toLongLong(), rs.valueAt(r, 1).toString(),
                                      rs.valueAt(r, 2).toString()});
        if (rows.size() != kQuestions / 250) state.SkipWithError("unexpected row count");
        benchmark::DoNotOptimize(rows.data());
    }
}

} // namespace

BENCHMARK(ours)->Name("find_query/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(baseline)->Name("find_query/baseline")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    fixture(); // the bank is built before any timing
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
