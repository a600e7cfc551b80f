// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The reader's main window: toolbar, banner, tree panel with splitter, breadcrumb bar, the paper area and
// the content page. It composes the parts, answers the start-up's requests (StartupHost) and runs the
// deferred-message timer; the parts keep their own state.
#include "app/deferredmessage.h"
#include "app/runpaths.h"
#include "app/startup.h"
#include "base/busy.h"

#include <QMainWindow>
#include <QPoint>
#include <QTimer>
#include <functional>
#include <memory>

class QSplitter;
class QVBoxLayout;
class QStackedWidget;

namespace sj {

class BannerPanel;
class BreadcrumbBar;
class ClassLink;
class ChapterNavigator;
class ContentPage;
class ContentProtectionFilter;
class LoginWindow;
class MainToolBar;
class PaperController;
class SiteAndHelp;
class StudyTools;
class Prompter;
class StatsWindow;
class Tdm1;
class TreePanel;
class WebView;

class MainWindow : public QMainWindow, public StartupHost {
    Q_OBJECT
public:
    // The deferred half waits for the running event loop and nothing else: a fixed delay (200 ms in the
    // designed form) was idle time on a fast machine, most of the way to the first page.
    static constexpr int kStartupDelayMs = 0;
    static constexpr int kBusyRetryMs = 50;
    static constexpr int kSplitterWidth = 4;
    static constexpr QPoint kAssemblyPanelPos{152, 1}; // over the right-hand area

    // The window does not own the data module, the paths or the prompter.
    MainWindow(Tdm1& dm, RunPaths& paths, Prompter& prompter, const QString& startParameter = {},
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // The creation half of the start-up; false when the window has to close at once (caption "close").
    // Otherwise the deferred half runs from the start-up timer once the event loop runs.
    bool start();
    // True when the start-up ended in a failure (the program's exit status is then non-zero).
    bool failed() const;

    Startup& startup() { return *startup_; }
    MainToolBar* toolBar() const { return toolBar_; }
    // The web views are made by start() (or on first use).
    BannerPanel* banner() {
        ensureWebViews();
        return banner_;
    }
    TreePanel* treePanel() const { return treePanel_; }
    BreadcrumbBar* breadcrumbBar() const { return breadcrumb_; }
    ContentPage* contentPage() {
        ensureWebViews();
        return contentPage_;
    }
    WebView* paperView() {
        ensureWebViews();
        return paperView_;
    }
    // Assembly, the password gate, the paper bar, the clock and grading of the paper view.
    PaperController* paperController() {
        ensureWebViews();
        return paper_;
    }
    // Find and favourites.
    StudyTools* studyTools() {
        ensureWebViews();
        return studyTools_;
    }
    // Class mode: "加入班级…" in the toolbar's menu, the bank's class once the window is shown.
    ClassLink* classLink() {
        ensureWebViews();
        return class_;
    }
    // "主站", "帮助" and the announcement timer.
    SiteAndHelp* siteAndHelp() const { return siteAndHelp_; }
    LoginWindow* loginWindow() const { return login_.get(); }
    // The statistics window, made by the first "温习".
    StatsWindow* statsWindow() const { return stats_; }
    // The bank's title, for the list of recently opened banks (the start-up's rule, see Startup::bankTitle).
    QString bankTitle() const { return startup_->bankTitle(); }
    // "温习": the score records, through the password gate.
    void openStatistics();
    // Where the statistics window opens the export folder (tests record instead).
    std::function<void(const QString&)> openFolder;
    std::function<bool()> hasFileManager; // tests: whether the export offers to open its folder
    ChapterNavigator* navigator() {
        ensureWebViews();
        return navigator_;
    }
    ContentProtectionFilter* protection() const { return protection_; }
    // The question tree's progress per chapter, read again from the answer sheet: once the first paper is
    // shown, after a paper that added rows to the sheet, a grading, a self-mark and a restore. Nothing
    // happens while the answer database is not open.
    void refreshChapterProgress();
    // The deferred message (Part of the shell's messages): a new code replaces a pending one.
    void postDeferredMessage(int code) override;

    // Offers "继续上次的试卷" when a chapter's practice was left ungraded (after the first page).
    void offerDraft();

    // StartupHost
    void closeMainWindow() override;
    void applyStartupBlock(const StartupBlock& block) override;
    void showLoginWindow(const LoginRequest& request) override;
    void treeLoaded(const ChapterTree& tree) override;
    void showBanner(const BannerSetup& banner) override;
    void applyPredefinedPaper(const PredefinedPaper& paper) override;
    void showSelectedNode() override;
    void startAutomaticPaper(AutoStart kind) override;
    void showMainWindow() override;
    void startAnnouncement(const QString& url) override;

signals:
    // The window closed; exitCode is non-zero after a start-up failure.
    void finished(int exitCode);
    // The main window was shown by the start-up (with the toolbar laid out).
    void shownByStartup();
    // After the start-up showed the window: the first page finished loading in the content or paper view
    // (the moment a student can start), or the start-up ended without a page to show. Once per run.
    void firstPageShown();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    void keepDraft();
    void ensureWebViews();
    void fireDeferredMessage();
    void showContentPage(bool contentInFront);
    void toolButtonClicked(int id);
    void pageLoaded();
    void signalFirstPageUnlessLoading();
    void signalFirstPage();

    Tdm1& dm_;
    RunPaths& paths_;
    Prompter& prompter_;
    Busy busy_; // one long operation at a time, for every part of the window
    std::unique_ptr<Startup> startup_;
    DeferredMessage deferred_;
    QTimer startTimer_;
    QTimer messageTimer_;
    bool closed_ = false;
    bool showRequested_ = false; // the start-up has shown the window
    bool pageLoaded_ = false;    // a page finished loading in the content or paper view
    bool paperPending_ = false;  // the automatic first paper is still to come
    bool firstPageSignalled_ = false;

    MainToolBar* toolBar_ = nullptr;
    BannerPanel* banner_ = nullptr;
    QVBoxLayout* centralLayout_ = nullptr;
    QSplitter* splitter_ = nullptr;
    TreePanel* treePanel_ = nullptr;
    BreadcrumbBar* breadcrumb_ = nullptr;
    QStackedWidget* areaStack_ = nullptr;
    QWidget* paperArea_ = nullptr;
    WebView* paperView_ = nullptr;
    bool started_ = false;      // start() ran: the deferred half may follow
    bool progressRead_ = false; // the tree shows the progress of the answer sheet as it is
    PaperController* paper_ = nullptr;
    StudyTools* studyTools_ = nullptr;
    SiteAndHelp* siteAndHelp_ = nullptr;
    ContentPage* contentPage_ = nullptr;
    ChapterNavigator* navigator_ = nullptr;
    ContentProtectionFilter* protection_ = nullptr;
    std::unique_ptr<LoginWindow> login_;
    StatsWindow* stats_ = nullptr;
    ClassLink* class_ = nullptr;
};

} // namespace sj
