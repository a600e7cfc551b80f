// SPDX-License-Identifier: GPL-3.0-or-later
// Importing questions from the plain-text template against building the same bank from its YAML source.
//
// 50,000 questions in 50 chapters, each chapter with single-choice questions (four options on one line,
// an explanation), true/false and fill-in questions under their type headings.
//   import/ours      `shijuan-bank import`'s work: the text read, parsed and checked, the bank built
//   import/baseline  `shijuan-bank build` on the YAML source that importing the same text writes
// Target: ratio within 2.
#include "bank/bankbuilder.h"
#include "bank/import/importer.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace sj::authoring;

constexpr int kChapters = 50;

QByteArray templateText() {
    QString text;
    int n = 0;
    for (int c = 1; c <= kChapters; ++c) {
        text += QStringLiteral("第%1章 练习\n一、单项选择题\n").arg(c);
        for (int i = 0; i < 400; ++i) {
            ++n;
            text += QStringLiteral(
                        "%1. 第%1题：下列说法正确的是（ ）。\nA. 选项甲  B. 选项乙  C. 选项丙  D. 选项丁\n"
                        "答案：B\n解析：因为乙正确。\n")
                        .arg(n);
        }
        text += QStringLiteral("二、判断题\n");
        for (int i = 0; i < 300; ++i)
            text += QStringLiteral("%1. 第%1题：这个说法是对的。\n答案：对\n").arg(++n);
        text += QStringLiteral("三、填空题\n");
        for (int i = 0; i < 300; ++i)
            text += QStringLiteral("%1. 第%1题：填写____。\n答案：答案\n").arg(++n);
    }
    return text.toUtf8();
}

struct Sources {
    QTemporaryDir dir;
    QString text, yaml;
    Sources() {
        text = dir.filePath(QStringLiteral("题库.txt"));
        yaml = dir.filePath(QStringLiteral("source/bank.yaml"));
        QFile f(text);
        if (!f.open(QIODevice::WriteOnly) || f.write(templateText()) < 0) std::abort();
        f.close();
        importToPath({text}, {}, yaml); // the same bank's source
    }
};

const Sources& sources() {
    static const Sources s;
    return s;
}

void importOurs(benchmark::State& state) {
    const Sources& s = sources();
    QTemporaryDir out;
    const QString bank = out.filePath(QStringLiteral("kydata.gdb"));
    for (auto _ : state) {
        const ImportResult r = importToPath({s.text}, {}, bank);
        if (r.questionCount != kChapters * 1000) state.SkipWithError("import lost questions");
    }
}

void importBaseline(benchmark::State& state) {
    const Sources& s = sources();
    QTemporaryDir out;
    const QString bank = out.filePath(QStringLiteral("kydata.gdb"));
    for (auto _ : state)
        buildBank(s.yaml, bank);
}

} // namespace

BENCHMARK(importOurs)->Name("import/ours")->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(importBaseline)
    ->Name("import/baseline")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

BENCHMARK_MAIN();
