// SPDX-License-Identifier: GPL-3.0-or-later
// Export: a bank written back to its YAML source builds the same bank again (every row, content and
// picture compared field by field), and the plain-text template reads back into the same questions.
#include "bank/bankexport.h"
#include "bank/bankinspect.h"
#include "bank/import/importer.h"
#include "browse/treefile.h"
#include "store/datamodule.h"
#include "store/secrets.h"
#include "store/sqlengine.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace sj::authoring;
using sjtest::readFile;
using sjtest::writeFile;

// The {file: ...} entries, the outline and banner pages and the settings name are paths that
// writeSources creates under the same folder, so the test writes those files before it builds from
// this text. The source gives the tree, the five types, inline and file-held content, a question
// with two subquestions, remarks, a paper and a banner, so that the round trip covers each of
// them.
const char kSource[] = R"(
bank:
  id: ROUND01
  title: 往返题库
  passwords: {take: "1234"}
  font: {name: 宋体, size: 12, style: [bold]}
tree:
  - text: 大纲
    key: dg
    kind: data
    flags: [expand_on_load]
    page: outline/dg.htm
  - text: 第一章
    key: c1
    apply_to_children: [no_copy]
    children:
      - {text: 第一节, key: c11}
types:
  - {name: 判断题, kind: 判断}
  - {name: 单项选择题, kind: 单选}
  - {name: 多项选择题, kind: 多选}
  - {name: 填空题, kind: 填空}
  - {name: 阅读理解题, kind: 其它}
questions:
  - chapter: c11
    kind: 单选
    question: "题一\nA. 甲\nB. 乙"
    answer: B
    explanation: 因为乙
    difficulty: 难
    coefficient: 0.7
    score: 2.5
    options: 2
    points: [集合, 函数]
  - chapter: c11
    kind: 多选
    number: "00100"
    question: {file: content/pic.htm}
    answer: AC
    explanation: {file: content/why.rtf}
    order: 9
  - {chapter: c1, kind: 判断, question: 判断一, answer: 对, stored: false}
  - chapter: c1
    kind: 填空
    question: {file: content/blank.txt}
    answer: 北京
    answer_text: 北京市
  - chapter: c1
    kind: 其它
    type: 阅读理解题
    question: 阅读短文
    answer: 见小题
    subquestions:
      - {kind: 单选, type: 单项选择题, question: 小题一, answer: A, order: 2}
      - {kind: 判断, type: 判断题, question: 小题二, answer: 错, score: 3}
remarks:
  - {below: 60, text: 加油}
  - {below: 101, text: 很好}
paper:
  name: 模拟
  minutes: 30
  login: true
  options: "clearda;"
  questions: ["00100", "00001"]
settings: softpz.ini
banner: {page: banner/top.htm, height: 70}
)";

// Each HTML page links a picture inside its own "<name>.files" folder, so the round trip only
// matches if export and rebuild carry those pictures along with the page.
void writeSources(const QString& dir) {
    writeFile(dir + "/outline/dg.htm", "<html><body>outline <img src=\"dg.files/o.gif\"></body></html>");
    writeFile(dir + "/outline/dg.files/o.gif", "GIF89a-o");
    writeFile(
        dir + "/content/pic.htm",
        QString("<html><body><p>看图 <b>粗</b><img src=\"pic.files/a.png\"></p></body></html>").toUtf8());
    writeFile(dir + "/content/pic.files/a.png", "PNG-picture");
    writeFile(dir + "/content/why.rtf", "{\\rtf1\\ansi \\'d6\\'d0 why}");
    writeFile(dir + "/content/blank.txt", QString("首都是____。\n第二行").toUtf8());
    writeFile(dir + "/banner/top.htm", "<html><body>banner <img src=\"top.files/logo.gif\"></body></html>");
    writeFile(dir + "/banner/top.files/logo.gif", "GIF89a-logo");
    writeFile(dir + "/softpz.ini", QString("[softinfo]\nprint=1\ntel=电话\n").toUtf8());
}

// Files of a folder by their path relative to it.
QMap<QString, QByteArray> filesUnder(const QString& folder) {
    QMap<QString, QByteArray> files;
    // Subdirectories makes nested companion files appear under keys such as "sub/q.gif". A folder
    // that does not exist gives no entries and so an empty map.
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keys are relative to folder, so two banks unpacked into different work folders still
        // produce equal maps.
        files.insert(QDir(folder).relativeFilePath(path), readFile(path));
    }
    return files;
}

// Everything a bank holds, in a form to compare: rows as text, each packed content as its unpacked
// files (the main file under "main", its companion files by their paths in the companion folder).
struct BankDump {
    // One text line per table row or tree node, in a fixed query order, so two dumps can be
    // compared index by index.
    QStringList rows;
    // Keyed by a label such as "tk 2 tm"; each value maps "main" and companion paths to file
    // bytes.
    QMap<QString, QMap<QString, QByteArray>> contents;
};

BankDump dump(const QString& bank) {
    BankDump d;
    QTemporaryDir work;
    sj::Tdm1 dm(work.path());
    // The bank is opened with the password from Secrets; a result other than 1 is recorded as a
    // failure, but the dump still goes on.
    EXPECT_EQ(dm.connectda1(bank, sj::Secrets::get().bank, 1), 1);
    sj::Database& db = dm.ADOConnection1;
    int n = 0;
    auto content = [&](const QString& name, const QString& sql, const QString& field,
                       const QVariantList& params) {
        // The pre-increment gives every content its own folder (u1/x, u2/x, ...), so companion
        // folders of different contents cannot mix. The path DBToDisk returns is used rather than
        // the one requested.
        const QString folder = work.filePath(QStringLiteral("u%1/").arg(++n));
        const QString main = dm.DBToDisk(sql, field, folder + QStringLiteral("x"), params);
        // An empty path leaves the label out of the map, so both banks must agree on which fields
        // are empty, because their key lists are compared.
        if (main.isEmpty()) return;
        QMap<QString, QByteArray> files;
        files.insert(QStringLiteral("main"), readFile(main));
        // Both companion spellings are searched, and files found in either are keyed only by their
        // path inside that folder.
        for (const QString& suffix : {QStringLiteral(".files"), QStringLiteral("_files")}) {
            const QString companion =
                QFileInfo(main).absolutePath() + "/" + QFileInfo(main).completeBaseName() + suffix;
            const auto under = filesUnder(companion);
            for (auto it = under.begin(); it != under.end(); ++it)
                files.insert(it.key(), it.value());
        }
        d.contents.insert(name, files);
    };
    // Each row becomes "table: column=value, ..." so that a mismatch shows the whole row in the
    // failure message.
    auto rows = [&](const QString& table, const QString& sql) {
        const sj::ResultSet r = db.query(sql);
        for (int i = 0; i < r.rowCount(); ++i) {
            QStringList values;
            for (int c = 0; c < r.columnCount(); ++c)
                values << r.columns()[c] + "=" + r.valueAt(i, c).toString();
            d.rows << table + ": " + values.join(", ");
        }
    };
    rows("tk",
         "select id,glid,fsdi,jddata,treedata,username,txmark,tx,gjz,gjzpy,zsd,nd,ndxs,fz,xtnum,danum,stps,"
         "istx,istmtx2,isdatx,iszstx from tk order by id");
    rows("tx", "select ps,tx,txmark from tx order by ps");
    rows("sjpy", "select fs,py from sjpy order by fs");
    rows("sjtable",
         "select sjname,stuxx,iswj,islym,kstime,issavemm,opmm,pgmm,tsinfo,isbfb,memo1,memo2 from sjtable");
    rows("sjzj", "select sjinfoid,tkid,stps from sjzj order by stps");
    rows("nldata", "select id,jdid from nldata order by id");
    // Every tk id gets four labels, one for each packed field, such as "tk 2 tm" or "tk 2 datx".
    const sj::ResultSet ids = db.query("select id from tk order by id");
    for (int i = 0; i < ids.rowCount(); ++i)
        for (const char* field : {"tm", "da", "zs", "datx"})
            content(QStringLiteral("tk %1 %2").arg(ids.valueAt(i, 0).toString(), field),
                    QStringLiteral("select %1 from tk where id=?").arg(field), field, {ids.valueAt(i, 0)});
    content("nldata 1", "select nl from nldata where id=1", "nl", {});
    // The init rows marked inpz and btse are unpacked here; the 'tree' row is parsed below instead
    // of being compared as raw bytes.
    for (const char* mark : {"inpz", "btse"})
        content(QStringLiteral("init %1").arg(mark), "select nl from init where mark=?", "nl",
                {QString(mark)});
    // The tree file: start-up block, tree text and node records.
    const QString treePath =
        dm.DBToDisk("select nl from init where mark='tree'", "nl", work.filePath("tree/x"));
    const sj::TreeFile tree = sj::readTreeFile(readFile(treePath));
    // The block and each node record are turned into hex text, so a single differing byte shows up
    // inside an ordinary row string.
    d.rows << "block: " + tree.block.toBytes().toHex();
    for (int i = 0; i < tree.nodes.size(); ++i)
        d.rows << QStringLiteral("node: %1 %2 %3 %4")
                      .arg(tree.nodes[i].level)
                      .arg(tree.nodes[i].text)
                      .arg(tree.nodes[i].parent)
                      .arg(QString::fromLatin1(tree.records[i].toBytes().toHex()));
    return d;
}

TEST(BankExport, SourceRoundTripKeepsEveryQuestionFieldByField) {
    QTemporaryDir dir;
    writeSources(dir.filePath("src"));
    // buildFixtureBank returns an empty path on failure, which the assertion below stops on before
    // export is tried.
    const QString first = sjtest::buildFixtureBank(QString::fromUtf8(kSource), dir.filePath("src"));
    ASSERT_FALSE(first.isEmpty());

    const QString yaml = dir.filePath("export/bank.yaml");
    // The .yaml suffix selects source export; the command-line test below shows that only .yaml
    // and .txt targets are accepted.
    exportBank(first, yaml);
    const QString second = dir.filePath("second/kydata.gdb");
    buildBank(yaml, second);

    const BankDump a = dump(first), b = dump(second);
    // Sizes are asserted first so that the index loop cannot run past the shorter list.
    ASSERT_EQ(a.rows.size(), b.rows.size());
    for (int i = 0; i < a.rows.size(); ++i)
        EXPECT_EQ(a.rows[i], b.rows[i]);
    // Keys are compared on their own because the loop below walks only a's keys and would miss a
    // content present only in b.
    EXPECT_EQ(a.contents.keys(), b.contents.keys());
    for (auto it = a.contents.begin(); it != a.contents.end(); ++it)
        EXPECT_EQ(it.value(), b.contents.value(it.key())) << it.key().toStdString();
    // The picture of the HTML question travelled with it.
    EXPECT_EQ(b.contents.value("tk 2 tm").value("a.png"), QByteArray("PNG-picture"));

    // A second export of the rebuilt bank gives the same source.
    exportBank(second, dir.filePath("again/bank.yaml"));
    // Comparing bytes requires export to be deterministic: a rebuilt bank must produce the same
    // order and formatting as the first.
    EXPECT_EQ(readFile(dir.filePath("again/bank.yaml")), readFile(yaml));
}

// The text template written by export reads back into the same questions.
TEST(BankExport, TextTemplateReadsBackTheSameQuestions) {
    QTemporaryDir dir;
    const QString bank = dir.filePath("a/kydata.gdb");
    // The fixture is the same hand-written template that import_test reads.
    importToPath({QStringLiteral(SOURCE_DIR "/tests/tools/importfixtures/template.txt")}, {}, bank);
    const QString text = dir.filePath("out/题库.txt");
    exportBank(bank, text);
    // Export writes a companion folder named after the text file beside it, for the pictures the
    // template refers to.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("out/题库.files")));
    const QString again = dir.filePath("b/kydata.gdb");
    importToPath({text}, {}, again);
    const BankDump a = dump(bank), b = dump(again);
    // Rows agree but for the pictures' names in the page (the text file names them anew).
    ASSERT_EQ(a.rows.size(), b.rows.size());
    for (int i = 0; i < a.rows.size(); ++i) {
        // Only the tk and tx rows are checked. The sjpy, sjtable, sjzj, nldata, block and node
        // rows and all unpacked contents are skipped, and only the row counts must agree.
        if (!a.rows[i].startsWith("tk:") && !a.rows[i].startsWith("tx:")) continue;
        EXPECT_EQ(a.rows[i].toStdString(), b.rows[i].toStdString());
    }
}

TEST(BankExport, CommandLineRefusesAnUnknownTarget) {
    QTemporaryDir dir;
    QProcess p;
    // The .doc suffix is neither of the two accepted targets.
    p.start(QStringLiteral(BANK_TOOL), {"export", QStringLiteral(SAMPLE_BANK), "-o", dir.filePath("x.doc")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardError().contains("write SOURCE.yaml or FILE.txt"));
    // A refused export must leave no output file behind.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x.doc")));
}

} // namespace
