// SPDX-License-Identifier: GPL-3.0-or-later
// Grading a paper against a fixture bank's remarks and real answer and statistics databases; showing and
// hiding all answers; answering again.
#include "answering/answerclock.h"
#include "answering/answerreading.h"
#include "answering/grading.h"
#include "answeringfakes.h"
#include "base/busy.h"
#include "recordingprompter.h"
#include "store/answerdbs.h"
#include "store/datamodule.h"
#include "store/secrets.h"
#include "testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

using namespace sj;

namespace {

// Fixture bank: its id GRADE01 names the answer and statistics databases, and its remarks give
// 还需努力 below 60 and 良好 below 90; RemarkBounds shows what 90 and above gives.
const char* kBank = R"(
bank:
  id: GRADE01
tree:
  - text: 第一章
    key: c1
remarks:
  - {below: 60, text: 还需努力}
  - {below: 90, text: 良好}
)";

// A question with a glid other than "0" is a part of the compound with that id, so its xtnum is
// forced to 0; row("7", ..., "6") is a part of compound 6.
PaperQuestion row(const QString& id, const QString& kind, const QString& answer, double fz, int danum = 4,
                  const QString& glid = "0", int xtnum = 1) {
    PaperQuestion q;
    q.id = id;
    q.glid = glid;
    q.txmark = kind;
    q.answerText = answer;
    q.fz = fz;
    q.danum = danum;
    q.xtnum = glid == "0" ? xtnum : 0;
    return q;
}

class GradingTest : public ::testing::Test {
protected:
    // The bank is only read (remarks): one for all cases.
    static void SetUpTestSuite() {
        // The bank directory is built once per suite and held by pointer so TearDownTestSuite can
        // delete it, removing the files.
        bankDir = new QTemporaryDir;
        bankPath = sjtest::buildFixtureBank(kBank, bankDir->path());
    }
    static void TearDownTestSuite() {
        delete bankDir;
        bankDir = nullptr;
    }
    static inline QTemporaryDir* bankDir = nullptr;
    static inline QString bankPath;

    // Every test gets its own work folder and databases under tmp, so sheets, statistics and score
    // records never leak between tests.
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        ASSERT_FALSE(bankPath.isEmpty());
        dm.setWorkFolder(tmp.filePath("work/"));
        dm.bankPath = bankPath;
        ASSERT_EQ(dm.openBank(1), 1);
        // Data-module messages go to the same list as prompter messages, so tests compare all text
        // the user would see in one place.
        dm.messageSink = [this](const QString& m) { prompter.messages << m; };
        // The answer folder must exist before the answer database path inside it is created.
        QDir().mkpath(userdb::answerFolder(tmp.path()));
        g.answerDbPath = userdb::answerPath(tmp.path(), "GRADE01");
        g.answerDbPassword = Secrets::get().answers;
        g.statsDbPath = userdb::statsPath(tmp.path(), "GRADE01");
        g.statsDbPassword = Secrets::get().statsPassword("GRADE01");
        g.paperTitle = "第一次测验";
        g.answerClock = &ac;
        // Records each busy switch, so a test can check that a run turned busy on and then off
        // exactly once.
        g.onBusy = [this](bool on) { busy << on; };
    }

    // What the paper build leaves: a sheet row per question, marked as belonging to the current paper.
    void prepareSheet() {
        // Creates both databases, then one sjda row per question with ttbz '1' and the compound id
        // in tmid1; an untouched row therefore reads "||1" through sheet().
        ASSERT_TRUE(createansit(dm, g.answerDbPath, g.answerDbPassword));
        ASSERT_TRUE(createtjdata(dm, g.statsDbPath, g.statsDbPassword));
        for (const PaperQuestion& q : paper)
            dm.exeSql2("Insert Into sjda(tmid,tmid1,treeid,ttbz) Values(?,?,'c1','1')",
                       {q.id.toLongLong(), q.glid.toLongLong()});
        // Starts timing the attempt; the fake clock moves only when a test advances it and ticks
        // ac.
        ac.startAttempt();
    }

    ResultSet answers(const QString& sql) { return dm.ADOConnection2.query(sql); }
    ResultSet stats(const QString& sql) { return dm.ADOConnection3.query(sql); }
    int count(Database& db, const QString& table) {
        return int(db.query("select count(*) from " + table).valueAt(0, 0).toLongLong());
    }
    // anspg|userans1|ttbz of a sheet row.
    QString sheet(const QString& id) {
        // The id is pasted into the SQL; tests pass numeric ids only.
        ResultSet r = answers("select anspg,userans1,ttbz from sjda where tmid=" + id);
        return r.asString("anspg") + "|" + r.asString("userans1") + "|" + r.asString("ttbz");
    }

    QTemporaryDir tmp;
    Tdm1 dm;
    sjtest::FakeView view;
    sjtest::RecordingPrompter prompter{true}; // questions answered yes
    sjtest::FakeClock clock;
    // The clock is declared after the fake clock it reads, so members are constructed in a usable
    // order.
    AnswerClock ac{clock};
    PaperQuestions paper;
    // Declared after dm, view, prompter, paper and clock, so all of them are constructed before g.
    PaperGrading g{dm, view, prompter, paper, clock};
    QList<bool> busy;
};

// A paper with every kind, a compound question and a row without a correct answer.
class FullPaper : public GradingTest {
protected:
    // Scoring worth: 1 single A 2 points, 2 multi BD 2, 3 judgement 错 1, 4 填空 北京 1, 5 简答 it's 1,
    // compound 6 with parts 7 (C) and 8 (A) 3 each, and 9 with no correct answer 5. Neither 6 nor
    // 9 is graded, so the total is 2+2+1+1+1+3+3 = 13.
    void SetUp() override {
        GradingTest::SetUp();
        paper = {row("1", "单选", "A", 2),         row("2", "多选", "BD", 2),
                 row("3", "判断", "错", 1, 2),     row("4", "填空", "北京", 1, 0),
                 row("5", "简答", "it's", 1, 0),   row("6", "其它", "", 10, 0, "0", 2),
                 row("7", "单选", "C", 3, 4, "6"), row("8", "单选", "A", 3, 4, "6"),
                 row("9", "单选", "", 5)};
        prepareSheet();
        // Answers: 1, 2, 3 and 5 are right (2+2+1+1 = 6 points); 4 has a trailing space, 7 is
        // ticked B instead of C and 8 is left empty, so three are wrong.
        view.check("1_A");
        view.check("2_D");
        view.check("2_B");
        view.check("3_B");
        view.type("4_text", "北京 "); // trailing space: wrong
        view.type("5_text", "it's");
        view.check("7_B");
        // Five one-second ticks: the score record's time reads 0:0:5.
        for (int i = 0; i < 5; ++i) {
            clock.advance(1);
            ac.tick();
        }
    }
};

TEST_F(FullPaper, GradingWritesSheetStatisticsAndScoreRecord) {
    const GradingResult r = g.BitBtn1Click();
    ASSERT_TRUE(r.graded) << r.message.toStdString();

    // One read of the whole page.
    ASSERT_EQ(view.reads.size(), 1);
    EXPECT_EQ(view.reads[0], inputIds(paper));

    EXPECT_EQ(r.total, 13);
    EXPECT_EQ(r.score, 6);
    EXPECT_EQ(r.rightCount, 4);
    EXPECT_EQ(r.wrongCount, 3);
    EXPECT_EQ(prompter.questions, QStringList{"批改后成绩是否写入统计？"});
    // One message: score, right and wrong counts, then 还需努力 because 6 is below 60.
    EXPECT_EQ(prompter.messages, QStringList{"得分：6分 答对：4题 答错：3题\r\n还需努力"});
    EXPECT_EQ(busy, QList<bool>({true, false}));
    EXPECT_FALSE(ac.clockRunning());

    // Graded rows get the mark, the student's answer and ttbz 3; rows 6 and 9 keep "||1". The
    // straight apostrophe of row 5's answer is stored as ‘.
    const struct {
        const char* id;
        const char* sheet;
    } rows[] = {{"1", "对|A|3"}, {"2", "对|BD|3"}, {"3", "对|B|3"}, {"4", "错|北京 |3"}, {"5", "对|it‘s|3"},
                {"6", "||1"},    {"7", "错|B|3"},  {"8", "错||3"},  {"9", "||1"}};
    for (const auto& c : rows)
        EXPECT_EQ(sheet(c.id), QString(c.sheet)) << c.id;
    EXPECT_EQ(paper[1].mark, "对");
    EXPECT_EQ(paper[3].mark, "错");
    EXPECT_EQ(paper[4].userAnswer, "it‘s");

    // Standard kinds count in tjsj, with the option flags of the answer.
    ResultSet t = stats("select tmid,tmid1,tm,dtnum,ddnum,dcnum,anum,bnum,cnum,dnum,enum,fnum,gnum from tjsj "
                        "order by tmid");
    QStringList got;
    for (t.first(); !t.eof(); t.next()) {
        QStringList f;
        for (int c = 0; c < t.columnCount(); ++c)
            f << t.value(c).toString();
        got << f.join(',');
    }
    EXPECT_EQ(got,
              QStringList({"1,0,,1,1,0,1,0,0,0,0,0,0", "2,0,,1,1,0,0,1,0,1,0,0,0", "3,0,,1,1,0,0,1,0,0,0,0,0",
                           "7,0,,1,0,1,0,1,0,0,0,0,0", "8,0,,1,0,1,0,0,0,0,0,0,0"}));
    // Free-text kinds keep the latest answer in otherdb.
    ResultSet o = stats("select tmid,rightda1,rightda2,userans1,userans2,stuxh from otherdb order by tmid");
    ASSERT_EQ(o.rowCount(), 2);
    EXPECT_EQ(o.asString("rightda1"), "北京");
    EXPECT_EQ(o.asString("userans2"), "北京 ");
    o.next();
    EXPECT_EQ(o.asString("userans1"), "it‘s");
    EXPECT_EQ(o.asString("rightda2"), "it‘s");

    // One score record carries the paper title, score, elapsed time in unpadded h:m:s and the
    // counts; its id is the one returned in the result.
    ResultSet s = answers("select * from stucj");
    ASSERT_EQ(s.rowCount(), 1);
    EXPECT_EQ(s.asString("sjname"), "第一次测验");
    EXPECT_EQ(s.asDouble("stucj"), 6);
    EXPECT_EQ(s.asString("dttime"), "0:0:5");
    EXPECT_EQ(s.asInt("rightnum"), 4);
    EXPECT_EQ(s.asInt("errornum"), 3);
    EXPECT_EQ(s.asString("savetime"), "2024-03-01 08:00:05");
    EXPECT_EQ(s.asInt("id"), r.recordId);
    // sjrecord links every question of the paper to the score record, the ungraded 6 and 9
    // included.
    ResultSet rec = answers("select sjid,tmid from sjrecord order by id");
    QStringList tmids;
    for (rec.first(); !rec.eof(); rec.next()) {
        EXPECT_EQ(rec.asInt("sjid"), r.recordId);
        tmids << rec.asString("tmid");
    }
    EXPECT_EQ(tmids, QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "9"}));

    // Page: marks of the graded rows only, then every answer shown.
    const QString js = view.allScripts();
    EXPECT_TRUE(js.contains(markRightScript("1")));
    EXPECT_TRUE(js.contains(markWrongScript("4")));
    EXPECT_TRUE(js.contains(markWrongScript("8")));
    EXPECT_FALSE(js.contains("'6_RIGHT'"));
    EXPECT_FALSE(js.contains("'9_"));
    EXPECT_TRUE(js.contains(showAnswerScript("7", "1")));
    EXPECT_EQ(g.showAllCaption(), "隐藏全部答案");
    EXPECT_LE(view.scripts.size(), 2);

    // Grading again counts the answers a second time and adds a second record.
    view.check("4_text", false);
    view.type("4_text", "北京");
    const GradingResult again = g.BitBtn1Click();
    EXPECT_EQ(again.score, 7);
    EXPECT_EQ(stats("select dtnum from tjsj where tmid=1").valueAt(0, 0).toInt(), 2);
    EXPECT_EQ(sheet("4"), "对|北京|3");
    EXPECT_EQ(count(dm.ADOConnection2, "stucj"), 2);
    EXPECT_EQ(count(dm.ADOConnection2, "sjrecord"), 18);
}

// A judgement records the button the student ticked and is graded against the stored answer, which may
// be written as 对/错 or as A/B; an unanswered one records nothing and counts no option.
TEST_F(GradingTest, JudgementsRecordTheTickedChoice) {
    // 1 stores 错 and is ticked A (wrong); 2 stores 对 and is left empty (wrong, no answer); 3
    // stores A and is ticked A (right); 4 stores B with danum 0 and is ticked B (right).
    paper = {row("1", "判断", "错", 1, 2), row("2", "判断", "对", 1, 2), row("3", "判断", "A", 1, 2),
             row("4", "判断", "B", 1, 0)};
    prepareSheet();
    view.check("1_A"); // 对 on a 错 question
    view.check("3_A");
    view.check("4_B");
    const GradingResult r = g.BitBtn1Click();
    ASSERT_TRUE(r.graded);
    EXPECT_EQ(r.rightCount, 2);
    EXPECT_EQ(r.wrongCount, 2);
    EXPECT_EQ(sheet("1"), "错|A|3");
    EXPECT_EQ(sheet("2"), "错||3");
    EXPECT_EQ(sheet("3"), "对|A|3");
    EXPECT_EQ(sheet("4"), "对|B|3");
    // Option counters anum,bnum follow the choice.
    ResultSet t = stats("select tmid,anum,bnum from tjsj order by tmid");
    QStringList got;
    for (t.first(); !t.eof(); t.next())
        got << t.asString("tmid") + ":" + t.asString("anum") + t.asString("bnum");
    // Each entry is tmid, then anum and bnum: "1:10" means option A was counted and B was not.
    EXPECT_EQ(got, QStringList({"1:10", "2:00", "3:10", "4:01"}));
}

TEST_F(FullPaper, WithoutStatisticsOnlyTheSheetIsWritten) {
    // Answering no to the statistics question still grades the sheet but writes no score record,
    // links or counts.
    prompter.otherwise = false;
    const GradingResult r = g.BitBtn1Click();
    ASSERT_TRUE(r.graded);
    EXPECT_FALSE(r.wroteStats);
    EXPECT_EQ(sheet("2"), "对|BD|3");
    EXPECT_EQ(count(dm.ADOConnection2, "stucj"), 0);
    EXPECT_EQ(count(dm.ADOConnection2, "sjrecord"), 0);
    EXPECT_EQ(count(dm.ADOConnection3, "tjsj"), 0);
}

TEST_F(FullPaper, FailureMidRunLeavesNothingWritten) {
    // The free-text statistics table is gone: the run fails at question 4, after rows 1 to 3 were written.
    dm.ADOConnection3.exec("DROP TABLE otherdb");
    QStringList logged;
    // The failure message is both shown and logged, word for word the same.
    g.log = [&](const QString& m) { logged << m; };
    const GradingResult r = g.BitBtn1Click();
    EXPECT_TRUE(r.failed);
    EXPECT_FALSE(r.graded);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].startsWith("批改试卷出错：")) << prompter.messages[0].toStdString();
    EXPECT_EQ(logged, prompter.messages);
    EXPECT_EQ(busy, QList<bool>({true, false}));
    EXPECT_EQ(count(dm.ADOConnection2, "stucj"), 0);
    EXPECT_EQ(count(dm.ADOConnection2, "sjrecord"), 0);
    EXPECT_EQ(count(dm.ADOConnection3, "tjsj"), 0);
    for (const char* id : {"1", "2", "3"})
        EXPECT_EQ(sheet(id), "||1") << id;
    EXPECT_TRUE(view.scripts.isEmpty()); // no marks for a run that was not stored
    EXPECT_EQ(paper[0].mark, "错");
}

TEST_F(FullPaper, StatisticsAndScoreRecordAreCommittedTogether) {
    // Another reader holds the answer database, so its commit cannot go through: the statistics, written
    // in the same run, must not be kept either (no counts without their score record).
    Database reader;
    // The open read transaction holds a shared lock on the answer database, so grading cannot
    // commit there; a busy timeout of 10 ms makes that fail quickly instead of waiting.
    ASSERT_TRUE(reader.open(g.answerDbPath, Secrets::get().answers));
    reader.exec("BEGIN");
    reader.query("select count(*) from sjda");
    sqlite3_busy_timeout(dm.ADOConnection2.handle(), 10);
    const GradingResult r = g.BitBtn1Click();
    reader.exec("COMMIT");
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(count(dm.ADOConnection3, "tjsj"), 0);
    EXPECT_EQ(count(dm.ADOConnection3, "otherdb"), 0);
    EXPECT_EQ(count(dm.ADOConnection2, "stucj"), 0);
    EXPECT_EQ(sheet("1"), "||1");

    // The statistics database was let go: the next run attaches it again and stores everything.
    const GradingResult again = g.BitBtn1Click();
    ASSERT_TRUE(again.graded) << again.message.toStdString();
    EXPECT_EQ(count(dm.ADOConnection3, "tjsj"), 5);
    EXPECT_EQ(count(dm.ADOConnection2, "stucj"), 1);
    ResultSet attached = dm.ADOConnection2.query("pragma database_list");
    for (attached.first(); !attached.eof(); attached.next())
        EXPECT_NE(attached.asString("name"), "tj");
}

TEST_F(FullPaper, MissingPageElementStopsBeforeAnyWrite) {
    // A missing page element stops the run at the page read, before the sheet or score record is
    // touched.
    view.allExist = false;
    const GradingResult r = g.BitBtn1Click();
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(sheet("1"), "||1");
    EXPECT_EQ(count(dm.ADOConnection2, "stucj"), 0);
}

TEST_F(FullPaper, TimeLimitTickUnderTheStatisticsQuestionGradesOnce) {
    // The time-up handler calls grading again while the first run is still waiting on the
    // statistics question; with the shared busy guard the test expects one question, one score
    // record and the guard free afterwards.
    Busy guard;
    g.busyGuard = &guard;
    ac.setLimitSeconds(60);
    ac.startAttempt();
    int timeUps = 0;
    ac.onTimeUp = [&] {
        ++timeUps;
        g.BitBtn1Click();
    };
    // The question box is open: the loop runs, and the one-second timer finds the limit exceeded.
    prompter.whileAsking = [&](const QString&) {
        clock.advance(61);
        ac.tick();
    };
    const GradingResult r = g.BitBtn1Click();
    ASSERT_TRUE(r.graded) << r.message.toStdString();
    EXPECT_EQ(timeUps, 1);
    EXPECT_EQ(prompter.questions.size(), 1);
    EXPECT_EQ(count(dm.ADOConnection2, "stucj"), 1);
    EXPECT_FALSE(guard.isBusy());
}

TEST_F(FullPaper, PageTimeOutIsToldAsSuchAndTheClockGoesOn) {
    // A page read that times out fails with its own message, writes nothing and leaves the clock
    // running: 5 seconds from setup plus one more read 0:0:6.
    view.timesOut = true;
    ASSERT_TRUE(ac.clockRunning());
    const GradingResult r = g.BitBtn1Click();
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(prompter.messages, QStringList{"批改试卷出错：读取试卷页面超时"});
    EXPECT_EQ(sheet("1"), "||1");
    EXPECT_TRUE(ac.clockRunning());
    clock.advance(1);
    ac.tick();
    EXPECT_EQ(ac.clockText(), "0:0:6");
}

TEST_F(GradingTest, PercentageStoredWithOneDecimalShownRounded) {
    // Three one-point singles, two right: 2/3 of 100 is stored with one decimal as 66.7, while the
    // message rounds it to 67 and, below 90, adds 良好.
    paper = {row("1", "单选", "A", 1), row("2", "单选", "A", 1), row("3", "单选", "A", 1)};
    prepareSheet();
    view.check("1_A");
    view.check("2_A");
    g.percentage = true;
    const GradingResult r = g.BitBtn1Click();
    EXPECT_DOUBLE_EQ(r.score, 66.7);
    EXPECT_DOUBLE_EQ(answers("select stucj from stucj").valueAt(0, 0).toDouble(), 66.7);
    EXPECT_EQ(prompter.messages.value(0), "得分：67分 答对：2题 答错：1题\r\n良好");
}

TEST_F(GradingTest, EmptyPaperAndPaperWithoutAnswersScoreZero) {
    // First an empty paper, then two questions without correct answers: either way the total is 0,
    // and the score stays 0 even in percentage mode, with 还需努力 as remark.
    for (bool withRows : {false, true}) {
        paper.clear();
        if (withRows) paper = {row("11", "单选", "", 2), row("12", "填空", "", 2)};
        prepareSheet();
        g.percentage = withRows;
        prompter.clear();
        const GradingResult r = g.BitBtn1Click();
        ASSERT_TRUE(r.graded);
        EXPECT_EQ(r.score, 0);
        EXPECT_EQ(r.total, 0);
        EXPECT_EQ(prompter.messages.value(0), "得分：0分 答对：0题 答错：0题\r\n还需努力");
        ResultSet s = answers("select * from stucj where id=" + QString::number(r.recordId));
        EXPECT_EQ(s.asInt("rightnum"), 0);
        EXPECT_EQ(s.asInt("errornum"), 0);
    }
}

TEST_F(GradingTest, RemarkBounds) {
    // Below 60 gives 还需努力 and 60 to 89 give 良好, both after the counts; from 90 on the message
    // shows only the score and 继续努力!.
    const struct {
        int score;
        const char* message;
    } cases[] = {{59, "得分：59分 答对：1题 答错：2题\r\n还需努力"},
                 {60, "得分：60分 答对：1题 答错：2题\r\n良好"},
                 {89, "得分：89分 答对：1题 答错：2题\r\n良好"},
                 {90, "得分：90分\r\n继续努力!"},
                 {95, "得分：95分\r\n继续努力!"}};
    for (const auto& c : cases)
        EXPECT_EQ(g.showpy(c.score, 1, 2), QString(c.message)) << c.score;
}

// An unloaded page stops grading with one message. A refused password stops it silently, before
// the statistics question, leaving the clock running and the sheet untouched.
TEST_F(GradingTest, StopsWithoutPageOrPassword) {
    paper = {row("1", "单选", "A", 1)};
    prepareSheet();
    view.loaded = false;
    EXPECT_FALSE(g.BitBtn1Click().graded);
    EXPECT_EQ(prompter.messages, QStringList{"没有试卷内容！无法操作"});

    view.loaded = true;
    g.passwordGate = [] { return false; };
    EXPECT_FALSE(g.BitBtn1Click().graded);
    EXPECT_TRUE(prompter.questions.isEmpty());
    EXPECT_TRUE(ac.clockRunning());
    EXPECT_EQ(sheet("1"), "||1");
}

// otherdb keeps one row per student number: 007 answers twice and 008 once, so two rows remain,
// with 007 holding its latest answer 丁.
TEST_F(GradingTest, StudentAnswersOfFreeTextAreKeptPerStudent) {
    paper = {row("1", "问答题", "甲", 1, 0)};
    prepareSheet();
    g.studentName = "张三";
    g.studentNumber = "007";
    view.type("1_text", "乙");
    g.BitBtn1Click();
    g.studentNumber = "008";
    view.type("1_text", "丙");
    g.BitBtn1Click();
    g.studentNumber = "007";
    view.type("1_text", "丁");
    g.BitBtn1Click();
    ResultSet o = stats("select stuxh,userans1 from otherdb order by stuxh");
    ASSERT_EQ(o.rowCount(), 2);
    EXPECT_EQ(o.asString("userans1"), "丁");
    o.next();
    EXPECT_EQ(o.asString("userans1"), "丙");
}

TEST_F(GradingTest, TimeLimitGradesByItself) {
    paper = {row("1", "单选", "A", 1)};
    prepareSheet();
    view.check("1_A");
    ac.onTimeUp = [this] { g.BitBtn1Click(); };
    // With a 60-second limit the 61st tick grades by itself; the statistics question is still
    // asked and the recorded time is 0:1:1.
    ac.setLimitSeconds(60);
    ac.startAttempt();
    for (int i = 0; i < 61; ++i) {
        clock.advance(1);
        ac.tick();
    }
    EXPECT_EQ(prompter.questions.size(), 1); // still asked about statistics
    EXPECT_EQ(sheet("1"), "对|A|3");
    EXPECT_EQ(answers("select dttime from stucj").valueAt(0, 0).toString(), "0:1:1");
}

TEST_F(GradingTest, ShowHideAllAnswersAndRedo) {
    paper = {row("1", "单选", "A", 1), row("2", "填空", "x", 1, 0), row("3", "其它", "", 1, 0, "0", 2),
             row("4", "单选", "", 1)};
    prepareSheet();

    // While the grade password is needed, showing all answers is refused until the paper is
    // graded, and no script is sent.
    g.gradePasswordNeeded = [] { return true; };
    EXPECT_FALSE(g.BitBtn2Click());
    EXPECT_EQ(prompter.messages, QStringList{"请批改试卷后，再显示全部答案"});
    EXPECT_TRUE(view.scripts.isEmpty());

    g.gradePasswordNeeded = [] { return false; };
    ASSERT_TRUE(g.BitBtn2Click());
    EXPECT_EQ(g.showAllCaption(), "隐藏全部答案");
    ASSERT_EQ(view.scripts.size(), 1);
    // Rows 1 and 2 are shown with "1"; the compound 3 and row 4, which has no correct answer, get
    // nothing.
    EXPECT_TRUE(view.scripts[0].contains(showAnswerScript("1", "1")));
    EXPECT_TRUE(view.scripts[0].contains(showAnswerScript("2", "1")));
    EXPECT_FALSE(view.scripts[0].contains("'4_RIGHTDA'"));

    view.scripts.clear();
    ASSERT_TRUE(g.BitBtn2Click());
    EXPECT_EQ(g.showAllCaption(), "显示全部答案");
    // Hiding sends one call with the hide scripts of the same two rows, and the caption turns
    // back.
    EXPECT_EQ(view.scripts, QStringList{hideAnswerScript("1", "1") + hideAnswerScript("2", "1")});

    view.scripts.clear();
    g.BitBtn2Click();
    for (int i = 0; i < 7; ++i) {
        clock.advance(1);
        ac.tick();
    }
    view.scripts.clear();
    // Answering again sends two calls: one clearing every input, then one removing marks and
    // hiding answers of 1 and 2 with "0" and removing the marks of 4. The caption resets and the
    // clock starts again from 0:0:0.
    ASSERT_TRUE(g.BitBtn3Click());
    ASSERT_EQ(view.scripts.size(), 2);
    EXPECT_EQ(view.scripts[0], clearInputsScript(paper));
    EXPECT_EQ(view.scripts[1], removeMarksScript("1") + hideAnswerScript("1", "0") + removeMarksScript("2") +
                                   hideAnswerScript("2", "0") + removeMarksScript("4"));
    EXPECT_EQ(g.showAllCaption(), "显示全部答案");
    EXPECT_EQ(ac.clockText(), "0:0:0");

    // With no page loaded, answering again and showing all answers both refuse, each showing one
    // message.
    view.loaded = false;
    prompter.clear();
    EXPECT_FALSE(g.BitBtn3Click());
    EXPECT_FALSE(g.BitBtn2Click());
    EXPECT_EQ(prompter.messages.size(), 2);
}

} // namespace
