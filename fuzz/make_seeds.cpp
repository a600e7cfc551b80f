// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed corpora of the fuzz targets with the project's own writers (and its small sample
// contents): make_seeds SOURCE_DIR CORPUS_DIR. Findings kept as regression inputs live beside the seeds
// under other names and are left alone.
#include "answering/answerheader.h"
#include "base/gbk.h"
#include "base/inifile.h"
#include "base/prompter.h"
#include "browse/treefile.h"
#include "stats/compoundfile.h"
#include "stats/gridexport.h"
#include "stats/workbook.h"
#include "store/packing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <stdexcept>
#include <tuple>

using namespace sj;

namespace {

// Root folder of all corpora. main sets it from its second argument before any writer runs, and
// put builds every path from it.
QString corpus;

// Writes one seed as corpus/target/seed-name, making the target folder on first use. Truncate
// means a rerun overwrites earlier seeds of the same name. A failed or short write throws, and
// main turns that into exit code 1.
void put(const QString& target, const QString& name, const QByteArray& bytes) {
    QDir().mkpath(corpus + u'/' + target);
    QFile f(corpus + u'/' + target + u'/' + QStringLiteral("seed-") + name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + f.fileName().toStdString());
}

// Throws with the path when the file cannot be opened, so a missing sample file under SOURCE_DIR
// stops the whole run instead of writing an empty seed.
QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll();
}

// The parent folder is made first, so nested paths such as q.files/sub/b.css can be written in one
// call.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Five nodes under two roots. Entries 0 and 4 carry -1 in the last field; each other entry carries
// the index of an earlier entry.
QVector<TreeNode> sampleNodes() {
    return {{0, QStringLiteral("科目"), -1},
            {1, QStringLiteral("第一章"), 0},
            {2, QStringLiteral("1.1 集合"), 1},
            {1, QStringLiteral("第二章"), 0},
            {0, QStringLiteral("大纲"), -1}};
}

// One record is appended per node, so records and nodes have the same count, which treefile_fuzz
// checks. Each record flag is set on exactly one node (expandOnLoad on 0, needTakePassword on 1,
// noCopy on 2), and node 4 alone has kind 2.
TreeFile sampleTree() {
    TreeFile file;
    file.block.bankId = QStringLiteral("FUZZ01");
    file.block.authorText = QStringLiteral("题库");
    file.block.treePanelWidth = 240;
    file.block.fontName = QStringLiteral("宋体");
    file.block.fontSize = 12;
    file.nodes = sampleNodes();
    for (int i = 0; i < file.nodes.size(); ++i) {
        NodeRecord r;
        r.key = QStringLiteral("k%1").arg(i);
        r.kind = i == 4 ? 2 : 1;
        r.needTakePassword = i == 1;
        r.noCopy = i == 2;
        r.expandOnLoad = i == 0;
        file.records.append(r);
    }
    return file;
}

// The same text goes through the compressor with scrambling off, with the default options, at
// level 9 behind 3,000 filler bytes, and as empty input, so each option the shown calls set gets
// its own seed.
void items() {
    const QByteArray text = gbk::encode(QStringLiteral("下列哪一项是正确的？A. 一 B. 二"));
    put("item", "plain", pack::compressItem(text, {.scramble = false}));
    put("item", "scrambled", pack::compressItem(text));
    put("item", "best", pack::compressItem(QByteArray(3000, 'x') + text, {.scramble = true, .level = 9}));
    put("item", "empty", pack::compressItem(QByteArray()));
    // Just over one chunk: a chunked item of two pieces (it compresses to a few kilobytes).
    put("item", "chunked", pack::compressSource(QByteArray(pack::kChunkSize + 100, 'a')));
}

// Two packed pages: one with a companion folder holding a picture and a style sheet one level
// deeper, and the repository's sample page packed alone. A result of zero or less from saveallfile
// is treated as failure.
void packedPages(const QString& sourceDir) {
    QTemporaryDir tmp;
    const QString page = tmp.filePath("q.htm");
    writeFile(page, "<html><body><img src=\"q.files/a.png\">" + gbk::encode(QStringLiteral("题")) +
                        "</body></html>");
    writeFile(tmp.filePath("q.files/a.png"), QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(40, '\1'));
    writeFile(tmp.filePath("q.files/sub/b.css"), "p{color:red}");
    const QString packed = tmp.filePath("page.bin");
    if (pack::saveallfile(packed, page, pack::getnoextfile(page, 1)) <= 0)
        throw std::runtime_error("cannot pack the page");
    put("packedpage", "with-folder", readAll(packed));

    const QString alone = tmp.filePath("t.htm");
    writeFile(alone, readAll(sourceDir + "/data/sample/content/q_tree.htm"));
    const QString packed2 = tmp.filePath("page2.bin");
    if (pack::saveallfile(packed2, alone, pack::getnoextfile(alone, 1)) <= 0)
        throw std::runtime_error("cannot pack the page");
    put("packedpage", "alone", readAll(packed2));
}

// The tree file is written whole and as a minimal one-node file with a default record. Its parts
// (the start-up block, one node record and the tree text) go to the targets that read them alone.
void treeFiles() {
    const TreeFile file = sampleTree();
    put("treefile", "sample", writeTreeFile(file));
    TreeFile one;
    one.nodes = {{0, QStringLiteral("全部"), -1}};
    one.records = {NodeRecord{}};
    put("treefile", "one-node", writeTreeFile(one));

    put("startupblock", "block", file.block.toBytes());
    // A copy of the block with startKind 3 and a take-password record of 5 + 15 = 20 bytes, so the
    // block's other fields and the password slot are both filled.
    StartupBlock paper = file.block;
    paper.startKind = 3;
    paper.takePasswordRecord = QByteArray("\x04\x31\x32\x33\x34", 5) + QByteArray(15, '\7');
    put("startupblock", "whole-bank-paper", paper.toBytes());
    put("startupblock", "record", file.records[2].toBytes());

    put("treetext", "sample", gbk::encode(writeTreeText(file.nodes)));
    // Indented by spaces with bare LF endings, unlike the text writeTreeText produces.
    put("treetext", "blanks-lf", gbk::encode(QStringLiteral("一\n  二\n    三\n  四\n")));
}

// One file built by the project's own writer (three keys over two sections), the repository's
// sample settings file, and a hand-made file with a UTF-8 byte order mark, CRLF endings, a comment
// line, an upper-case section and a quoted value.
void iniFiles(const QString& sourceDir) {
    QTemporaryDir tmp;
    const QString gbkIni = tmp.filePath("pzini.ini");
    if (!writeinifile(gbkIni, "sys", QStringLiteral("试卷"), "title") ||
        !writeinifile(gbkIni, "sys", "20", "tmnum") ||
        !writeinifile(gbkIni, "pz", QStringLiteral("宋体"), "font"))
        throw std::runtime_error("cannot write " + gbkIni.toStdString());
    put("ini", "written", readAll(gbkIni));
    put("ini", "sample-softpz", readAll(sourceDir + "/data/sample/softpz.ini"));
    put("ini", "utf8-bom", QByteArray("\xEF\xBB\xBF[SYS]\r\n; note\r\ntitle = \"题\"\r\n"));
}

void bankSources() {
    // Uses every top-level section the parser is given here: bank, tree, types, questions, remarks
    // and paper.
    put("banksource", "full", R"(bank:
  id: FIX01
  title: 测试题库
  passwords: {take: "1234", grade: "5678"}
  font: {name: 宋体, size: 12, style: [bold, underline]}
tree:
  - text: 科目
    key: km
    apply_to_children: [take_password]
    children:
      - text: 第一章
        key: c1
        flags: [no_copy, expand_on_select]
  - text: 其他
types:
  - {name: 单项选择题, kind: 单选}
  - {name: 多项选择题, kind: 多选}
questions:
  - chapter: c1
    kind: 单选
    question: 一加一等于几？
    answer: B
    explanation: 选B
    difficulty: 难
    coefficient: 0.7
    score: 2
    points: [集合, 函数]
  - chapter: c1
    kind: 多选
    options: 5
    question: 选出偶数
    answer: ABE
remarks:
  - {below: 60, text: 还需努力}
paper:
  name: 模拟卷
  minutes: 30
)");
    // The smallest source: a bank id and a single tree node.
    put("banksource", "small", "bank:\n  id: B1\ntree:\n  - text: 一\n    key: a\n");
}

void answerFiles() {
    AnswerFileHeader header;
    header.programVersion = QStringLiteral("4.7");
    header.clockText = QStringLiteral("00:12:30");
    header.bankId = QStringLiteral("FUZZ01");
    header.date = QStringLiteral("2026-12-13");
    header.dataVersion = QStringLiteral("1.0");
    // A database-like payload: the page header of the engine, then mostly empty pages.
    QByteArray db = QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0');
    db += QByteArray(4096, '\1');
    put("answerfile", "small", header.encode() + pack::compressSource(db));
    // Integer division plus one gives the smallest number of copies whose total is above
    // kChunkSize. With a chunk of 20,000 bytes that is 20,000 / 8,192 + 1 = 3 copies, 24,576
    // bytes, so the payload spans more than one chunk.
    put("answerfile", "chunked",
        header.encode() + pack::compressSource(db.repeated(pack::kChunkSize / db.size() + 1)));
    // encode() yields exactly kAnswerPayloadOffset bytes, so this file gives answerfile_fuzz a
    // payload length of zero.
    put("answerfile", "header-only", header.encode());
}

// Real exports: the day's file as the statistics window writes it (the list on the first sheet, then a
// second export onto the third), one cut short as a crash leaves it, and a large one.
void workbooks() {
    // Answers every question yes and returns empty paths, so exportGrid runs without asking
    // anyone.
    struct Quiet : Prompter {
        void message(const QString&, const QString&) override {}
        bool question(const QString&, const QString&) override { return true; }
        QString openFile(const QString&, const QString&, const QString&) override { return {}; }
        QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
    } quiet;
    GridData grid;
    grid.open = true;
    const std::tuple<const char*, int, bool> columns[] = {{"序号", 40, true},     {"试卷名称", 291, true},
                                                          {"成绩", 62, true},     {"姓名", 60, false},
                                                          {"答对题数", 69, true}, {"考试时间", 140, true}};
    for (const auto& [title, width, visible] : columns)
        grid.columns.append({QString::fromUtf8(title), width, visible});
    // Refills the rows with n rows: score 60.5 + i, i % 20 right answers and minute i % 60, so the
    // values vary between rows. The fourth value is left empty.
    const auto rows = [&](int n) {
        grid.rows.clear();
        for (int i = 1; i <= n; ++i)
            grid.rows.append({i, QStringLiteral("第%1套 练习卷").arg(i), 60.5 + i, QVariant(), i % 20,
                              QStringLiteral("2026-12-13 10:%1").arg(i % 60)});
    };
    QTemporaryDir dir;
    const QString day = dir.filePath(QStringLiteral("20261213.xls"));
    rows(5);
    if (!exportGrid(grid, {{QStringLiteral("试卷-成绩统计")}, day, 3}, quiet).written)
        throw std::runtime_error("export failed");
    const QByteArray first = readAll(day);
    // The second export goes to the same file while the first is still in it, so the seed holds a
    // file that was written to twice.
    rows(12);
    if (!exportGrid(grid, {{QStringLiteral("试卷-成绩统计")}, day, 3}, quiet).written)
        throw std::runtime_error("second export failed");
    const QByteArray second = readAll(day);
    for (const char* target : {"compoundfile", "workbook"}) {
        put(target, "day-first", first);
        put(target, "day-second", second);
        // The last 700 bytes are dropped from the two-export file.
        put(target, "day-cut-short", second.left(second.size() - 700));
    }
    // Big enough for the string table to continue over several records.
    rows(400);
    // Removing the file makes the large export start a new file instead of adding to the
    // twelve-row one.
    QFile::remove(day);
    if (!exportGrid(grid, {{QStringLiteral("试卷-成绩统计")}, day, 3}, quiet).written)
        throw std::runtime_error("large export failed");
    put("workbook", "day-large", readAll(day));
    // A second stream beside Workbook means readStream has to find its stream by name.
    put("compoundfile", "two-streams",
        cfb::write({{QStringLiteral("Workbook"), QByteArray(5000, 'w')}, {QStringLiteral("X"), "x"}}));
}

} // namespace

// Exit code 2 means wrong usage, 1 a failed write or read. corpus is set before any writer runs.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_seeds SOURCE_DIR CORPUS_DIR\n");
        return 2;
    }
    const QString sourceDir = QString::fromLocal8Bit(argv[1]);
    corpus = QString::fromLocal8Bit(argv[2]);
    try {
        items();
        packedPages(sourceDir);
        treeFiles();
        iniFiles(sourceDir);
        bankSources();
        answerFiles();
        workbooks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
