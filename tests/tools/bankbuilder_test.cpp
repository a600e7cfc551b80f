// SPDX-License-Identifier: GPL-3.0-or-later
// Building a bank from a source: every table row, the packed contents, the tree file and the stamps.
#include "assembly/passwordrecord.h"
#include "bank/bankbuilder.h"
#include "bank/bankinspect.h"
#include "base/gbk.h"
#include "browse/treefile.h"
#include "store/consistency.h"
#include "store/datamodule.h"
#include "store/packing.h"
#include "store/secrets.h"
#include "store/sqlengine.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using sjtest::readFile;
using sjtest::writeFile;

// The shared source: node 其他 has no key and gets n4 by its place as fourth node, question 3 is not
// stored, question 4 gives its own number 00010, question 6 is compound with two sub-questions,
// and the paper lists 00006 before 00001.
const char kSource[] = R"(
bank:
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
      - text: 大纲
        key: dg
        kind: data
        page: outline/o.htm
  - text: 其他
types:
  - {name: 单项选择题, kind: 单选}
  - {name: 多项选择题, kind: 多选}
  - {name: 判断题, kind: 判断}
  - {name: 填空题, kind: 填空}
  - {name: 简答题, kind: 简答}
  - {name: 阅读理解题, kind: 其它}
questions:
  - chapter: c1
    kind: 单选
    question: {file: content/q1.rtf}
    answer: A
    explanation: 选A
    difficulty: 难
    coefficient: 0.7
    score: 2
    points: [集合, 函数]
  - chapter: c1
    kind: 多选
    options: 5
    question: {file: content/q2.htm}
    answer: ABE
  - chapter: c1
    kind: 判断
    question: "It's 对的"
    answer: 对
    stored: false
  - chapter: n4
    kind: 填空
    number: "00010"
    question: {file: content/q3.txt}
    answer: {file: content/a3.txt}
  - chapter: c1
    kind: 简答
    question: 简答题目
    answer: 略
  - chapter: c1
    kind: 其它
    type: 阅读理解题
    question: 阅读短文
    subquestions:
      - {kind: 单选, question: 子题一, answer: B}
      - {kind: 判断, question: 子题二, answer: 错}
remarks:
  - {below: 60, text: 加油}
  - {below: 101, text: 优秀}
paper:
  name: 模拟考试
  minutes: 90
  login: true
  options: "clearda;"
  questions: ["00006", "00001"]
settings: softpz.ini
banner: {page: banner/banner.htm, height: 90}
)";

// Writes the content files of kSource into dir.
void writeContents(const QString& dir) {
    // 宋体 and 中国 as GBK bytes, 人民 as \u characters.
    writeFile(dir + "/content/q1.rtf", "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fnil "
                                       "\\'cb\\'ce\\'cc\\'e5;}}\\f0 \\'d6\\'d0\\'b9\\'fa it's "
                                       "\\u20154?\\u27665? \\par next}");
    // An HTML question with a companion folder q2.files; the packed content must carry the picture
    // with the page.
    writeFile(dir + "/content/q2.htm",
              QString("<html><head><title>标题</title></head><body><p>中国&nbsp;&amp; <b>人民</b>"
                      "<img src=\"q2.files/pic.gif\"></p></body></html>")
                  .toUtf8());
    writeFile(dir + "/content/q2.files/pic.gif", "GIF89a-picture");
    writeFile(dir + "/content/q3.txt", QString("填空____").toUtf8());
    writeFile(dir + "/content/a3.txt", QString("答案三\n").toUtf8());
    // The data node dg gets an outline page with its own companion folder, checked after
    // unpacking.
    writeFile(dir + "/outline/o.htm", "<html><body>outline</body></html>");
    writeFile(dir + "/outline/o.files/x.gif", "GIF89a-x");
    writeFile(dir + "/banner/banner.htm", "<html><body>banner</body></html>");
    // The settings file is UTF-8 with a byte order mark; the packed copy is expected in GBK,
    // without the mark and with CRLF line ends.
    writeFile(dir + "/softpz.ini",
              "\xEF\xBB\xBF" + QString("[softinfo]\nprint=1\ntel=电话\n").toUtf8()); // with a BOM
}

// The bank is built once per suite into a shared temporary folder; each test opens it anew through
// its own Tdm1 and work folder.
class BankBuild : public ::testing::Test {
protected:
    // Static raw pointers, created here and deleted in TearDownTestSuite, keep the folder and bank
    // path alive across all tests of the suite.
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        writeContents(dir_->path());
        bank_ = new QString(sjtest::buildFixtureBank(QString::fromUtf8(kSource), dir_->path()));
    }
    static void TearDownTestSuite() {
        delete bank_;
        delete dir_;
    }
    void SetUp() override {
        // buildFixtureBank returns an empty path on failure; asserting here fails each test at
        // once instead of letting it open a missing bank.
        ASSERT_FALSE(bank_->isEmpty());
        dm_ = std::make_unique<sj::Tdm1>(work_.path());
        // connectda1 reports success with 1, as compared here; the bank is opened with the
        // program's own bank key from Secrets.
        ASSERT_EQ(dm_->connectda1(*bank_, sj::Secrets::get().bank, 1), 1);
    }
    // Unpacks a blob of the bank and returns the main file's bytes.
    QByteArray unpacked(const QString& sql, const QString& field, QString* path = nullptr) {
        // DBToDisk unpacks the blob of `field` from the row chosen by `sql` and returns the path
        // of the unpacked main file, or an empty text.
        const QString p = dm_->DBToDisk(sql, field, dm_->workFolder() + "htmtmp");
        if (path) *path = p;
        // An empty path yields an empty array without calling readFile, which would otherwise add
        // a test failure of its own.
        return p.isEmpty() ? QByteArray() : readFile(p);
    }

    static QTemporaryDir* dir_;
    static QString* bank_;
    QTemporaryDir work_;
    std::unique_ptr<sj::Tdm1> dm_;
};
QTemporaryDir* BankBuild::dir_ = nullptr;
QString* BankBuild::bank_ = nullptr;

TEST_F(BankBuild, QuestionRowsFollowTheSource) {
    struct Row {
        int id, glid;
        const char *fsdi, *jddata, *treedata, *username, *txmark, *tx, *gjz, *gjzpy;
        int xtnum, danum;
        const char *istx, *istmtx2, *isdatx, *iszstx;
    };
    const Row rows[] = {
        {1, 0, "1", "c1", "科目->第一章->", "00001", "单选", "单项选择题", "中国 its 人民 next",
         "ZG its RM next", 1, 4, "2", "", "1", "1"},
        {2, 0, "2", "c1", "科目->第一章->", "00002", "多选", "多项选择题", "中国 & 人民", "ZG & RM", 1, 5,
         "3", "", "1", ""},
        {3, 0, "", "c1", "科目->第一章->", "00003", "判断", "判断题", "Its 对的", "Its DD", 1, 2, "1", "",
         "1", ""},
        {4, 0, "4", "n4", "其他->", "00010", "填空", "填空题", "填空____", "TK____", 1, 0, "1", "", "1", ""},
        {5, 0, "5", "c1", "科目->第一章->", "00005", "简答", "简答题", "简答题目", "JDTM", 1, 0, "1", "", "1",
         ""},
        {6, 0, "6", "c1", "科目->第一章->", "00006", "其它", "阅读理解题", "阅读短文", "YDDW", 2, 0, "1", "",
         "", ""},
        {7, 6, "7", "c1", "科目->第一章->", "00001", "单选", "单项选择题", "子题一", "ZTY", 0, 4, "1", "1",
         "1", ""},
        {8, 6, "8", "c1", "科目->第一章->", "00002", "判断", "判断题", "子题二", "ZTE", 0, 2, "1", "1", "1",
         ""},
    };
    // selectSql returns the row count and leaves selectSql1 on the first row, so the loop starts
    // reading at once.
    ASSERT_EQ(dm_->selectSql("select * from tk order by id"), int(std::size(rows)));
    sj::ResultSet& q = dm_->selectSql1;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        EXPECT_EQ(q.asInt("id"), r.id);
        EXPECT_EQ(q.asInt("glid"), r.glid);
        EXPECT_EQ(q.asString("fsdi"), QString::fromUtf8(r.fsdi));
        EXPECT_EQ(q.asString("jddata"), QString::fromUtf8(r.jddata));
        EXPECT_EQ(q.asString("treedata"), QString::fromUtf8(r.treedata));
        EXPECT_EQ(q.asString("username"), QString::fromUtf8(r.username));
        EXPECT_EQ(q.asString("txmark"), QString::fromUtf8(r.txmark));
        EXPECT_EQ(q.asString("tx"), QString::fromUtf8(r.tx));
        EXPECT_EQ(q.asString("gjz"), QString::fromUtf8(r.gjz));
        EXPECT_EQ(q.asString("gjzpy"), QString::fromUtf8(r.gjzpy));
        EXPECT_EQ(q.asInt("xtnum"), r.xtnum);
        EXPECT_EQ(q.asInt("danum"), r.danum);
        EXPECT_EQ(q.asString("istx"), QString::fromUtf8(r.istx));
        EXPECT_EQ(q.asString("istmtx2"), QString::fromUtf8(r.istmtx2));
        EXPECT_EQ(q.asString("isdatx"), QString::fromUtf8(r.isdatx));
        EXPECT_EQ(q.asString("iszstx"), QString::fromUtf8(r.iszstx));
        // Only question 1 has an explanation, so its zs column alone is not null.
        EXPECT_EQ(q.isNull("zs"), QString::fromUtf8(r.iszstx).isEmpty());
        q.next();
    }
    // Scalars of the first question; sub-questions inherit the chapter's difficulty from their main.
    ASSERT_EQ(dm_->selectSql("select nd,ndxs,fz,zsd from tk where id=1"), 1);
    EXPECT_EQ(q.asString("nd"), QString("难"));
    EXPECT_DOUBLE_EQ(q.asDouble("ndxs"), 0.7);
    EXPECT_DOUBLE_EQ(q.asDouble("fz"), 2);
    EXPECT_EQ(q.asString("zsd"), QString("集合###函数"));
    // Only completely stored main questions are listed.
    EXPECT_EQ(dm_->selectSql("select id from tk where glid=0 and id=fsdi"), 5);
    // A chapter's questions are found through an index on the chapter column.
    const sj::ResultSet chapterIndex = dm_->ADOConnection1.query("PRAGMA index_info(tk_jddata)");
    ASSERT_EQ(chapterIndex.rowCount(), 1);
    EXPECT_EQ(chapterIndex.valueAt(0, 2).toString(), QString("jddata"));
}

TEST_F(BankBuild, OtherTablesFollowTheSource) {
    sj::ResultSet& q = dm_->selectSql1;
    // Six types from the source; the last in ps order is the sixth listed, 阅读理解题.
    ASSERT_EQ(dm_->selectSql("select ps,tx,txmark from tx order by ps"), 6);
    q.last();
    EXPECT_EQ(q.asString("tx"), QString("阅读理解题"));
    EXPECT_EQ(q.asString("txmark"), QString("其它"));

    ASSERT_EQ(dm_->selectSql("select * from sjtable"), 1);
    EXPECT_EQ(q.asString("sjname"), QString("模拟考试"));
    EXPECT_EQ(q.asInt("kstime"), 90);
    // login: true is stored as the text 1; islym is 0, a value the source does not give.
    EXPECT_EQ(q.asString("stuxx"), "1");
    EXPECT_EQ(q.asString("islym"), "0");
    EXPECT_EQ(q.asString("memo1"), "clearda;");
    const qlonglong paperId = q.asInt("id");
    // sjzj rows in stps order follow the paper's list: 00006 is tk row 6, 00001 is tk row 1.
    ASSERT_EQ(dm_->selectSql("select * from sjzj order by stps"), 2);
    EXPECT_EQ(q.asInt("sjinfoid"), paperId);
    EXPECT_EQ(q.asInt("tkid"), 6);
    q.next();
    EXPECT_EQ(q.asInt("tkid"), 1);

    // Two remarks; ordered by fs, the first is the one below 60.
    ASSERT_EQ(dm_->selectSql("select * from sjpy order by fs"), 2);
    EXPECT_DOUBLE_EQ(q.asDouble("fs"), 60);
    EXPECT_EQ(q.asString("py"), QString("加油"));

    // Only the data node dg gets an nldata row.
    ASSERT_EQ(dm_->selectSql("select jdid from nldata"), 1);
    EXPECT_EQ(q.asString("jdid"), "dg");
    EXPECT_EQ(dm_->selectSql("select mark from init order by mark"), 4);
    QStringList marks;
    for (q.first(); !q.eof(); q.next())
        marks << q.asString("mark");
    // btse holds the banner, inpz the settings and tree the tree file, as the next test unpacks
    // them; the minimal bank below has only tree and fien.
    EXPECT_EQ(marks, QStringList({"btse", "fien", "inpz", "tree"}));
}

TEST_F(BankBuild, ContentsArePackedPages) {
    // An HTML question keeps its companion folder of pictures.
    QString main;
    // The unpacked main file keeps its source name, and its bytes are unchanged.
    const QByteArray page = unpacked("select tm from tk where id=2", "tm", &main);
    EXPECT_EQ(QFileInfo(main).fileName(), "q2.htm");
    EXPECT_EQ(page, readFile(dir_->path() + "/content/q2.htm"));
    // The picture is unpacked beside the page, in the q2.files folder named in its img tag.
    EXPECT_EQ(readFile(QFileInfo(main).absolutePath() + "/q2.files/pic.gif"), "GIF89a-picture");
    // RTF byte for byte; texts and text files in GBK; the grading text from the answer file.
    EXPECT_EQ(unpacked("select tm from tk where id=1", "tm"), readFile(dir_->path() + "/content/q1.rtf"));
    // A plain-text question is stored as GBK bytes, not UTF-8.
    EXPECT_EQ(unpacked("select tm from tk where id=5", "tm"), sj::gbk::encode("简答题目"));
    EXPECT_EQ(unpacked("select tm from tk where id=4", "tm"), sj::gbk::encode("填空____"));
    EXPECT_EQ(unpacked("select datx from tk where id=1", "datx"), "A");
    // The answer file holds 答案三 and a newline; the stored grading text has no newline.
    EXPECT_EQ(unpacked("select datx from tk where id=4", "datx"), sj::gbk::encode("答案三"));
    EXPECT_TRUE(unpacked("select datx from tk where id=6", "datx").isEmpty()); // a compound has no answer
    // Outline page with its folder, settings in GBK, banner with btset.
    unpacked("select nl from nldata where jdid='dg'", "nl", &main);
    EXPECT_EQ(readFile(QFileInfo(main).absolutePath() + "/o.files/x.gif"), "GIF89a-x");
    // Stored as GBK: the byte order mark is gone and each LF became CRLF.
    EXPECT_EQ(sj::gbk::decode(unpacked("select nl from init where mark='inpz'", "nl")),
              QString("[softinfo]\r\nprint=1\r\ntel=电话\r\n"));
    unpacked("select nl from init where mark='btse'", "nl", &main);
    EXPECT_EQ(QFileInfo(main).fileName(), "banner.htm");
    // The banner height 90 of the source is written into a btset file in banner.files next to the
    // page.
    EXPECT_EQ(readFile(QFileInfo(main).absolutePath() + "/banner.files/btset").trimmed(), "90");
}

TEST_F(BankBuild, TreeFileHoldsBlockTreeAndFlags) {
    const sj::TreeFile tf = sj::readTreeFile(unpacked("select nl from init where mark='tree'", "nl"));
    EXPECT_EQ(tf.block.bankId, "FIX01");
    EXPECT_EQ(tf.block.authorText, QString("测试题库"));
    EXPECT_TRUE(tf.block.isPaperBank());
    // The source gives no panel width; 240 is what the build writes.
    EXPECT_EQ(tf.block.treePanelWidth, 240);
    EXPECT_EQ(tf.block.fontName, QString("宋体"));
    EXPECT_EQ(tf.block.fontSize, 12);
    // The style list [bold, underline] is stored as bits, bold 1 and underline 4, giving 5.
    EXPECT_EQ(tf.block.fontStyle, 1 | 4);
    // Password records decode back to the source's take and grade passwords.
    EXPECT_EQ(sj::readPasswordRecord(tf.block.takePasswordRecord), std::optional<QString>("1234"));
    EXPECT_EQ(sj::readPasswordRecord(tf.block.gradePasswordRecord), std::optional<QString>("5678"));

    struct Node {
        int level;
        const char *text, *key;
        bool question, take, noCopy, expandOnSelect;
    };
    // take_password on km reaches its children c1 and dg but not 其他; dg is a data node, so it is
    // no question node; 其他 gets the key n4.
    const Node nodes[] = {{0, "科目", "km", true, true, false, false},
                          {1, "第一章", "c1", true, true, true, true},
                          {1, "大纲", "dg", false, true, false, false},
                          {0, "其他", "n4", true, false, false, false}};
    // nodes and records are parallel lists, indexed by the same node number.
    ASSERT_EQ(tf.nodes.size(), qsizetype(std::size(nodes)));
    for (int i = 0; i < tf.nodes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tf.nodes[i].level, nodes[i].level);
        EXPECT_EQ(tf.nodes[i].text, QString::fromUtf8(nodes[i].text));
        EXPECT_EQ(tf.records[i].key, QString::fromUtf8(nodes[i].key));
        EXPECT_EQ(tf.records[i].isQuestionNode(), nodes[i].question);
        EXPECT_EQ(tf.records[i].needTakePassword, nodes[i].take);
        EXPECT_FALSE(tf.records[i].needGradePassword);
        EXPECT_EQ(tf.records[i].noCopy, nodes[i].noCopy);
        EXPECT_EQ(tf.records[i].expandOnSelect, nodes[i].expandOnSelect);
    }
}

TEST_F(BankBuild, StampsHold) {
    sj::ConsistencyRecord record;
    EXPECT_TRUE(sj::filetojy(*dm_, &record));
    // maxTkId counts all eight tk rows, sub-questions included; maxNlId is the single nldata row
    // of dg.
    EXPECT_EQ(record.maxTkId(), 8);
    EXPECT_EQ(record.maxNlId(), 1);
    EXPECT_TRUE(sj::authoring::checkBank(*bank_).ok());
}

// A source mistake names file, line and field, and leaves the folder as it was: an existing bank untouched,
// no new or temporary file.
TEST(BankSourceErrors, NameTheFieldAndLeaveNoBank) {
    struct Case {
        const char* name;
        const char* yaml;
        const char* expected;
    };
    // Each message starts with bank.yaml and the line of the offending field. Worked sizes: the id
    // has 21 letters against 20 bytes allowed, and the title's 16 Chinese characters make 32 GBK
    // bytes against 30. In the duplicate case the first question gets the running number 00001,
    // which the second then gives explicitly.
    const Case cases[] = {
        {"unknown key", "bank: {id: B}\ntree: [{text: A, colour: red}]\n",
         "bank.yaml:2: tree[0].colour: unknown key"},
        {"bad kind",
         "bank: {id: B}\ntree: [{text: A}]\nquestions:\n  - chapter: n1\n    kind: 单项\n    question: x\n",
         "bank.yaml:5: questions[0].kind: must be one of"},
        {"unknown chapter",
         "bank: {id: B}\ntree: [{text: A}]\nquestions:\n  - {chapter: zz, kind: 单选, question: x}\n",
         "bank.yaml:4: questions[0].chapter: unknown chapter key zz"},
        {"missing file",
         "bank: {id: B}\ntree: [{text: A}]\nquestions:\n  - chapter: n1\n    kind: 单选\n"
         "    question: {file: nothere.htm}\n",
         "bank.yaml:6: questions[0].question.file: no such file"},
        {"too long id", "bank:\n  id: ABCDEFGHIJKLMNOPQRSTU\ntree: [{text: A}]\n",
         "bank.yaml:2: bank.id: longer than 20 bytes"},
        {"too long title in GBK",
         "bank:\n  id: B\n  title: 一二三四五六七八九十一二三四五六\ntree: [{text: A}]\n",
         "bank.yaml:3: bank.title: longer than 30 bytes"},
        {"bad difficulty",
         "bank: {id: B}\ntree: [{text: A}]\nquestions:\n  - {chapter: n1, kind: 单选, question: x, "
         "difficulty: 超难}\n",
         "bank.yaml:4: questions[0].difficulty: must be one of"},
        {"duplicate number",
         "bank: {id: B}\ntree: [{text: A}]\nquestions:\n  - {chapter: n1, kind: 单选, question: x}\n"
         "  - {chapter: n1, kind: 单选, question: y, number: \"00001\"}\n",
         "bank.yaml:5: questions[1].number: duplicate number 00001"},
        {"duplicate key", "bank: {id: B}\ntree:\n  - {text: A, key: k}\n  - {text: B, key: k}\n",
         "bank.yaml:4: tree[1].key: duplicate node key k"},
        {"data node as chapter",
         "bank: {id: B}\ntree: [{text: A, kind: data}]\nquestions:\n  - {chapter: n1, kind: 单选, question: "
         "x}\n",
         "bank.yaml:4: questions[0].chapter: n1 is a data node"},
        {"paper names no question", "bank: {id: B}\ntree: [{text: A}]\npaper: {questions: [\"00009\"]}\n",
         "bank.yaml:3: paper.questions[0]: no main question has the number 00009"},
        {"no tree", "bank: {id: B}\n", "bank.yaml:1: tree: missing"},
        {"not yaml", "bank: {id: B\ntree: [\n", "bank.yaml:"},
        {"text file not UTF-8",
         "bank: {id: B}\ntree: [{text: A}]\nquestions:\n  - chapter: n1\n    kind: 单选\n"
         "    question: {file: gbk.txt}\n",
         "bank.yaml:6: questions[0].question.file: not UTF-8 text"},
        {"unsupported content type",
         "bank: {id: B}\ntree: [{text: A}]\nquestions:\n  - chapter: n1\n    kind: 单选\n"
         "    question: {file: gbk.pdf}\n",
         "bank.yaml:6: questions[0].question.file: unsupported file type"},
        {"one sub-question",
         "bank: {id: B}\ntree: [{text: A}]\nquestions:\n  - chapter: n1\n    kind: 其它\n"
         "    question: x\n    subquestions: [{kind: 单选, question: y}]\n",
         "bank.yaml:7: questions[0].subquestions: a compound question needs at least two"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString bank = dir.path() + "/kydata.gdb";
        // An existing bank file stands in the folder, which each case must leave unchanged;
        // gbk.txt and gbk.pdf serve the cases of a non-UTF-8 file and of an unsupported type.
        writeFile(bank, "old bank");
        writeFile(dir.path() + "/gbk.txt", sj::gbk::encode("中文"));
        writeFile(dir.path() + "/gbk.pdf", "%PDF");
        try {
            sj::authoring::buildBankFromText(QString::fromUtf8(c.yaml), dir.path(), bank);
            ADD_FAILURE() << "no error";
        } catch (const sj::authoring::SourceError& e) {
            // The expected text may also appear later in the message; the not-yaml case checks no
            // more than the bank.yaml prefix.
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QString::fromUtf8(c.expected)) ||
                        QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.expected)))
                << e.what();
        }
        EXPECT_EQ(readFile(bank), "old bank");
        // Besides the old bank, no kydata file is left behind, not even a temporary one.
        EXPECT_EQ(QDir(dir.path()).entryList({"kydata*"}, QDir::Files), QStringList{"kydata.gdb"});
    }
}

TEST(BankSourceErrors, BuildFailureLeavesNoBankFile) {
    QTemporaryDir dir;
    // The output folder out does not exist beforehand; the build fails on the unknown node kind
    // sideways.
    const QString bank = dir.path() + "/out/kydata.gdb";
    EXPECT_THROW(sj::authoring::buildBankFromText("bank: {id: B}\ntree: [{text: A, kind: sideways}]\n",
                                                  dir.path(), bank),
                 sj::authoring::SourceError);
    EXPECT_FALSE(QFileInfo::exists(bank));
    // entryList of a folder that does not exist is empty too, so this passes whether or not out
    // was made.
    EXPECT_TRUE(QDir(dir.path() + "/out").entryList(QDir::Files).isEmpty());
}

// The smallest source gets the defaults: standard types, running numbers, node keys by position.
TEST(BankSourceDefaults, MinimalSourceBuilds) {
    QTemporaryDir dir;
    // Keys follow node position: A is n1 and B is n2, so the first question sits in B under A.
    const QString bank =
        sjtest::buildFixtureBank("bank: {id: MIN}\ntree: [{text: A, children: [{text: B}]}]\n"
                                 "questions:\n  - {chapter: n2, kind: 判断, question: 第一题}\n  - {chapter: "
                                 "n1, kind: 其它, question: 第二题}\n",
                                 dir.path());
    ASSERT_FALSE(bank.isEmpty());
    QTemporaryDir work;
    sj::Tdm1 dm(work.path());
    ASSERT_EQ(dm.connectda1(bank, sj::Secrets::get().bank, 1), 1);
    ASSERT_EQ(dm.selectSql("select * from tk order by id"), 2);
    sj::ResultSet& q = dm.selectSql1;
    EXPECT_EQ(q.asString("username"), "00001");
    EXPECT_EQ(q.asString("tx"), QString("判断题"));
    EXPECT_EQ(q.asString("treedata"), "A->B->");
    // Defaults: difficulty 中, coefficient 0.5, score 1, and 2 answer choices for a true-or-false
    // question.
    EXPECT_EQ(q.asString("nd"), QString("中"));
    EXPECT_DOUBLE_EQ(q.asDouble("ndxs"), 0.5);
    EXPECT_DOUBLE_EQ(q.asDouble("fz"), 1);
    EXPECT_EQ(q.asInt("danum"), 2);
    q.next();
    EXPECT_EQ(q.asString("username"), "00002");
    // With no types given, the standard type of kind 其它 is 问答题.
    EXPECT_EQ(q.asString("tx"), QString("问答题"));
    EXPECT_EQ(q.asString("jddata"), "n1");
    // Six standard types are written when the source lists none; init has no banner or settings
    // rows.
    EXPECT_EQ(dm.selectSql("select * from tx"), 6);
    EXPECT_EQ(dm.selectSql("select * from init"), 2); // tree and fien only
}

// The paper's ordering key: a main question without its own `order` sits with its type, types in the order
// of the bank's type list (not of the standard kinds); an `order` given is kept; sub-questions keep theirs.
TEST(BankOrder, MainQuestionsSitWithTheirTypeInTypeListOrder) {
    QTemporaryDir dir;
    const QString bank = sjtest::buildFixtureBank(R"(
bank: {id: ORDER1}
tree: [{text: A, key: a}]
types:
  - {name: 判断题, kind: 判断}
  - {name: 单项选择题, kind: 单选}
  - {name: 阅读题, kind: 其它}
  - {name: 填空题, kind: 填空}
questions:
  - {chapter: a, kind: 单选, question: 单选一}
  - {chapter: a, kind: 判断, question: 判断一}
  - {chapter: a, kind: 单选, question: 单选二, order: 0}
  - chapter: a
    kind: 其它
    type: 阅读题
    question: 阅读
    subquestions:
      - {kind: 单选, type: 单项选择题, question: 小题一, order: 2}
      - {kind: 判断, type: 判断题, question: 小题二}
  - {chapter: a, kind: 判断, question: 判断二}
)",
                                                  dir.path());
    ASSERT_FALSE(bank.isEmpty());
    QTemporaryDir work;
    sj::Tdm1 dm(work.path());
    ASSERT_EQ(dm.connectda1(bank, sj::Secrets::get().bank, 1), 1);
    struct Row {
        const char* gjz;
        int stps;
    };
    // Types are numbered from 1 in the bank's list: 判断题 1, 单项选择题 2, 阅读题 3. 单选二 keeps its order 0,
    // 小题一 keeps 2, and 小题二, a sub-question with no order, gets 0.
    const Row rows[] = {{"单选一", 2}, {"判断一", 1}, {"单选二", 0}, {"阅读", 3},
                        {"小题一", 2}, {"小题二", 0}, {"判断二", 1}};
    ASSERT_EQ(dm.selectSql("select gjz,stps from tk order by id"), int(std::size(rows)));
    for (const Row& r : rows) {
        EXPECT_EQ(dm.selectSql1.asString("gjz"), QString::fromUtf8(r.gjz));
        EXPECT_EQ(dm.selectSql1.asInt("stps"), r.stps) << r.gjz;
        dm.selectSql1.next();
    }
    // A paper's order: the question with a place of its own first, then one block per type.
    ASSERT_EQ(dm.selectSql("select gjz from tk where glid=0 order by stps,username,id"), 5);
    QStringList paper;
    for (dm.selectSql1.first(); !dm.selectSql1.eof(); dm.selectSql1.next())
        paper << dm.selectSql1.asString("gjz");
    EXPECT_EQ(paper, QStringList({"单选二", "判断一", "判断二", "单选一", "阅读"}));
}

} // namespace

namespace {

// Variations that fixtures of other tests use: another password, rows changed before the commit.
TEST(BankFixtures, OptionsMakeBrokenBanks) {
    const QString source =
        "bank: {id: VAR}\ntree: [{text: A}]\nquestions:\n  - {chapter: n1, kind: 单选, question: x}\n";
    QTemporaryDir dir;
    sj::authoring::BuildOptions otherPassword;
    otherPassword.password = "another";
    // Keyed with another password, the bank no longer opens with the standard bank key.
    const QString locked = sjtest::buildFixtureBank(source, dir.path() + "/a", otherPassword);
    ASSERT_FALSE(locked.isEmpty());
    QTemporaryDir work;
    sj::Tdm1 dm(work.path());
    EXPECT_EQ(dm.connectda1(locked, sj::Secrets::get().bank, 1), 0);
    EXPECT_EQ(dm.connectda1(locked, "another", 1), 1);
    // The connection is closed before the next banks are checked.
    dm.closeConnection1();

    sj::authoring::BuildOptions noRecord;
    // beforeCommit runs on the open database before the commit; here it removes the fien row.
    noRecord.beforeCommit = [](sj::Database& db) { db.exec("DELETE FROM init WHERE mark='fien'"); };
    const QString unchecked = sjtest::buildFixtureBank(source, dir.path() + "/b", noRecord);
    ASSERT_FALSE(unchecked.isEmpty());
    const sj::authoring::BankCheck check = sj::authoring::checkBank(unchecked);
    EXPECT_TRUE(check.checksumOk); // stamped after the change
    // The missing fien row leaves the consistency check failing even though the checksum matches.
    EXPECT_FALSE(check.consistencyOk);

    // A tree file whose bank id would lead the user's files out of their folder: built, then refused by
    // the check as the reader refuses it.
    sj::authoring::BuildOptions badId;
    const QString scratch = dir.path() + "/scratch";
    // The tree blob is saved to a scratch file, unpacked into scratch/out, read, given the new
    // bank id, written back, packed again at the same path and stored in the init row.
    badId.beforeCommit = [scratch](sj::Database& db) {
        const QString packed = scratch + "/tree.bin";
        writeFile(packed, db.query("select nl from init where mark='tree'").valueAt(0, 0).toByteArray());
        const QString unpacked = sj::pack::getallfile(scratch + "/out", packed);
        sj::TreeFile tree = sj::readTreeFile(readFile(unpacked));
        // The id holds a parent-folder step, the kind of id the reader refuses.
        tree.block.bankId = "x/../y";
        writeFile(unpacked, sj::writeTreeFile(tree));
        QFile::remove(packed);
        sj::pack::saveallfile(packed, unpacked, sj::pack::getnoextfile(unpacked, 1));
        db.exec("update init set nl=? where mark='tree'", {readFile(packed)});
    };
    const QString refused = sjtest::buildFixtureBank(source, dir.path() + "/c", badId);
    ASSERT_FALSE(refused.isEmpty());
    const sj::authoring::BankCheck idCheck = sj::authoring::checkBank(refused);
    // The change is made before the stamps, so checksum and consistency still pass and only the
    // bank id check fails.
    EXPECT_TRUE(idCheck.checksumOk && idCheck.consistencyOk);
    EXPECT_FALSE(idCheck.bankIdOk);
    EXPECT_FALSE(idCheck.bankIdProblem.isEmpty());
    EXPECT_FALSE(idCheck.ok());
    // The bank that lacks its fien row still has an acceptable id, so bankIdOk does not follow
    // from the other checks.
    EXPECT_TRUE(sj::authoring::checkBank(unchecked).bankIdOk);
}

} // namespace
