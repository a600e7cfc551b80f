// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The road of a paper, without a window: assembly, the paper build, the page's load, the attempt with its
// clock and time limit, grading, review and "重新答题". It drives the page through HtmlView and reports
// through signals; nothing here waits: each step that needs the page (its load, the answers read for
// grading) ends in a state and goes on when the page's answer comes.
//
//   Empty ──build──▶ Building ──page written──▶ Loading ──loaded──▶ Answering ──grade──▶ Grading
//                                                                      ▲                   │
//                                                  "重新答题" (redo) ──┴── Reviewing ◀─────┘ (graded)
//   A grading that fails goes back to Answering with its clock; a build that writes no page leaves the
//   state it found.
//
// The time limit: when the watch runs out, the paper is graded at once, or, while another long operation
// holds the application's Busy (a backup's file dialog, a grading's statistics question), as soon as that
// operation ends. Every time-up ends in exactly one grading run.
//
// Owned by the paper controller of the main window (app/ui), which places the widgets and connects the
// signals; the tests drive it with a stand-in page.
#include "answering/answerclock.h"
#include "answering/grading.h"
#include "answering/selfmarking.h"
#include "app/banksettings.h"
#include "app/startup.h"
#include "assembly/assembler.h"
#include "assembly/passwordgate.h"
#include "base/busy.h"
#include "browse/treefile.h"
#include "paper/paperbuild.h"

#include <QObject>
#include <QTimer>
#include <memory>
#include <optional>

namespace sj {

class ChapterTree;
class HtmlView;
class Prompter;
class Tdm1;
struct RunPaths;

class PaperSession : public QObject, public AssemblyHost, public GuardedActions {
    Q_OBJECT
public:
    enum class State {
        Empty,     // no paper of this session on the page
        Building,  // the draw or the paper build runs (the application is busy)
        Loading,   // the page was written and is loading (busy until it has loaded)
        Answering, // the attempt runs: the clock and the time limit
        Grading,   // a grading run waits for the page's answers (busy)
        Reviewing, // graded: marks and answers on the page
    };
    Q_ENUM(State)

    // `busy` is the application's: draws, builds, loads and gradings hold it and are refused while it is
    // taken. `asker` shows the password dialog.
    PaperSession(Tdm1& dm, Prompter& prompter, HtmlView& view, RunPaths& paths, ChapterTree& tree, Busy& busy,
                 PasswordAsker& asker, QObject* parent = nullptr);
    ~PaperSession() override;

    // ---- start-up
    void configure(const StartupBlock& block, const BankSettings& settings,
                   const std::optional<PredefinedPaper>& paper);
    void startAutomaticPaper(AutoStart kind, const QString& startParameter);

    // ---- actions (each false or a refused result when another long operation runs)
    bool assemble();         // "组卷" with the conditions taken (signal assemblyStarting)
    bool openNodePractice(); // a question chapter was selected
    // "批改试卷": starts a grading run; its result comes through `graded` (and is returned when the run
    // ended within the call, else it is marked pending).
    GradingResult grade();
    bool showAllAnswers(); // "显示全部答案" / "隐藏全部答案"
    bool redo();           // "重新答题"
    void setStudent(const QString& name, const QString& number);
    bool passwordGate(int promptPurpose);
    // Reads the selected chapter from the tree (before the assembly panel's own "组卷").
    void refreshSelection();
    bool showQuestionList(const QVector<qlonglong>& ids, const QString& title);
    // "再来一套": takes the road of the last paper again (the same conditions, chapter or list); false
    // before a first paper or while another long operation runs.
    bool repeatLastPaper();
    // The student's own mark of a written answer of the graded paper (self-marking on, "判为正确" /
    // "判为错误" on the page): the sheet, the score record and the page follow it (signal selfMarked).
    // False while another long operation runs, outside review, or for a question not offered.
    bool selfMark(const QString& id, bool right);
    // The reader's setting: written answers are marked by the student after grading (off by default).
    void setSelfMarking(bool on) { selfMarking_.enabled = on; }
    bool selfMarkingOn() const { return selfMarking_.enabled; }
    // One tick of the 1000 ms timer: the clock and the limit watch.
    void tick();
    // Uses another clock for the attempt and time stamps (tests).
    void setClock(Clock& clock) { clockSource_.target = &clock; }

    // ---- state
    State state() const { return state_; }
    // A time-up waits for another long operation to end before it grades.
    bool timeUpPending() const { return timeUpPending_; }
    const GradingResult& lastGrading() const { return lastGrading_; }
    // A long operation of this session or of another part runs.
    bool isBusy() const { return busy_.isBusy() || busyDepth_ > 0; }

    // ---- parts
    Assembler& assembler() { return assembler_; }
    PasswordGate& gate() { return gate_; }
    PaperGrading& grading() { return grading_; }
    SelfMarking& selfMarking() { return selfMarking_; }
    AnswerClock& answerClock() { return clock_; }
    PaperQuestions& questions() { return questions_; }
    const PaperBuild& lastBuild() const { return lastBuild_; }
    const QString& shownTitle() const { return shownTitle_; }
    bool shownNoCopy() const { return shownNoCopy_; }
    const StartupBlock& block() const { return block_; }
    QTimer& clockTimer() { return timer_; }
    ChapterTree& tree() { return tree_; }

    // AssemblyHost
    void setBusy(bool busy) override;
    bool buildPaper(const WorkingSet& set) override;
    void actualCountChanged(int gridRow) override { emit conditionCountShown(gridRow); }
    void drawProgress(const QString& text) override { emit progress(text); }
    void hideAssemblyPanel() override { emit assemblyPanelHidden(); }
    void showWholePaperLayout() override { emit wholePaperLayout(); }

    // GuardedActions
    void rerun(int promptPurpose) override;
    void drawRandomPaper(int count) override;
    void raiseMainWindow() override { emit raiseWindow(); }

signals:
    void stateChanged(sj::PaperSession::State state);
    // A long operation of the session started (true) or ended (false): the window disables its main panel.
    void busyChanged(bool on);
    // Progress text of a draw, a build or a grading; the window paints it without running the event loop.
    void progress(const QString& text);
    void clockText(const QString& text);
    void showAllCaption(const QString& caption);
    // The paper on the page is about to be replaced by a new one (its answers are still readable).
    void paperLeaving();
    // A new paper loaded and its attempt started.
    void paperShown();
    // A grading run ended (graded, failed or refused); the questions carry their marks when graded.
    void graded(const sj::GradingResult& result);
    // The student marked a written answer: the grading's result as the mark changed it.
    void selfMarked(const sj::GradingResult& result);
    // The time limit ran out; grading follows (at once, or when the other operation ends).
    void timeUp();
    // The paper is graded now because the time ran out (before the grading's own questions).
    void timeUpGrading();
    // A deferred message (501: the bank failed its checksum while answering).
    void deferredMessage(int code);
    // For the assembly panel and the window: the conditions are to be read from the panel before a draw
    // and shown again after it; a row's actual count changed; the panel hides; the whole-paper layout.
    void assemblyStarting();
    void conditionsDrawn();
    void conditionCountShown(int gridRow);
    void assemblyPanelHidden();
    void wholePaperLayout();
    void raiseWindow();
    // A guarded action of another window (find, favourites, review) to run again after its password.
    void rerunOther(int promptPurpose);

private:
    // Runs a draw or paper build under the busy guard; refused (false) while another long operation runs.
    // Inside a running action (the gate reran it after a saved password) it simply runs. A build whose page
    // is loading keeps the guard until the page has loaded.
    bool guarded(const std::function<bool()>& action);
    void setState(State state);
    GateQuery gateQuery();
    void prepareGrading();
    // The page of a new paper is being loaded: the old attempt ends.
    void leavePaper();
    void pageLoaded(bool ok);
    void startAttempt();
    void gradingEnded(const GradingResult& result);
    void keepTimerInStep();
    void watchRanOut();
    void gradeAtTimeUp();
    void otherOperationEnded();

    Tdm1& dm_;
    Prompter& prompter_;
    HtmlView& view_;
    RunPaths& paths_;
    ChapterTree& tree_;
    Busy& busy_;

    State state_ = State::Empty;
    bool acting_ = false;
    int busyDepth_ = 0;
    std::unique_ptr<BusyScope> actionScope_; // the guarded action's, kept while its page loads
    std::unique_ptr<BusyScope> loadScope_;
    bool timeUpPending_ = false;
    State stateBeforeGrading_ = State::Empty;
    bool retryQueued_ = false;

    StartupBlock block_;
    BankSettings settings_;
    std::optional<PredefinedPaper> paper_;
    QString studentName_, studentNumber_;
    GateTree gateTree_;

    class ClockSwitch : public Clock {
    public:
        QDateTime now() const override { return target->now(); }
        Clock* target = &Clock::system();
    };

    PaperQuestions questions_;
    ClockSwitch clockSource_;
    AnswerClock clock_;
    QTimer timer_; // Timer1 and pgtimer: one 1000 ms tick drives both
    Assembler assembler_;
    PasswordGate gate_;
    PaperGrading grading_;
    SelfMarking selfMarking_;
    PaperBuild lastBuild_;
    GradingResult lastGrading_;
    std::function<bool()> lastRoad_; // the action that built the last paper, for "再来一套"
    QString loadingTitle_, shownTitle_;
    bool loadingNoCopy_ = false, shownNoCopy_ = false;
};

} // namespace sj
