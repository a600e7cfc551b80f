// Building a 2,000-question paper against reading the same rows and unpacking their contents.
//
// The bank holds 2,000 main questions of every kind (40 of them compound, with two sub-questions each), with
// text question, answer and explanation contents. Figure, "paper_build/ours" and "paper_build/baseline":
//   ours      buildPaper: rows, contents, page markup, the GBK page written, the answer-sheet rows prepared
//   baseline  the same row statements, and every content the build reads unpacked from the bank into the
//             paper folder with the data module and read back (no page, no answer sheet)
// bench/run prints ours / baseline time (above 1: ours is slower).
#include "bank/bankbuilder.h"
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
constexpr int kCompoundEvery = 50;

QString bankYaml() {
    static const char* kinds[] = {"单选", "多选", "判断", "填空", "简答"};
    QString y = QStringLiteral("bank: {id: PAPERBENCH}\ntree:\n  - {text: 第一章, key: ch1}\nquestions:\n");
    const QString stem =
        QStringLiteral("下列关于细胞结构与功能的叙述中，正确的是哪一项？请说明理由并写出推导过程。");
    for (int i = 1; i <= kQuestions; ++i) {
        if (i % kCompoundEvery == 0) {
            y += QStringLiteral("  - {chapter: ch1, kind: 其它, type: 问答题, question: \"阅读材料%1：%2\", "
                                "subquestions: [{kind: 单选, question: \"子题一%2\", answer: A}, "
                                "{kind: 填空, question: \"子题二%2\", answer: 二}]}\n")
                     .arg(i)
                     .arg(stem);
            continue;
        }
        const QString kind = QString::fromUtf8(kinds[i % 5]);
        const QString answer = kind == QStringLiteral("判断")   ? QStringLiteral("对")
                               : kind == QStringLiteral("多选") ? QStringLiteral("AC")
                                                                : QStringLiteral("B");
        y += QStringLiteral("  - {chapter: ch1, kind: %1, question: \"%2 %3\\n\\nA. 甲 B. 乙 C. 丙 D. 丁\", "
                            "answer: %4, explanation: \"解析%2：%3\"}\n")
                 .arg(kind)
                 .arg(i)
                 .arg(stem)
                 .arg(answer);
    }
    y += QStringLiteral("types:\n  - {name: 单项选择题, kind: 单选}\n  - {name: 多项选择题, kind: 多选}\n"
                        "  - {name: 判断题, kind: 判断}\n  - {name: 填空题, kind: 填空}\n"
                        "  - {name: 简答题, kind: 简答}\n  - {name: 问答题, kind: 其它}\n");
    return y;
}

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<Tdm1> dm;
    QStringList ids;
    PaperRequest request;

    Fixture() {
        const QString bank = dir.path() + QStringLiteral("/data/kydata.gdb");
        sj::authoring::buildBankFromText(bankYaml(), dir.path(), bank);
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
        request.styleSheetPath = dir.path() + QStringLiteral("/data/HTMLPZ/lzmain.css");
        request.answerDbPath = dir.path() + QStringLiteral("/tmp/kysoftdb/PAPERBENCH.db1");
        request.nodeKey = QStringLiteral("ch1");
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// What the build reads of a content: unpacked into the paper folder, read, the main file deleted.
qsizetype unpack(Tdm1& dm, const QString& folder, const QString& id, const char* field) {
    const QString f = QString::fromLatin1(field);
    const QString path = dm.DBToDisk(QStringLiteral("select ") + f + QStringLiteral(" from tk where id=?"), f,
                                     folder + QStringLiteral("/tmp.rtf"), {id.toLongLong()});
    if (path.isEmpty()) return 0;
    QFile file(path);
    qsizetype n = 0;
    if (file.open(QIODevice::ReadOnly)) n = file.readAll().size();
    file.close();
    QFile::remove(path);
    return n;
}

void BM_PaperBuildOurs(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        const PaperBuild b = buildPaper(*f.dm, f.request);
        if (!b.ok) state.SkipWithError(b.message.toUtf8().constData());
        benchmark::DoNotOptimize(b.questions.size());
    }
    state.counters["slowdown"] = 1;
}

void BM_PaperBuildBaseline(benchmark::State& state) {
    Fixture& f = fixture();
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

BENCHMARK(BM_PaperBuildOurs)->Name("paper_build/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaperBuildBaseline)->Name("paper_build/baseline")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
