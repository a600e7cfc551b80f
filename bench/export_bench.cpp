// SPDX-License-Identifier: GPL-3.0-or-later
// Exporting the score list against plain CSV text of the same cells.
//
// The list is 65,533 score records (as many as a sheet holds below its title, empty and heading rows).
//   export/ours      the workbook export: title, headings, every row as bordered text cells, the running
//                    number, the string table, the records and the compound file, written through AtomicFile
//   export/baseline  the same cells (title, headings, the running number and the visible values as text) as
//                    CSV in UTF-8, written through AtomicFile
#include "base/atomicfile.h"
#include "base/prompter.h"
#include "stats/gridexport.h"
#include "stats/scorelist.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace sj;

class Silent : public Prompter {
public:
    void message(const QString&, const QString&) override {}
    bool question(const QString&, const QString&) override { return true; }
    QString openFile(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
};

const GridData& scoreList() {
    static const GridData grid = [] {
        GridData g;
        g.open = true;
        for (const ScoreColumn& c : scoreColumns())
            g.columns.append({c.title, c.width, !c.hidden});
        for (int i = 0; i < kMaxExportRows; ++i)
            g.rows.append({QVariant(qlonglong(i + 1)), QStringLiteral("第%1章 练习").arg(i % 40 + 1),
                           QVariant(double(i % 1000) / 10), QStringLiteral("张三"), QVariant(i % 30),
                           QVariant(i % 7), QStringLiteral("2021001"),
                           QStringLiteral("0:%1:%2").arg(i % 60).arg(i % 59),
                           QStringLiteral("2026-12-13 %1:%2:%3")
                               .arg(i % 24, 2, 10, QChar(u'0'))
                               .arg(i % 60, 2, 10, QChar(u'0'))
                               .arg(i % 59, 2, 10, QChar(u'0'))});
        return g;
    }();
    return grid;
}

QString csvField(const QString& s) {
    if (!s.contains(u',') && !s.contains(u'"') && !s.contains(u'\n')) return s;
    return u'"' + QString(s).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

void exportOurs(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("20261213.xls"));
    Silent prompter;
    const GridData& grid = scoreList();
    for (auto _ : state) {
        QFile::remove(path);
        const ExportResult r = exportGrid(grid, {{QStringLiteral("试卷-成绩统计")}, path, 3}, prompter);
        if (!r.written) state.SkipWithError("export failed");
    }
}

void exportBaseline(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("20261213.csv"));
    const GridData& grid = scoreList();
    for (auto _ : state) {
        QFile::remove(path);
        QString text = QStringLiteral("试卷-成绩统计\n\n");
        QList<int> visible;
        for (int i = 0; i < grid.columns.size(); ++i)
            if (grid.columns[i].visible) visible << i;
        QStringList heading;
        for (int i : visible)
            heading << csvField(grid.columns[i].title);
        text += heading.join(u',') + u'\n';
        for (qsizetype n = 0; n < grid.rows.size(); ++n) {
            QStringList cells;
            for (int i : visible)
                cells << (grid.columns[i].title == kRunningNumberTitle
                              ? QString::number(n + 1)
                              : csvField(grid.rows[n][i].toString()));
            text += cells.join(u',') + u'\n';
        }
        QString error;
        if (!writeFileAtomically(path, text.toUtf8(), &error)) state.SkipWithError("write failed");
    }
}

} // namespace

BENCHMARK(exportOurs)->Name("export/ours")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(exportBaseline)->Name("export/baseline")->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
