// SPDX-License-Identifier: GPL-3.0-or-later
// The outbox entry of a grading: written in the grading's own transaction (with the score record, or not at
// all), holding ids, answers, right or wrong and scores but none of the bank's content.
#include "answering/answerclock.h"
#include "answering/grading.h"
#include "answeringfakes.h"
#include "classmode/classsession.h"
#include "classmode/outbox.h"
#include "recordingprompter.h"
#include "store/answerdbs.h"
#include "store/datamodule.h"
#include "store/secrets.h"
#include "testsupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace sj;

namespace {

// One chapter c1 and no questions; SetUp links the paper's questions to c1 through sjda.
const char* kBank = R"(
bank:
  id: CLASS01
tree:
  - text: 第一章
    key: c1
)";

PaperQuestion row(const QString& id, const QString& kind, const QString& answer, double fz) {
    PaperQuestion q;
    q.id = id;
    q.glid = "0";
    q.txmark = kind;
    q.answerText = answer;
    q.fz = fz;
    q.danum = 4;
    q.xtnum = 1;
    return q;
}

class ClassGrading : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        dm.setWorkFolder(tmp.filePath("work/"));
        dm.bankPath = sjtest::buildFixtureBank(kBank, tmp.filePath("bank"));
        ASSERT_EQ(dm.openBank(1), sj::Tdm1::Connection::Connected);
        QDir().mkpath(userdb::answerFolder(tmp.path()));
        g.answerDbPath = userdb::answerPath(tmp.path(), "CLASS01");
        g.answerDbPassword = Secrets::get().answers;
        g.statsDbPath = userdb::statsPath(tmp.path(), "CLASS01");
        g.statsDbPassword = Secrets::get().statsPassword("CLASS01");
        g.paperTitle = "第一次测验";
        g.answerClock = &ac;
        // Points 2, 2 and 1 make a total of 5, the entry's total.
        paper = {row("11", "单选", "A", 2), row("12", "多选", "BD", 2), row("13", "填空", "秘密答案", 1)};
        ASSERT_TRUE(createansit(dm, g.answerDbPath, g.answerDbPassword));
        ASSERT_TRUE(createtjdata(dm, g.statsDbPath, g.statsDbPassword));
        for (const PaperQuestion& q : paper)
            dm.exeSql2("Insert Into sjda(tmid,tmid1,treeid,ttbz) Values(?,0,'c1','1')", {q.id.toLongLong()});
        ac.startAttempt();
        // Question 11 gets A (right), 12 gets only B of BD (wrong), 13 a text other than its
        // answer (wrong): score 2, right 1, wrong 2.
        view.check("11_A");
        view.check("12_B");
        view.type("13_text", "我的答案");
        // Entries are kept under class code k1 with bank CLASS01.
        g.onCommitting = outboxHook("k1", "CLASS01");
    }
    // Counts rows of a table in the answers database, where the outbox entries are also kept.
    int rows(const QString& table) {
        return int(dm.answers().query("select count(*) from " + table).valueAt(0, 0).toLongLong());
    }

    QTemporaryDir tmp;
    Tdm1 dm;
    sjtest::FakeView view;
    sjtest::RecordingPrompter prompter{true};
    sjtest::FakeClock clock;
    // Declared after clock, which it refers to, so clock is built first.
    AnswerClock ac{clock};
    PaperQuestions paper;
    // Declared last because it refers to dm, view, prompter, paper and clock, which must be
    // constructed before it.
    PaperGrading g{dm, view, prompter, paper, clock};
};

TEST_F(ClassGrading, AGradingWithItsScoreRecordWritesOneEntryOfIdsAnswersAndScores) {
    const GradingResult r = g.BitBtn1Click();
    ASSERT_TRUE(r.graded);
    ASSERT_EQ(outbox::count(dm.answers(), "k1"), 1);
    const QList<outbox::Entry> entries = outbox::pending(dm.answers(), "k1", 10);
    const QJsonObject o = QJsonDocument::fromJson(entries[0].payload).object();
    EXPECT_EQ(o["id"].toString(), entries[0].id);
    EXPECT_EQ(o["bank"].toString(), "CLASS01");
    EXPECT_EQ(o["score"].toDouble(), 2);
    EXPECT_EQ(o["total"].toDouble(), 5);
    EXPECT_EQ(o["right"].toInt(), 1);
    EXPECT_EQ(o["wrong"].toInt(), 2);
    // Only the date and time to the second are compared; anything after the 19th character is
    // ignored.
    EXPECT_EQ(o["at"].toString().left(19), "2024-03-01T08:00:00");
    const QJsonArray answers = o["answers"].toArray();
    ASSERT_EQ(answers.size(), 3);
    EXPECT_EQ(answers[0].toObject()["q"].toString(), "11");
    EXPECT_EQ(answers[0].toObject()["a"].toString(), "A");
    EXPECT_TRUE(answers[0].toObject()["r"].toBool());
    EXPECT_EQ(answers[1].toObject()["a"].toString(), "B");
    EXPECT_FALSE(answers[1].toObject()["r"].toBool());
    EXPECT_EQ(answers[2].toObject()["a"].toString(), "我的答案");
    // Neither the title nor a correct answer leaves the machine.
    EXPECT_FALSE(entries[0].payload.contains("秘密答案"));
    EXPECT_FALSE(entries[0].payload.contains("第一次测验"));
    // "BD" is question 12's correct answer.
    EXPECT_FALSE(entries[0].payload.contains("\"BD\""));

    // A second grading: a second entry with an id of its own.
    ASSERT_TRUE(g.BitBtn1Click().graded);
    const QList<outbox::Entry> two = outbox::pending(dm.answers(), "k1", 10);
    ASSERT_EQ(two.size(), 2);
    EXPECT_NE(two[0].id, two[1].id);
    // A later grading gets a later seq, so pending returns them in order.
    EXPECT_LT(two[0].seq, two[1].seq);
}

TEST_F(ClassGrading, AGradingKeptOutOfTheStatisticsSendsNothing) {
    // Answering no to the prompt keeps the grading out of the statistics, and then no entry is
    // written either.
    prompter.answers = {false};
    ASSERT_TRUE(g.BitBtn1Click().graded);
    EXPECT_EQ(outbox::count(dm.answers(), "k1"), 0);
}

TEST_F(ClassGrading, AGradingThatFailsAfterItsEntryKeepsNeitherTheEntryNorTheScore) {
    auto write = outboxHook("k1", "CLASS01");
    // Writes the entry as usual, then fails inside the same transaction.
    g.onCommitting = [&](Database& db, const GradingResult& r, const QList<GradedQuestion>& q) {
        write(db, r, q);
        // The entry is visible on the grading's own connection before the commit.
        ASSERT_EQ(outbox::count(db, "k1"), 1); // written, not yet committed
        throw SqlError("disk full");
    };
    const GradingResult r = g.BitBtn1Click();
    EXPECT_TRUE(r.failed);
    // The failed transaction is rolled back: no score record in main.stucj and no outbox entry.
    EXPECT_EQ(rows("main.stucj"), 0);
    EXPECT_EQ(outbox::count(dm.answers(), "k1"), 0);
}

} // namespace
