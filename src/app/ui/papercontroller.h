#pragma once
// The road of a paper in the windows: owns the Assembler with its panel, the password gate with its dialog,
// the paper bar with the answering clock, and grading. Builds the paper page from every working set, shows
// it in the paper view (ansiweb1) and starts the attempt once the page has loaded.
#include "answering/answerclock.h"
#include "answering/answerfile.h"
#include "answering/grading.h"
#include "app/banksettings.h"
#include "app/startup.h"
#include "assembly/assembler.h"
#include "assembly/passwordgate.h"
#include "base/busy.h"
#include "browse/treefile.h"
#include "paper/appearance.h"
#include "paper/paperbuild.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>

class QLabel;
class QWidget;

namespace sj {

class AppearancePanel;
class AssemblyPanel;
class ChapterTree;
class PaperBar;
class PasswordDialog;
class Prompter;
class Tdm1;
class WebView;
struct RunPaths;

class PaperController : public QObject, public AssemblyHost, public GuardedActions {
    Q_OBJECT
public:
    // The controller makes its widgets (paper bar, assembly panel, progress panel Panel53) with `parent`;
    // the window places them (paperBar(), assemblyPanel(), progressPanel()). `mainPanel` is disabled while
    // assembly, the paper build and grading run.
    // `busy` is the application's: draws, paper builds and gradings are refused while it is taken.
    PaperController(Tdm1& dm, Prompter& prompter, WebView& view, RunPaths& paths, ChapterTree& tree,
                    Busy& busy, QWidget* mainPanel, QWidget* parent);
    ~PaperController() override;

    // ---- start-up
    // The bank's start-up block, settings and predefined paper (after the tree was loaded).
    void configure(const StartupBlock& block, const BankSettings& settings,
                   const std::optional<PredefinedPaper>& paper);
    // The automatic first paper chosen by the start-up.
    void startAutomaticPaper(AutoStart kind, const QString& startParameter);

    // ---- actions
    void openAssemblyPanel(); // SpeedButton8 / BitBtn5
    bool assemble();          // "组卷" with the conditions on screen
    bool openNodePractice();  // a question chapter was selected
    GradingResult grade();    // BitBtn1 and the limit watch
    bool showAllAnswers();    // BitBtn2
    bool redo();              // BitBtn3
    void setStudent(const QString& name, const QString& number);
    // The password gate for the action of another window (find, favourites, review) with promptPurpose.
    bool passwordGate(int promptPurpose);
    // A paper of the given main questions in that order, titled `title` (find, favourites); refused while
    // another long operation runs.
    bool showQuestionList(const QVector<qlonglong>& ids, const QString& title);
    // The page's look: "界面设置" (BitBtn4), "放大"/"缩小" (BitBtn6/7), "打印" (BitBtn8). Each needs a page.
    bool openAppearance();
    bool zoomIn();
    bool zoomOut();
    bool printPaper();
    // "备份" (SpeedButton19) and "还原" (SpeedButton20) of the toolbar.
    bool backupAnswers();
    bool restoreAnswers();

    // ---- hooks of the window
    std::function<void(int code)> postMessage;                         // deferred messages (501)
    std::function<void(int purpose)> rerunOther;                       // find, favourites, review
    std::function<void(int rowNumber, const QString& id)> onFavourite; // the favourites link of a question
    std::function<void()> onPaperShown;                                // a paper page was loaded and started
    std::function<void()> onGraded;                                    // a grading wrote the answer sheet
    std::function<void()> showWholePaperLayoutHook; // tree, splitter and location bar hidden

    // ---- parts, for the window and tests
    Assembler& assembler() { return assembler_; }
    PasswordGate& gate() { return gate_; }
    PaperGrading& grading() { return grading_; }
    AnswerClock& answerClock() { return clock_; }
    PaperQuestions& questions() { return questions_; }
    const PaperBuild& lastBuild() const { return lastBuild_; }
    // The paper in the view: its title and whether its content is protected from copying.
    const QString& shownTitle() const { return shownTitle_; }
    bool shownNoCopy() const { return shownNoCopy_; }
    AssemblyPanel* assemblyPanel() const { return panel_; }
    PaperBar* paperBar() const { return bar_; }
    AppearancePanel* appearancePanel() const { return appearancePanel_; }
    const PaperZoom& zoom() const { return zoom_; }
    // Where the zoom factor is kept (the reader's own settings in the user's data folder).
    QString zoomSettingsPath() const;
    PasswordDialog* passwordDialog() const { return dialog_; }
    QLabel* progressPanel() const { return progress_; }
    QTimer& clockTimer() { return timer_; }
    // Uses another clock for the attempt (tests).
    void setClock(Clock& clock);

    // AssemblyHost
    void setBusy(bool busy) override;
    // A long operation runs (the loop may run for the progress text meanwhile).
    bool isBusy() const { return busy_.isBusy() || busyDepth_ > 0; }
    bool buildPaper(const WorkingSet& set) override;
    void actualCountChanged(int gridRow) override;
    void drawProgress(const QString& text) override { showProgress(text); }
    void hideAssemblyPanel() override;
    void showWholePaperLayout() override;

    // GuardedActions
    void rerun(int promptPurpose) override;
    void drawRandomPaper(int count) override;
    void raiseMainWindow() override;

private:
    // Runs a draw or paper build under the busy guard; refused (false) while another long operation runs.
    // Inside a running action (the gate reran it after a saved password) it simply runs.
    bool guarded(const std::function<bool()>& action);
    bool assembleNow();
    bool openNodePracticeNow();
    void refreshSelection();
    GateQuery gateQuery();
    void startAttempt();
    void showProgress(const QString& text);
    void prepareGrading();
    bool linkClicked(const QUrl& url);
    bool pageCheck();
    void prepareAnswerFiles();

    Tdm1& dm_;
    Prompter& prompter_;
    WebView& view_;
    // The view is a widget owned elsewhere; it may be gone before this controller is.
    QPointer<WebView> viewAlive_;
    RunPaths& paths_;
    ChapterTree& tree_;
    Busy& busy_;
    bool acting_ = false; // a guarded action runs
    QWidget* mainPanel_;
    QWidget* window_;

    StartupBlock block_; // the gate marks accepted passwords here, for the rest of the run
    BankSettings settings_;
    std::optional<PredefinedPaper> paper_;
    QString studentName_, studentNumber_;

    GateTree gateTree_; // what the gate reads while it asks

    // The time source of the attempt and of time stamps; tests switch it to a fake clock.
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
    PasswordDialog* dialog_ = nullptr;
    PasswordGate gate_;
    PaperGrading grading_;
    PaperBuild lastBuild_;
    QString shownTitle_;
    bool shownNoCopy_ = false;
    AppearanceChoices appearance_;
    PaperZoom zoom_;
    AnswerFiles answerFiles_;
    int busyDepth_ = 0;

    AssemblyPanel* panel_ = nullptr;
    PaperBar* bar_ = nullptr;
    AppearancePanel* appearancePanel_ = nullptr;
    QLabel* progress_ = nullptr; // Panel53
    QElapsedTimer lastRepaint_;  // the progress panel repaints a few times a second, not on every row
};

} // namespace sj
