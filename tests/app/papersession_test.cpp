// SPDX-License-Identifier: GPL-3.0-or-later
// The paper's road without a window: a real bank, real answer and statistics databases and a stand-in page
// that records what it is told and answers loads and reads when the test says so. Assembly, build, load,
// the attempt, grading, review and "重新答题"; the time limit graded exactly once, also when it runs out
// while another long operation holds the application.
#include "answeringfakes.h"
#include "app/papersession.h"
#include "app/runpaths.h"
#include "browse/chaptertree.h"
#include "recordingprompter.h"
#include "store/datamodule.h"
#include "store/secrets.h"
#include "store/sqlengine.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace sj;
using State = PaperSession::State;

namespace {

const char* kBank = R"(
bank:
  id: SESSION01
tree:
  - text: 第一章
    key: c1
questions:
  - {chapter: c1, kind: 单选, score: 2, question: 单选题, answer: B}
  - {chapter: c1, kind: 判断, score: 2, question: 判断题, answer: 对}
  - {chapter: c1, kind: 填空, score: 2, question: 填空题, answer: 北京}
remarks:
  - {below: 60, text: 还需努力}
  - {below: 101, text: 很好}
)";

class NoDialog : public PasswordAsker {
public:
    void openPasswordDialog(const PasswordDialogRequest&) override { ++opened; }
    void closePasswordDialog() override {}
    int opened = 0;
};

class PaperSessionTest : public ::testing::Test {
protected:
    virtual const char* bankText() const { return kBank; }
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        const QString program = root.filePath("bank") + "/";
        ASSERT_FALSE(sjtest::buildFixtureBank(bankText(), program).isEmpty());
        paths = RunPaths::make(program, root.filePath("tmp"), root.filePath("app"));
        ASSERT_TRUE(paths.ensureWorkFolder());
        dm.setWorkFolder(paths.workFolder);
        dm.bankPath = paths.bankPath();
        ASSERT_EQ(dm.openBank(1), sj::Tdm1::Connection::Connected);
        ASSERT_TRUE(tree.loadstart(dm, paths.workFolder, false).ok);
        paths.switchToPaperBank(tree.block().bankId);
        paths.resolveSavedFiles(tree.block().bankId);
        QDir().mkpath(paths.answerDbFolder);
        QDir().mkpath(paths.workFolder);
        dm.setWorkFolder(paths.workFolder);
        dm.answerPath = paths.answerDbPath;
        dm.statsPath = paths.statsDbPath;
        tree.getdata(TreeKind::Question);

        view.loaded = false;
        view.holdReads = true;
        prompter.otherwise = true; // "批改后成绩是否写入统计？": yes
        session = std::make_unique<PaperSession>(dm, prompter, view, paths, tree, busy, asker);
        session->setClock(clock);
        session->configure(tree.block(), BankSettings{}, std::nullopt);
        QObject::connect(session.get(), &PaperSession::graded,
                         [this](const GradingResult& r) { results << r; });
        QObject::connect(session.get(), &PaperSession::paperShown, [this] { ++shown; });
    }

    // A paper of the chapter, loaded and started.
    void showPaper() {
        ASSERT_TRUE(session->openNodePractice());
        ASSERT_EQ(session->state(), State::Loading);
        view.finishLoad();
        ASSERT_EQ(session->state(), State::Answering);
    }
    QString idOf(const QString& kind) const {
        for (const PaperQuestion& q : session->questions())
            if ((q.txmark == kind || q.tx == kind) && q.answerable()) return q.id;
        return {};
    }
    int gradedRuns() const {
        int n = 0;
        for (const GradingResult& r : results)
            n += r.graded ? 1 : 0;
        return n;
    }
    int scoreRecords() {
        Database answers;
        if (!answers.open(paths.answerDbPath, Secrets::get().answers)) return -1;
        return answers.query(QStringLiteral("select * from stucj")).rowCount();
    }
    // The time passes and the window's timer ticks.
    void passSeconds(int seconds) {
        clock.advance(seconds);
        session->tick();
    }
    // What the event loop runs next (the deferred start of a grading).
    static void runPosted() { QCoreApplication::sendPostedEvents(); }

    QTemporaryDir root;
    RunPaths paths;
    Tdm1 dm;
    ChapterTree tree;
    sjtest::RecordingPrompter prompter;
    Busy busy;
    sjtest::FakeView view;
    sjtest::FakeClock clock;
    NoDialog asker;
    std::unique_ptr<PaperSession> session;
    QList<GradingResult> results;
    int shown = 0;
};

// The whole road: the page is written and loads while the application stays busy; the attempt starts on
// the load; grading waits for the page's answers in its own state; review; "重新答题" answers again.
TEST_F(PaperSessionTest, AssemblyBuildAttemptGradingReviewRedo) {
    QList<State> states;
    QObject::connect(session.get(), &PaperSession::stateChanged, [&](State s) { states << s; });

    ASSERT_TRUE(session->assemble());
    EXPECT_EQ(view.navigations.size(), 1);
    EXPECT_EQ(view.navigations.value(0), session->lastBuild().pagePath);
    EXPECT_EQ(session->questions().size(), 3);
    EXPECT_EQ(session->state(), State::Loading);
    // Loading holds the application: no grading, no other paper, no backup meanwhile.
    EXPECT_TRUE(busy.isBusy());
    EXPECT_FALSE(session->grade().graded);
    EXPECT_FALSE(session->openNodePractice());
    EXPECT_EQ(view.navigations.size(), 1);
    EXPECT_EQ(shown, 0);
    EXPECT_FALSE(session->answerClock().clockRunning());

    view.finishLoad();
    EXPECT_EQ(session->state(), State::Answering);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(busy.isBusy());
    EXPECT_TRUE(session->answerClock().clockRunning());
    EXPECT_TRUE(session->clockTimer().isActive());
    EXPECT_EQ(session->shownTitle(), QStringLiteral("第一章")); // the selected chapter
    // A reload of the shown paper (its look changed) starts no new attempt.
    view.finishLoad();
    EXPECT_EQ(shown, 1);

    view.check(idOf("单选") + "_B");
    view.check(idOf("判断") + "_B");
    view.type(idOf("填空") + "_text", "北京");
    const GradingResult started = session->grade();
    EXPECT_TRUE(started.pending);
    EXPECT_EQ(session->state(), State::Grading);
    EXPECT_TRUE(busy.isBusy());
    EXPECT_TRUE(results.isEmpty());
    EXPECT_FALSE(session->answerClock().clockRunning());

    ASSERT_EQ(view.answerReads(), 1);
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results[0].graded) << results[0].message.toStdString();
    EXPECT_EQ(results[0].rightCount, 2);
    EXPECT_EQ(results[0].wrongCount, 1);
    EXPECT_EQ(session->state(), State::Reviewing);
    EXPECT_FALSE(busy.isBusy());
    EXPECT_EQ(scoreRecords(), 1);
    EXPECT_TRUE(prompter.messages.contains(QStringLiteral("得分：4分 答对：2题 答错：1题\r\n还需努力")));
    EXPECT_TRUE(view.allScripts().contains(idOf("判断") + "_ERROR"));
    EXPECT_EQ(session->grading().showAllCaption(), QStringLiteral("隐藏全部答案"));

    view.scripts.clear();
    ASSERT_TRUE(session->redo());
    EXPECT_EQ(session->state(), State::Answering);
    EXPECT_TRUE(session->answerClock().clockRunning());
    EXPECT_TRUE(view.allScripts().contains(idOf("单选") + "_A"));
    EXPECT_EQ(states, (QList<State>{State::Building, State::Loading, State::Answering, State::Grading,
                                    State::Reviewing, State::Answering}));
}

// A page that is replaced before it answered: the late answer is dropped, the run fails with its cause and
// the attempt goes on with its clock.
TEST_F(PaperSessionTest, AnswerOfAReplacedPageIsDropped) {
    showPaper();
    EXPECT_TRUE(session->grade().pending);
    view.refresh(); // the page reloads (its look changed) before it answered
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results[0].failed);
    EXPECT_TRUE(results[0].message.contains(QStringLiteral("试卷页面已更换")))
        << results[0].message.toStdString();
    EXPECT_EQ(view.answerReads(), 0);
    EXPECT_EQ(session->state(), State::Answering);
    EXPECT_TRUE(session->answerClock().clockRunning());
    EXPECT_FALSE(busy.isBusy());
    EXPECT_EQ(scoreRecords(), 0);
}

// Every time-up ends in exactly one grading run: at once when the application is free, after the other
// long operation when one runs, and not again when the run that was asking its question graded the paper.
TEST_F(PaperSessionTest, TimeUpIsGradedExactlyOnce) {
    enum class During { Nothing, Backup, BackupThenClick, OwnQuestion };
    struct Case {
        const char* name;
        During during;
    };
    for (const Case& c : {Case{"free", During::Nothing}, Case{"backup dialog open", During::Backup},
                          Case{"graded by hand after the backup", During::BackupThenClick},
                          Case{"under the grading's own question", During::OwnQuestion}}) {
        SCOPED_TRACE(c.name);
        results.clear();
        shown = 0;
        session->answerClock().setLimitSeconds(60);
        showPaper();
        ASSERT_TRUE(session->answerClock().watchRunning());
        passSeconds(45);
        EXPECT_TRUE(results.isEmpty());

        if (c.during == During::Nothing) {
            passSeconds(20);
            EXPECT_EQ(session->state(), State::Grading);
        } else if (c.during == During::OwnQuestion) {
            // The student grades at 45 s and leaves the statistics question open past the limit.
            prompter.whileAsking = [this](const QString&) {
                prompter.whileAsking = nullptr;
                passSeconds(20);
                EXPECT_TRUE(session->timeUpPending());
            };
            EXPECT_TRUE(session->grade().pending);
        } else {
            {
                BusyScope backup(busy, QStringLiteral("backup"));
                passSeconds(20); // the file dialog is open past the minute
                EXPECT_TRUE(session->timeUpPending());
                EXPECT_TRUE(results.isEmpty());
                EXPECT_FALSE(session->answerClock().watchRunning());
                passSeconds(5); // later ticks change nothing
                EXPECT_TRUE(session->timeUpPending());
            }
            if (c.during == During::BackupThenClick) {
                EXPECT_TRUE(session->grade().pending);
            }
            runPosted();
            EXPECT_EQ(session->state(), State::Grading);
        }
        EXPECT_EQ(view.answerReads(), 1);
        runPosted();
        EXPECT_EQ(view.answerReads(), 0); // no second run was started
        EXPECT_EQ(gradedRuns(), 1);
        EXPECT_FALSE(session->timeUpPending());
        EXPECT_EQ(session->state(), State::Reviewing);
        EXPECT_FALSE(busy.isBusy());
        EXPECT_EQ(prompter.questions.count(QStringLiteral("批改后成绩是否写入统计？")), 1);
        prompter.clear();
        // The limit does not run out again on the graded paper.
        passSeconds(120);
        runPosted();
        EXPECT_EQ(gradedRuns(), 1);
    }
    EXPECT_EQ(scoreRecords(), 4);
}

} // namespace

namespace {

const char* kWrittenBank = R"(
bank:
  id: SELFMARK01
tree:
  - text: 第一章
    key: c1
questions:
  - {chapter: c1, kind: 单选, score: 2, question: 单选题, answer: B}
  - {chapter: c1, kind: 简答, score: 6, question: 简述题, answer: 光合作用把光能变为化学能}
  - {chapter: c1, kind: 其它, score: 4, question: 问答题, answer: 三个原因}
remarks:
  - {below: 101, text: 很好}
)";

} // namespace

class SelfMarkingTest : public PaperSessionTest {
protected:
    const char* bankText() const override { return kWrittenBank; }
    QString sheetMark(const QString& id) {
        Database answers;
        if (!answers.open(paths.answerDbPath, Secrets::get().answers)) return QStringLiteral("(closed)");
        ResultSet q = answers.query(QStringLiteral("select anspg from sjda where tmid=?"), {id.toLongLong()});
        q.first();
        return q.eof() ? QStringLiteral("(none)") : q.value(0).toString();
    }
    QVariantList scoreRecord() {
        Database answers;
        if (!answers.open(paths.answerDbPath, Secrets::get().answers)) return {};
        ResultSet q =
            answers.query(QStringLiteral("select stucj,rightnum,errornum from stucj order by id desc"));
        q.first();
        return q.eof() ? QVariantList{}
                       : QVariantList{q.value(0).toDouble(), q.value(1).toInt(), q.value(2).toInt()};
    }
    // A paper with the 单选 right and both written answers typed in other words than the reference.
    void gradeWithReasonableAnswers() {
        showPaper();
        view.check(idOf("单选") + "_B");
        view.type(idOf("简答") + "_text", "把光能转成化学能");
        view.type(idOf("问答题") + "_text", "原因有三");
        session->grade();
        ASSERT_EQ(view.answerReads(), 1);
        ASSERT_TRUE(results.value(0).graded);
    }
};

// Off (the default), the exact comparison stands and nothing is offered for marking.
TEST_F(SelfMarkingTest, OffTheGradingStands) {
    EXPECT_FALSE(session->selfMarkingOn());
    gradeWithReasonableAnswers();
    EXPECT_EQ(results[0].rightCount, 1);
    EXPECT_TRUE(session->selfMarking().offered().isEmpty());
    EXPECT_FALSE(view.allScripts().contains("_SELFMARK"));
    EXPECT_FALSE(session->selfMark(idOf("简答"), true));
    EXPECT_EQ(sheetMark(idOf("简答")), QStringLiteral("错"));
}

// On: the written answers are offered; a 简答 marked right counts as right in the score, in the answer
// sheet and in the score record of the statistics; marked wrong again, it goes back. The 单选 is not the
// student's to mark, and "重新答题" takes the offer away.
TEST_F(SelfMarkingTest, AMarkedAnswerCountsInScoreSheetAndRecord) {
    session->setSelfMarking(true);
    QList<GradingResult> marked;
    QObject::connect(session.get(), &PaperSession::selfMarked, [&](const GradingResult& r) { marked << r; });
    gradeWithReasonableAnswers();
    EXPECT_EQ(results[0].rightCount, 1);
    EXPECT_EQ(scoreRecord(), (QVariantList{2.0, 1, 2}));
    EXPECT_EQ(session->selfMarking().offered(), (QStringList{idOf("简答"), idOf("问答题")}));
    EXPECT_TRUE(view.allScripts().contains(selfMarkLink(idOf("简答"), true)));
    EXPECT_FALSE(view.allScripts().contains(selfMarkLink(idOf("单选"), true)));

    struct Step {
        QString kind;
        bool right;
        bool accepted;
        double score;
        int rightCount, wrongCount;
        const char* sheet;
    };
    const Step steps[] = {
        {"简答", true, true, 8, 2, 1, "对"},
        {"问答题", true, true, 12, 3, 0, "对"},
        {"简答", false, true, 6, 2, 1, "错"},
        {"单选", false, false, 6, 2, 1, "对"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.kind.toStdString() + (step.right ? " right" : " wrong"));
        view.scripts.clear();
        EXPECT_EQ(session->selfMark(idOf(step.kind), step.right), step.accepted);
        EXPECT_EQ(session->lastGrading().score, step.score);
        EXPECT_EQ(session->lastGrading().rightCount, step.rightCount);
        EXPECT_EQ(session->lastGrading().wrongCount, step.wrongCount);
        EXPECT_EQ(sheetMark(idOf(step.kind)), QString::fromUtf8(step.sheet));
        EXPECT_EQ(scoreRecord(), (QVariantList{step.score, step.rightCount, step.wrongCount}));
        if (step.accepted) {
            EXPECT_TRUE(view.allScripts().contains(idOf(step.kind) + (step.right ? "_RIGHT" : "_ERROR")));
        }
    }
    EXPECT_EQ(marked.size(), 3);

    view.scripts.clear();
    ASSERT_TRUE(session->redo());
    EXPECT_TRUE(session->selfMarking().offered().isEmpty());
    EXPECT_TRUE(view.allScripts().contains(selfMarkRemoveScript({idOf("简答"), idOf("问答题")})));
    EXPECT_FALSE(session->selfMark(idOf("简答"), true));
}

// A percentage paper keeps its percentage; the setting is kept in the reader's settings file.
TEST_F(SelfMarkingTest, PercentageAndSetting) {
    session->setSelfMarking(true);
    gradeWithReasonableAnswers();
    session->selfMarking().percentage = true;
    ASSERT_TRUE(session->selfMark(idOf("简答"), true));
    EXPECT_DOUBLE_EQ(session->lastGrading().score, 66.7); // 8 of 12 points

    const QString ini = root.filePath("app/reader.ini");
    EXPECT_FALSE(readSelfMarking(ini));
    ASSERT_TRUE(writeSelfMarking(ini, true));
    EXPECT_TRUE(readSelfMarking(ini));
    ASSERT_TRUE(writeSelfMarking(ini, false));
    EXPECT_FALSE(readSelfMarking(ini));
}
