// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The paper's road in the windows: a thin adapter over PaperSession (app/papersession.h), which runs
// assembly, build, load, the attempt, grading and review. The controller makes and places the widgets of
// the road (the assembly panel, the password dialog, the paper bar with the clock, the progress panel
// Panel53, the appearance panel), connects them to the session, and keeps the page's look (zoom, print),
// the answer files ("备份", "还原") and the favourites links of the page.
#include "answering/answerfile.h"
#include "app/papernavigator.h"
#include "app/paperresult.h"
#include "app/papersession.h"
#include "paper/appearance.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QTimer;
class QWidget;

namespace sj {

class AppearancePanel;
class DraftKeeper;
class AssemblyPanel;
class ChapterTree;
class NavigatorBar;
class PaperBar;
class PasswordDialog;
class Prompter;
class Tdm1;
class WebView;
struct RunPaths;

inline const QString kMsgPrintNotAllowed = QStringLiteral("本题库不允许打印");

class PaperController : public QObject {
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
    // The bank's title for a backup's proposed name (the start-up's); the bank id without one.
    std::function<QString()> bankTitle;
    // The automatic first paper chosen by the start-up.
    void startAutomaticPaper(AutoStart kind, const QString& startParameter) {
        session_->startAutomaticPaper(kind, startParameter);
    }

    // ---- actions (the road's run in the session; see PaperSession)
    void openAssemblyPanel(); // SpeedButton8 / BitBtn5
    bool assemble() { return session_->assemble(); }
    bool openNodePractice() { return session_->openNodePractice(); }
    GradingResult grade() { return session_->grade(); } // BitBtn1 (the result may follow: `graded`)
    bool showAllAnswers() { return session_->showAllAnswers(); }
    // "重新答题": with typed answers it asks first (kMsgRedoQuestion); the answers read from the page
    // decide, so while answering the question may come after the call.
    bool redo();
    void setStudent(const QString& name, const QString& number) { session_->setStudent(name, number); }
    bool passwordGate(int promptPurpose) { return session_->passwordGate(promptPurpose); }
    bool showQuestionList(const QVector<qlonglong>& ids, const QString& title) {
        return session_->showQuestionList(ids, title);
    }
    // The page's look: "界面设置" (BitBtn4), "放大"/"缩小" (BitBtn6/7), "打印" (BitBtn8). Each needs a page.
    bool openAppearance();
    bool zoomIn();
    bool zoomOut();
    bool printPaper();
    // Ctrl+P: "打印" where the bank allows printing (its button is shown), else the reason as a message.
    bool printByKey();
    // A script in the paper's page (the favourites link's caption).
    void runPageScript(const QString& script);
    // "备份" (SpeedButton19) and "还原" (SpeedButton20) of the toolbar.
    bool backupAnswers();
    bool restoreAnswers();

    // ---- hooks of the window
    std::function<void(int code)> postMessage;                         // deferred messages (501)
    std::function<void(int purpose)> rerunOther;                       // find, favourites, review
    std::function<void(int rowNumber, const QString& id)> onFavourite; // the favourites link of a question
    std::function<void()> onPaperShown;                                // a paper page was loaded and started
    std::function<void()> onGraded;                    // a grading (or a self-mark) wrote the answer sheet
    std::function<void()> showWholePaperLayoutHook;    // tree, splitter and location bar hidden
    std::function<void(const QString& text)> onStatus; // a line for the status bar (drafts)

    // ---- parts, for the window and tests
    PaperSession& session() { return *session_; }
    PaperResult& result() { return *result_; } // the summary of a graded paper and its actions
    DraftKeeper& drafts() { return *drafts_; }
    Assembler& assembler() { return session_->assembler(); }
    PasswordGate& gate() { return session_->gate(); }
    PaperGrading& grading() { return session_->grading(); }
    AnswerClock& answerClock() { return session_->answerClock(); }
    PaperQuestions& questions() { return session_->questions(); }
    const PaperBuild& lastBuild() const { return session_->lastBuild(); }
    // The paper in the view: its title and whether its content is protected from copying.
    const QString& shownTitle() const { return session_->shownTitle(); }
    bool shownNoCopy() const { return session_->shownNoCopy(); }
    AssemblyPanel* assemblyPanel() const { return panel_; }
    PaperBar* paperBar() const { return bar_; }
    NavigatorBar* navigatorBar() const { return navBar_; } // under the paper bar
    AppearancePanel* appearancePanel() const { return appearancePanel_; }
    const PaperZoom& zoom() const { return zoom_; }
    // Where the zoom factor is kept (the reader's own settings in the user's data folder).
    QString zoomSettingsPath() const;
    PasswordDialog* passwordDialog() const { return dialog_; }
    QLabel* progressPanel() const { return progress_; }
    QTimer& clockTimer() { return session_->clockTimer(); }
    // Uses another clock for the attempt (tests).
    void setClock(Clock& clock) { session_->setClock(clock); }
    // A long operation runs.
    bool isBusy() const { return session_->isBusy(); }

private:
    void showBusy(bool on);
    void showProgress(const QString& text);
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
    QWidget* mainPanel_;
    QWidget* window_;

    PasswordDialog* dialog_ = nullptr;
    std::unique_ptr<PaperSession> session_;
    std::unique_ptr<PaperResult> result_;
    std::unique_ptr<PaperNavigator> navigator_;
    NavigatorBar* navBar_ = nullptr;
    DraftKeeper* drafts_ = nullptr;
    AppearanceChoices appearance_;
    PaperZoom zoom_;
    AnswerFiles answerFiles_;
    StartupBlock block_;
    bool printAllowed_ = false;

    AssemblyPanel* panel_ = nullptr;
    PaperBar* bar_ = nullptr;
    AppearancePanel* appearancePanel_ = nullptr;
    QLabel* progress_ = nullptr; // Panel53
};

} // namespace sj
