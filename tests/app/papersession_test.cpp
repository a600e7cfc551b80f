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
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        const QString program = root.filePath("bank") + "/";
        ASSERT_FALSE(sjtest::buildFixtureBank(kBank, program).isEmpty());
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
            if (q.txmark == kind && q.answerable()) return q.id;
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
