// SPDX-License-Identifier: GPL-3.0-or-later
// Building a paper from a fixture bank: the page, the paper question table and the answer sheet.
#include "base/gbk.h"
#include "base/prompter.h"
#include "paper/paperbuild.h"
#include "recordingprompter.h"
#include "store/datamodule.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace sj;

// The fixture bank has six top-level questions, one per type, in number order. Question 00001 has
// six options and mixes markup characters, a blank line and a character outside GBK. 00003 is a
// true/false question given five options. 00004 reads its three texts from RTF files, and 00005
// reads HTML with a picture. 00006 is a compound question with two sub-questions.
const char* kYaml = R"(
bank: {id: PAPERT01}
tree:
  - {text: 第一章, key: ch1}
types:
  - {name: 单项选择题, kind: 单选}
  - {name: 多项选择题, kind: 多选}
  - {name: 判断题, kind: 判断}
  - {name: 填空题, kind: 填空}
  - {name: 简答题, kind: 简答}
  - {name: 阅读理解, kind: 其它}
questions:
  - {chapter: ch1, kind: 单选, number: "00001", options: 6, question: "甲<乙> & \"丙\"\n\n笑😀", answer: B, explanation: 因为B}
  - {chapter: ch1, kind: 多选, number: "00002", question: 多选题, answer: AC}
  - {chapter: ch1, kind: 判断, number: "00003", options: 5, question: 判断题干, answer: 对}
  - chapter: ch1
    kind: 填空
    number: "00004"
    question: {file: content/q4.rtf}
    answer: {file: content/a4.rtf}
    explanation: {file: content/e4.rtf}
  - chapter: ch1
    kind: 简答
    number: "00005"
    question: {file: content/q5.htm}
    answer: 看图作答
  - chapter: ch1
    kind: 其它
    type: 阅读理解
    number: "00006"
    question: 阅读下文
    subquestions:
      - {kind: 单选, question: 子题一, answer: A}
      - {kind: 填空, question: 子题二, answer: 二}
)";

class PaperBuildTest : public ::testing::Test {
protected:
    // Builds the bank once for the whole suite. The content files must exist before
    // buildFixtureBank, because kYaml refers to them by path under the same directory.
    static void SetUpTestSuite() {
        bankDir = new QTemporaryDir;
        const QString d = bankDir->path();
        sjtest::writeFile(d + "/content/q4.rtf",
                          "{\\rtf1\\ansi{\\fonttbl{\\f0 SimSun;}}\\'cc\\'ee\\'bf\\'d5 ____\\par}");
        sjtest::writeFile(d + "/content/a4.rtf", "{\\rtf1 \\'b4\\'f0\\'b0\\'b8\\par}");
        sjtest::writeFile(d + "/content/e4.rtf", "{\\rtf1 \\u35299?\\u37322? RTF\\par}");
        sjtest::writeFile(
            d + "/content/q5.htm",
            QString("<html><head><meta charset=utf-8></head><body><p>看图：<img src=\"q5.files/p.png\"></p>"
                    "</body></html>")
                .toUtf8());
        sjtest::writeFile(d + "/content/q5.files/p.png", "PNGDATA");
        // Left empty if the bank could not be built; SetUp then fails every test at once.
        bankPath = new QString(sjtest::buildFixtureBank(QString::fromUtf8(kYaml), d));
    }
    static void TearDownTestSuite() {
        delete bankPath;
        delete bankDir;
    }

    // Each test gets a fresh data module whose work folder lies in its own temporary directory.
    // The first query collects the top-level questions (glid=0 and id=fsdi); the second collects
    // the children of the sixth, whose glid is its id.
    void SetUp() override {
        ASSERT_FALSE(bankPath->isEmpty());
        dm = std::make_unique<Tdm1>(work.path() + "/work");
        dm->bankPath = *bankPath;
        ASSERT_EQ(dm->openBank(1), 1);
        ResultSet rs = dm->ADOConnection1.query(
            "select id,username from tk where glid=0 and id=fsdi order by stps,username,id");
        for (rs.first(); !rs.eof(); rs.next())
            ids << rs.asString("id");
        ASSERT_EQ(ids.size(), 6);
        ResultSet sub =
            dm->ADOConnection1.query("select id from tk where glid=? order by id", {ids[5].toLongLong()});
        for (sub.first(); !sub.eof(); sub.next())
            subIds << sub.asString("id");
        ASSERT_EQ(subIds.size(), 2);
    }

    // The default request takes all six top-level ids; every output path lies under the test's
    // temporary directory.
    PaperRequest request() const {
        PaperRequest r;
        r.questionIds = ids;
        r.title = "测验";
        r.workFolder = work.path() + "/work";
        r.styleSheetPath = work.path() + "/data/HTMLPZ/lzmain.css";
        r.answerDbPath = work.path() + "/tmp/kysoftdb/PAPERT01.db1";
        r.nodeKey = "ch1";
        return r;
    }

    // The page is written in GBK, so it is decoded before text comparisons.
    static QString pageText(const PaperBuild& b) { return gbk::decode(sjtest::readFile(b.pagePath)); }

    // The block of one question: from its span to the end of its table.
    static QString blockOf(const QString& page, const QString& id) {
        const qsizetype from = page.indexOf("<SPAN id=\"" + id + "\">");
        if (from < 0) return {};
        return page.mid(from, page.indexOf("</table>", from) - from);
    }

    // Reads the answer sheet over the second connection, ordered by question id, for comparing row
    // by row.
    ResultSet sjda() {
        return dm->ADOConnection2.query("select tmid,tmid1,treeid,ttbz,userans1 from sjda order by tmid");
    }

    // Suite-wide and heap-allocated, so the built bank outlives single tests and is freed in
    // TearDownTestSuite.
    static QTemporaryDir* bankDir;
    static QString* bankPath;
    QTemporaryDir work;
    std::unique_ptr<Tdm1> dm;
    QStringList ids, subIds;
};
QTemporaryDir* PaperBuildTest::bankDir = nullptr;
QString* PaperBuildTest::bankPath = nullptr;

TEST_F(PaperBuildTest, PageHasEveryKindInSections) {
    const PaperBuild b = buildPaper(*dm, request());
    ASSERT_TRUE(b.ok) << b.message.toStdString() << " " << b.detail.toStdString();
    // The build read the bank under one lock, and let it go.
    EXPECT_FALSE(dm->ADOConnection1.inTransaction());
    // The page goes into the qrs737cn subfolder of the work folder, under a name of exactly eight
    // digits plus ".htm".
    EXPECT_EQ(QFileInfo(b.pagePath).absolutePath(), QDir(work.path() + "/work/qrs737cn").absolutePath());
    EXPECT_TRUE(QRegularExpression("^\\d{8}\\.htm$").match(QFileInfo(b.pagePath).fileName()).hasMatch());
    const QString page = pageText(b);

    // Sections in order, each type once.
    const QStringList headings = {"一、单项选择题", "二、多项选择题", "三、判断题",
                                  "四、填空题",     "五、简答题",     "六、阅读理解"};
    // Each heading must appear after the one before. Starting at 0 also requires the first heading
    // to come after the page's first character.
    qsizetype at = 0;
    for (const QString& h : headings) {
        const qsizetype i = page.indexOf(h);
        EXPECT_GT(i, at) << h.toStdString();
        at = i;
    }
    EXPECT_TRUE(page.contains("<title>测验</title>"));

    // Numbered text with escapes, the paragraph break and the character outside GBK.
    const QString q1 = blockOf(page, ids[0]);
    EXPECT_TRUE(q1.contains("1.甲&lt;乙&gt; &amp; &quot;丙&quot;</p>"));
    // The emoji, U+1F600, has no GBK code, so it is written as the decimal reference 128512.
    EXPECT_TRUE(q1.contains("笑&#128512;"));
    // Six options give inputs A to F and no G.
    EXPECT_TRUE(q1.contains(ids[0] + "_F\"") && !q1.contains(ids[0] + "_G\""));
    EXPECT_TRUE(q1.contains("正确答案:") && q1.contains("解析:"));
    // The favourites link carries the shown number 1 as tmbh and the question id as tmid, the form
    // WebViews checks for at the hook.
    EXPECT_TRUE(q1.contains("opermark=collection&tmbh=1&tmid=" + ids[0] + "&end"));
    EXPECT_TRUE(blockOf(page, ids[1]).contains("type=\"checkbox\""));
    const QString q3 = blockOf(page, ids[2]);
    // The five options given are not used: the true/false question gets only inputs A and B.
    EXPECT_TRUE(q3.contains(ids[2] + "_B\"") && !q3.contains(ids[2] + "_C\""));

    // RTF question, answer and explanation as plain text.
    const QString q4 = blockOf(page, ids[3]);
    EXPECT_TRUE(q4.contains("4.填空 ____"));
    EXPECT_TRUE(q4.contains("正确答案:") && q4.contains("答案"));
    EXPECT_TRUE(q4.contains("解析:") && q4.contains("解释 RTF"));
    EXPECT_FALSE(q4.contains("rtf1"));
    EXPECT_TRUE(q4.contains(ids[3] + "_text"));

    // HTML content: its body after the number, its picture beside the page.
    const QString q5 = blockOf(page, ids[4]);
    // The HTML question's body goes after the number "5.", and its picture is copied beside the
    // page under the same relative path.
    EXPECT_TRUE(q5.contains("5.<p>看图：<img src=\"q5.files/p.png\"></p>"));
    EXPECT_EQ(sjtest::readFile(QFileInfo(b.pagePath).absolutePath() + "/q5.files/p.png"), "PNGDATA");

    // Compound question: no number, no inputs; its sub-questions numbered on, without favourites links.
    const QString q6 = blockOf(page, ids[5]);
    // The compound question shows no number and no inputs or answer. It keeps a favourites link
    // with tmbh=6, while its sub-questions are numbered 6 and 7 and get no link.
    EXPECT_TRUE(q6.contains(
        "<p style=\"margin-top: 7px\"><p style=\"line-height: 100%;margin-top: 20; margin-bottom: "
        "20; text-indent: 20; \">阅读下文"));
    EXPECT_FALSE(q6.contains("<input"));
    EXPECT_FALSE(q6.contains("正确答案:"));
    EXPECT_TRUE(q6.contains("opermark=collection&tmbh=6&"));
    const QString s1 = blockOf(page, subIds[0]), s2 = blockOf(page, subIds[1]);
    EXPECT_TRUE(s1.contains("6.子题一") && s1.contains(subIds[0] + "_A\""));
    EXPECT_TRUE(s2.contains("7.子题二") && s2.contains(subIds[1] + "_text"));
    EXPECT_FALSE(s1.contains("opermark=collection"));
    // Without noCopy the page carries no selection block.
    EXPECT_FALSE(page.contains("onselectstart")); // copying allowed

    // The paper question table, in page order.
    ASSERT_EQ(b.questions.size(), 8);
    const PaperQuestion& r1 = b.questions[0];
    EXPECT_EQ(r1.id, ids[0]);
    EXPECT_EQ(r1.glid, "0");
    EXPECT_EQ(r1.answerText, "B");
    // danum follows the six options and xtnum counts 1 for a plain question. The mark starts as
    // "错".
    EXPECT_EQ(r1.danum, 6);
    EXPECT_EQ(r1.xtnum, 1);
    EXPECT_EQ(r1.txmark, "单选");
    EXPECT_EQ(r1.mark, "错");
    EXPECT_EQ(b.questions[3].answerText, "答案");
    // The compound question's xtnum is 2, its number of sub-questions. Each sub-question has the
    // compound id as glid and xtnum 0.
    EXPECT_EQ(b.questions[5].xtnum, 2);
    EXPECT_EQ(b.questions[6].glid, ids[5]);
    EXPECT_EQ(b.questions[6].xtnum, 0);
    EXPECT_EQ(b.questions[7].answerText, "二");
    EXPECT_TRUE(b.questions[2].summary.startsWith("判断题干"));

    // Temporary content files are gone.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(b.pagePath).absolutePath() + "/tmp.rtf-1"));
    // Only the page file remains; q5.files is a folder and does not count.
    EXPECT_EQ(QDir(QFileInfo(b.pagePath).absolutePath()).entryList(QDir::Files).size(), 1);
}

// showhao "0" drops the number, so the text starts directly with 甲. With showda "1" the answer
// block "_2" starts hidden. errorFeedback adds a geterror link per question, and noCopy appends a
// script ending the page.
TEST_F(PaperBuildTest, SettingsVariantsAndNoCopy) {
    PaperRequest r = request();
    r.showhao = "0";
    r.showda = "1";
    r.errorFeedback = "https://example.org/fb.asp";
    r.noCopy = true;
    const PaperBuild b = buildPaper(*dm, r);
    ASSERT_TRUE(b.ok);
    const QString page = pageText(b);
    const QString q1 = blockOf(page, ids[0]);
    EXPECT_TRUE(
        q1.contains("margin-top: 7px\"><p style=\"line-height: 100%;margin-top: 20; margin-bottom: 20; "
                    "text-indent: 20; \">甲"));
    EXPECT_TRUE(q1.contains("id=\"" + ids[0] + "_2\" class=\"ShowAnswer\" style=\"display:none\""));
    EXPECT_TRUE(q1.contains("https://example.org/fb.asp?opermark=geterror&tmid=" + ids[0]));
    EXPECT_TRUE(page.trimmed().endsWith("</script>"));
    EXPECT_TRUE(page.contains("document.onselectstart"));
}

// pageWritten runs once the page file is complete but before any answer sheet row exists. The
// bytes seen then equal the final file, and the row count is 0.
TEST_F(PaperBuildTest, AnswerSheetRowsNewAndExisting) {
    // The window starts loading the page once it is whole, before the sheet is prepared.
    PaperRequest first = request();
    QString written;
    QByteArray pageThen;
    int rowsThen = -1;
    first.pageWritten = [&](const QString& page) {
        written = page;
        pageThen = sjtest::readFile(page);
        rowsThen = sjda().rowCount();
    };
    const PaperBuild b = buildPaper(*dm, first);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(written, b.pagePath);
    EXPECT_EQ(pageThen, sjtest::readFile(b.pagePath));
    EXPECT_EQ(rowsThen, 0);
    ResultSet rs = sjda();
    ASSERT_EQ(rs.rowCount(), 8);
    for (rs.first(); !rs.eof(); rs.next()) {
        // New rows are marked ttbz "1" under chapter ch1. tmid1 holds the compound id for the two
        // sub-questions and "0" for the rest.
        EXPECT_EQ(rs.asString("ttbz"), "1");
        EXPECT_EQ(rs.asString("treeid"), "ch1");
        const QString tmid = rs.asString("tmid");
        EXPECT_EQ(rs.asString("tmid1"), subIds.contains(tmid) ? ids[5] : "0") << tmid.toStdString();
    }

    // A graded paper; building again marks its rows current without adding any, on the connection the
    // first paper left open (opening it again would derive its key again).
    dm->ADOConnection2.exec("update sjda set ttbz='3', userans1='A'");
    // A temp table lives only as long as its connection. Finding it after the build shows the
    // build reused the open connection.
    dm->ADOConnection2.exec("create temp table kept(x)"); // gone with the connection
    PaperRequest r = request();
    // Rebuilding with questions 1 and 6 marks those two and the compound's two sub-questions "1".
    // The other four stay "3", no row is added, and the typed answers are kept.
    r.questionIds = {ids[0], ids[5]};
    ASSERT_TRUE(buildPaper(*dm, r).ok);
    EXPECT_NO_THROW(dm->ADOConnection2.query("select * from temp.kept"));
    rs = sjda();
    ASSERT_EQ(rs.rowCount(), 8);
    const QStringList current = {ids[0], ids[5], subIds[0], subIds[1]};
    for (rs.first(); !rs.eof(); rs.next()) {
        const QString tmid = rs.asString("tmid");
        EXPECT_EQ(rs.asString("ttbz"), current.contains(tmid) ? "1" : "3") << tmid.toStdString();
        EXPECT_EQ(rs.asString("userans1"), "A");
    }
}

TEST_F(PaperBuildTest, BudgetAndWorkingPaper) {
    // The budget is lowered by xtnum of each main question: 1 + 1 + 2 reaches 0 after the compound one.
    PaperRequest r = request();
    // The budget starts at 4. "999999" does not exist and is skipped without cost. ids[0] and
    // ids[1] take 1 each (4→2), and ids[5] takes 2 (2→0), so ids[2] and ids[3] are left out while
    // ids[5]'s sub-questions still follow it.
    r.questionIds = {ids[0], "999999", ids[1], ids[5], ids[2], ids[3]};
    r.budget = 4;
    PaperBuild b = buildPaper(*dm, r);
    ASSERT_TRUE(b.ok);
    QStringList got;
    for (const PaperQuestion& q : b.questions)
        got << q.id;
    EXPECT_EQ(got, QStringList({ids[0], ids[1], ids[5], subIds[0], subIds[1]})); // the missing id is skipped

    // A working-paper table: read in its order up to the draw limit, deleted afterwards.
    const QString zjt = work.path() + "/work/zjtable.xls";
    {
        // Scoped so the working-paper database is closed before buildPaper opens it.
        Database db;
        OpenOptions o;
        o.create = true;
        ASSERT_TRUE(db.open(zjt, {}, o));
        db.exec("CREATE TABLE zjt(oid INTEGER PRIMARY KEY, id integer, username text, stps integer)");
        // Inserted with stps 2, 1, 3. The result ids[2], ids[0] follows stps 1 and 2 rather than
        // insertion order, and drawLimit 2 drops ids[4] (stps 3).
        db.exec("insert into zjt(id,username,stps) values(?,?,2),(?,?,1),(?,?,3)",
                {ids[0], "00001", ids[2], "00003", ids[4], "00005"});
    }
    r = request();
    r.questionIds.clear();
    r.workingPaperPath = zjt;
    r.drawLimit = 2;
    b = buildPaper(*dm, r);
    ASSERT_TRUE(b.ok);
    ASSERT_EQ(b.questions.size(), 2);
    EXPECT_EQ(b.questions[0].id, ids[2]);
    EXPECT_EQ(b.questions[1].id, ids[0]);
    // The working-paper file is removed after it has been read.
    EXPECT_FALSE(QFileInfo::exists(zjt));
}

TEST_F(PaperBuildTest, FailureGivesStepCode) {
    // A bank whose question table lost its columns: reading the rows fails after the answer database.
    const QString copy = work.path() + "/broken/kydata.gdb";
    QDir().mkpath(work.path() + "/broken");
    ASSERT_TRUE(QFile::copy(*bankPath, copy));
    dm->closeConnection1();
    dm->bankPath = copy;
    ASSERT_EQ(dm->openBank(0), 1);
    // Replacing tk with an id-only table makes reading the questions fail after the answer
    // database step. This yields step code C5.
    dm->ADOConnection1.exec("ALTER TABLE tk RENAME TO tk_old");
    dm->ADOConnection1.exec("CREATE TABLE tk(id INTEGER PRIMARY KEY)");

    sjtest::RecordingPrompter prompter{true};
    const PaperBuild b = buildPaper(*dm, request(), &prompter);
    EXPECT_FALSE(b.ok);
    EXPECT_EQ(b.message, "组卷出错C5");
    // The failure message goes to the prompter exactly once and matches the returned message. No
    // page path or question rows are returned.
    EXPECT_EQ(prompter.messages, QStringList{"组卷出错C5"});
    EXPECT_TRUE(b.pagePath.isEmpty());
    EXPECT_TRUE(b.questions.isEmpty());
    EXPECT_FALSE(dm->ADOConnection1.inTransaction()); // let go on the failure too
}

TEST_F(PaperBuildTest, DamagedContentGivesEmptyText) {
    // A content field that unpacks to nothing shows as empty text; the paper is still built.
    const QString copy = work.path() + "/damaged/kydata.gdb";
    QDir().mkpath(work.path() + "/damaged");
    ASSERT_TRUE(QFile::copy(*bankPath, copy));
    dm->closeConnection1();
    dm->bankPath = copy;
    ASSERT_EQ(dm->openBank(0), 1);
    // The ten bytes keep their four leading zero bytes because the size is passed explicitly.
    dm->ADOConnection1.exec("update tk set zs=? where id=?",
                            {QByteArray("\0\0\0\0broken", 10), ids[0].toLongLong()});
    PaperRequest r = request();
    r.questionIds = {ids[0]};
    const PaperBuild b = buildPaper(*dm, r);
    ASSERT_TRUE(b.ok);
    const QString q1 = blockOf(pageText(b), ids[0]);
    // The answer heading still appears. No 解析 section is written for question 1, although kYaml
    // gave it the explanation 因为B.
    EXPECT_TRUE(q1.contains("正确答案:"));
    EXPECT_FALSE(q1.contains("解析:"));
}

} // namespace
