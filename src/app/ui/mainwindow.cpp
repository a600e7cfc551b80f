// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/mainwindow.h"

#include "answering/ui/favouritepanel.h"
#include "answering/ui/loginwindow.h"
#include "answering/ui/navigatorbar.h"
#include "answering/ui/paperbar.h"
#include "app/draftkeeper.h"
#include "app/toolbarmodel.h"
#include "app/ui/bannerpanel.h"
#include "app/ui/classlink.h"
#include "app/ui/maintoolbar.h"
#include "app/ui/papercontroller.h"
#include "app/ui/readerkeys.h"
#include "app/ui/siteandhelp.h"
#include "app/ui/studytools.h"
#include "assembly/passwordgate.h"
#include "assembly/ui/assemblypanel.h"
#include "base/errorlog.h"
#include "base/prompter.h"
#include "base/ui/appfilters.h"
#include "base/ui/dragpanel.h"
#include "base/ui/webview.h"
#include "browse/ui/breadcrumbbar.h"
#include "browse/ui/chapternavigator.h"
#include "browse/ui/contentpage.h"
#include "browse/ui/treepanel.h"
#include "paper/ui/appearancepanel.h"
#include "stats/scorelist.h"
#include "stats/ui/statswindow.h"
#include "store/answerdbs.h"
#include "store/datamodule.h"
#include "store/packing.h"
#include "store/secrets.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>

namespace sj {

namespace {
constexpr int kStatusMs = 10000; // a status line stays this long
} // namespace

MainWindow::MainWindow(Tdm1& dm, RunPaths& paths, Prompter& prompter, const QString& startParameter,
                       QWidget* parent)
    : QMainWindow(parent), dm_(dm), paths_(paths), prompter_(prompter) {
    // The start-up timer runs from the window's creation; start() stops it again when the first half does
    // not ask for the deferred half.
    startTimer_.setSingleShot(true);
    startTimer_.setInterval(kStartupDelayMs);
    startTimer_.start();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("岚舟电子试卷软件") + kProgramVersion);
    startup_ = std::make_unique<Startup>(dm_, paths_, prompter_, *this, startParameter);
    // The bank opens in the background while the window is made; the creation half takes that connection.
    startup_->prepare();
    buildLayout();
    // The paper view starts the web engine, the slowest part of the start-up. Made first, the engine starts
    // while the bank opens on its threads; the creation half finds the bank ready.
    paperView_ = new WebView(paperArea_);
    paperView_->setObjectName(QStringLiteral("ansiweb1"));

    connect(&startTimer_, &QTimer::timeout, this, [this] {
        if (started_) startup_->deferredHalf();
    });
    messageTimer_.setSingleShot(true);
    connect(&messageTimer_, &QTimer::timeout, this, &MainWindow::fireDeferredMessage);
    // A chapter's practice left ungraded last time is offered once the first page is there.
    connect(this, &MainWindow::firstPageShown, this, &MainWindow::offerDraft, Qt::QueuedConnection);

    siteAndHelp_ = new SiteAndHelp(prompter_, this);
    protection_ = new ContentProtectionFilter(this);
    protection_->install();
    new ActivationRestorer(this);
}

MainWindow::~MainWindow() {
    // The controllers hold references to views and panels: they go first, while every widget still exists.
    delete navigator_;
    navigator_ = nullptr;
    delete class_; // detaches from the grading first
    class_ = nullptr;
    delete paper_;
    paper_ = nullptr;
    pack::setErrorReporter(nullptr);
}

void MainWindow::buildLayout() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("MainPanel"));
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    toolBar_ = new MainToolBar(central);
    v->addWidget(toolBar_);
    connect(toolBar_, &MainToolBar::clicked, this, [this](ToolButton id) { toolButtonClicked(int(id)); });

    centralLayout_ = v;

    splitter_ = new QSplitter(Qt::Horizontal, central);
    splitter_->setObjectName(QStringLiteral("Splitter1"));
    splitter_->setHandleWidth(kSplitterWidth);
    splitter_->setChildrenCollapsible(false);
    v->addWidget(splitter_, 1);

    treePanel_ = new TreePanel(splitter_);
    splitter_->addWidget(treePanel_);

    auto* right = new QWidget(splitter_);
    right->setObjectName(QStringLiteral("RightPanel"));
    // The bank's tree-panel width wins over the paper bar's row of buttons, which may be cut in a narrow
    // window rather than squeezing the chapter tree.
    right->setMinimumSize(1, 1);
    auto* rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(0);
    breadcrumb_ = new BreadcrumbBar(right);
    breadcrumb_->hide();
    rv->addWidget(breadcrumb_);

    areaStack_ = new QStackedWidget(right);
    areaStack_->setObjectName(QStringLiteral("AreaStack"));
    paperArea_ = new QWidget(areaStack_);
    paperArea_->setObjectName(QStringLiteral("PaperArea"));
    auto* pv = new QVBoxLayout(paperArea_);
    pv->setContentsMargins(0, 0, 0, 0);
    areaStack_->addWidget(paperArea_);
    rv->addWidget(areaStack_, 1);
    splitter_->addWidget(right);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({TreePanel::kDefaultWidth, 800});

    setCentralWidget(central);
}

void MainWindow::ensureWebViews() {
    if (paper_) return;
    // The paper bar, the assembly panel and the progress panel above the paper view.
    paper_ =
        new PaperController(dm_, prompter_, *paperView_, paths_, startup_->tree(), busy_, splitter_, this);
    paper_->bankTitle = [this] { return startup_->bankTitle(); };
    paperArea_->layout()->addWidget(paper_->paperBar());
    paperArea_->layout()->addWidget(paper_->navigatorBar());
    paperArea_->layout()->addWidget(paper_->appearancePanel());
    paperArea_->layout()->addWidget(paper_->progressPanel());
    static_cast<QVBoxLayout*>(paperArea_->layout())->addWidget(paperView_, 1);
    protection_->watchView(paperView_);
    // The paper stays in its view: links open in the system's browser.
    static DesktopLinkOpener desktop;
    desktop.prompter = &prompter_;
    paperView_->setLinkOpener(&desktop);
    // The assembly panel floats over the right-hand area, where the user may drag it by its body.
    AssemblyPanel* panel = paper_->assemblyPanel();
    panel->setParent(splitter_->widget(1));
    panel->resize(panel->sizeHint());
    panel->move(kAssemblyPanelPos);
    new PanelDragger(panel, {panel->findChild<QWidget*>(QStringLiteral("Panel6"))});

    banner_ = new BannerPanel(centralWidget());
    centralLayout_->insertWidget(1, banner_);

    contentPage_ = new ContentPage(dm_, areaStack_);
    areaStack_->addWidget(contentPage_);
    connect(contentPage_, &ContentPage::pageLoaded, this, &MainWindow::pageLoaded);
    connect(paperView_, &WebView::documentComplete, this, &MainWindow::pageLoaded);

    navigator_ = new ChapterNavigator(
        startup_->tree(), *treePanel_, *breadcrumb_, *contentPage_, [this] { return paths_.workFolder; },
        [this](bool content) { showContentPage(content); }, this);
    connect(navigator_, &ChapterNavigator::questionNodeOpened, this, [this](const QString& nodeKey) {
        if (!startup_->block().isWholeBankPaper()) paper_->assemblyPanel()->refillChapterTypes(nodeKey);
        paper_->openNodePractice();
    });
    paper_->postMessage = [this](int code) { postDeferredMessage(code); };
    paper_->onPaperShown = [this] {
        showContentPage(false);
        navigator_->showPaperLocation(paper_->shownTitle());
        // The sheet changes on showing a paper only when the paper's questions were new to it.
        if (!progressRead_ || paper_->session().lastBuild().sheetRowsAdded > 0) refreshChapterProgress();
    };
    paper_->onGraded = [this] { refreshChapterProgress(); };
    paper_->onStatus = [this](const QString& text) { statusBar()->showMessage(text, kStatusMs); };
    statusBar()->setObjectName(QStringLiteral("StatusLine"));
    statusBar()->setAccessibleName(QStringLiteral("状态"));
    paper_->showWholePaperLayoutHook = [this] {
        treePanel_->hide();
        breadcrumb_->hide();
    };

    studyTools_ = new StudyTools(dm_, prompter_, paths_, startup_->tree(), *paper_, this);
    auto* paperLayout = static_cast<QVBoxLayout*>(paperArea_->layout());
    paperLayout->insertWidget(paperLayout->indexOf(paperView_), studyTools_->favouritePanel());
    paper_->onFavourite = [this](int row, const QString& id) { studyTools_->favouriteLink(row, id); };
    // The keyboard, and its help line under the paper.
    paperLayout->addWidget((new ReaderKeys(*this, *paper_, *studyTools_, *paperView_))->helpLine());
    paper_->rerunOther = [this](int purpose) {
        if (purpose == purpose::kReview)
            openStatistics();
        else
            studyTools_->rerun(purpose);
    };

    // Class mode: its actions in the toolbar's menu; nothing else until the bank has a class.
    class_ = new ClassLink(dm_, paths_, prompter_, *paper_, startup_->tree(), this);
    toolBar_->setContextMenuPolicy(Qt::ActionsContextMenu);
    toolBar_->addAction(class_->joinAction());
    toolBar_->addAction(class_->teacherAction());
}

bool MainWindow::start() {
    // The data module's and the packing's user messages go to message boxes, its log lines to the error log.
    dm_.messageSink = [this](const QString& text) { prompter_.message(text); };
    dm_.logSink = [](const QString& text) { saveerror(text); };
    pack::setErrorReporter([this](const QString& text) { prompter_.message(text); });
    // The creation half may show a message, whose box runs its own loop: the deferred half must not run
    // inside it, so it is allowed only once the creation half is over.
    const Startup::First first = startup_->createHalf();
    started_ = true;
    if (first != Startup::First::ArmTimer)
        startTimer_.stop();
    else if (!startTimer_.isActive())
        startTimer_.start(0); // the delay ran out before start(): the deferred half follows at once
    if (first == Startup::First::Close) {
        setWindowTitle(QStringLiteral("close"));
        closeMainWindow();
        return false;
    }
    // The controllers of the web views; the deferred half follows at once when they are ready.
    ensureWebViews();
    return true;
}

bool MainWindow::failed() const {
    switch (startup_->outcome()) {
    case Startup::Outcome::CloseCaption:
    case Startup::Outcome::DeferredClose:
    case Startup::Outcome::Closed:
        return true;
    default:
        return false;
    }
}

void MainWindow::refreshChapterProgress() {
    Database& answers = dm_.answers(); // the answer database once a paper was built
    if (!treePanel_ || dm_.answerPath.isEmpty() || !answers.isOpen() || answers.path() != dm_.answerPath)
        return;
    try {
        treePanel_->showProgress(startup_->tree(), readChapterProgress(answers));
        progressRead_ = true;
    } catch (const SqlError& e) {
        // The tree stays as it was; the paper and its grading are not affected.
        saveerror(QStringLiteral("chapter progress: ") + e.message());
    }
}

void MainWindow::postDeferredMessage(int code) {
    deferred_.post(code);
    // The timer's interval doubles as the code, as in the designed form; a new code restarts it.
    messageTimer_.start(code);
}

void MainWindow::fireDeferredMessage() {
    // A paper build lets the loop run for its progress text; a message that may close the window waits
    // until the build is over, so the build never loses its work folder half-way.
    if (paper_ && paper_->isBusy()) {
        messageTimer_.start(kBusyRetryMs);
        return;
    }
    if (deferred_.fire(prompter_)) closeMainWindow();
}

void MainWindow::closeMainWindow() {
    if (closed_) return;
    close();
    // A hidden window gets no close event from close(); finish here as well.
    if (!closed_) {
        closed_ = true;
        startTimer_.stop();
        keepDraft();
        startup_->closeDown();
        emit finished(failed() ? 1 : 0);
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        closed_ = true;
        startTimer_.stop();
        messageTimer_.stop();
        if (login_) login_->hide();
        keepDraft();
        startup_->closeDown();
        emit finished(failed() ? 1 : 0);
    }
    event->accept();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Every show of the window runs the bank's consistency test.
    if (showRequested_ && !event->spontaneous()) startup_->mainWindowShown();
}

void MainWindow::applyStartupBlock(const StartupBlock& block) {
    if (block.treePanelWidth > 50 && block.treePanelWidth < 500) {
        const int total = splitter_->width();
        splitter_->setSizes({block.treePanelWidth, qMax(1, total - block.treePanelWidth)});
    }
}

void MainWindow::showLoginWindow(const LoginRequest& request) {
    if (!login_) {
        login_ = std::make_unique<LoginWindow>();
        connect(login_.get(), &LoginWindow::closeProgramRequested, this, &MainWindow::closeMainWindow);
    }
    login_->open(request);
}

void MainWindow::treeLoaded(const ChapterTree& tree) {
    ensureWebViews();
    treePanel_->fill(tree);
    treePanel_->showTree(TreeKind::Question);
    // A bank of a single chapter runs without the tree; the bar is shown while no paper is being answered,
    // when there is more than one chapter.
    const bool several = tree.nodes(TreeKind::Question).size() > 1;
    treePanel_->setVisible(several);
    breadcrumb_->setVisible(several);
    // The password gate and assembly know the bank from here on, whatever the first paper is.
    paper_->configure(startup_->block(), startup_->settings(), startup_->paper());
}

void MainWindow::showBanner(const BannerSetup& banner) {
    ensureWebViews();
    banner_->showBanner(banner);
    // The banner's page (a web page of its own, with its own renderer) waits for the first page: the panel
    // keeps its place meanwhile.
    if (firstPageSignalled_) banner_->loadPage();
}

void MainWindow::applyPredefinedPaper(const PredefinedPaper& paper) {
    if (!paper.name.isEmpty()) setWindowTitle(paper.name);
    ensureWebViews();
    paper_->configure(startup_->block(), startup_->settings(), startup_->paper());
}

void MainWindow::showSelectedNode() {
    ensureWebViews();
    navigator_->showSelectedNode();
}

void MainWindow::startAutomaticPaper(AutoStart kind) {
    ensureWebViews();
    // The paper view's renderer starts while the window is shown, before the paper is built.
    paperView_->startRenderer();
    paper_->configure(startup_->block(), startup_->settings(), startup_->paper());
    // The first paper is assembled once the loop is free again, so the window (shown right after this call)
    // appears without waiting for the paper build.
    paperPending_ = true;
    QTimer::singleShot(0, this, [this, kind] {
        paper_->startAutomaticPaper(kind, startup_->startParameter());
        paperPending_ = false;
        // A draw that gave no paper shows no page.
        signalFirstPageUnlessLoading();
    });
}

void MainWindow::showMainWindow() {
    ensureWebViews();
    showRequested_ = true;
    // Without a window manager (or before it maximises) the window would keep its tiny designed size.
    if (QScreen* screen = this->screen()) setGeometry(screen->availableGeometry());
    showMaximized();
    toolBar_->apply(ToolbarModel::load(paths_.programFolder, startup_->settings().hideBankAndOutline));
    class_->start(startup_->block().bankId);
    emit shownByStartup();
    signalFirstPageUnlessLoading();
}

void MainWindow::pageLoaded() {
    pageLoaded_ = true;
    if (showRequested_ && !paperPending_ && !firstPageSignalled_) signalFirstPage();
}

void MainWindow::signalFirstPageUnlessLoading() {
    if (!showRequested_ || paperPending_ || firstPageSignalled_) return;
    if (!pageLoaded_ && ((paperView_ && paperView_->isLoading()) || contentPage_->isLoading())) return;
    signalFirstPage();
}

void MainWindow::signalFirstPage() {
    firstPageSignalled_ = true;
    emit firstPageShown();
    // What a student does not need before the first page comes after it.
    if (banner_) banner_->loadPage();
}

// ---- drafts

void MainWindow::keepDraft() {
    if (paper_) paper_->drafts().keepNow();
}

void MainWindow::offerDraft() {
    if (closed_ || !paper_ || paper_->isBusy()) return;
    const std::optional<Draft> draft = paper_->drafts().store().newest();
    if (!draft || draft->chapterNode < 0) return;
    // The same paper is on the page already (an automatic paper, the chapter selected first): it is back.
    if (paper_->session().state() == PaperSession::State::Answering && paper_->shownTitle() == draft->title)
        return;
    // A paper the start-up puts first stays.
    if (startup_->paper() || paperPending_) return;
    const QVector<ChapterNode>& nodes = startup_->tree().nodes(TreeKind::Question);
    if (draft->chapterNode >= nodes.size() || nodes[draft->chapterNode].text != draft->title) return;
    if (!prompter_.question(QStringLiteral("上次的试卷“%1”尚未批改，答案已保存。\n%2？")
                                .arg(draft->title, kMsgContinueDraft)))
        return;
    treePanel_->select(TreeKind::Question, draft->chapterNode);
}

void MainWindow::startAnnouncement(const QString& url) {
    siteAndHelp_->armAnnouncement(url);
}

void MainWindow::openStatistics() {
    ensureWebViews();
    const QString answers = paths_.answerDbPath;
    if (answers.isEmpty() || (!QFileInfo::exists(answers) && !QFileInfo::exists(answers + u'1'))) {
        prompter_.message(kMsgNoAnswers);
        return;
    }
    if (!paper_->passwordGate(purpose::kReview)) return;
    connectdadata(dm_, answers, Secrets::get().answers);
    if (!stats_) {
        StatsWindow::Context context;
        context.programFolder = paths_.programFolder;
        context.mainCaption = [this] { return windowTitle(); };
        context.mainWindow = this;
        context.openFolder = [this](const QString& folder) {
            if (!openFolder) return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
            openFolder(folder);
            return true;
        };
        context.hasFileManager = [this] {
            return hasFileManager ? hasFileManager() : StatsWindow::desktopHasFileManager();
        };
        context.busy = &busy_;
        stats_ = new StatsWindow(dm_, prompter_, context, this);
        connect(stats_, &StatsWindow::paperRequested, this,
                [this](const QString& title, const QVector<qlonglong>& ids) {
                    paper_->showQuestionList(ids, title);
                });
    }
    // Every show reads the list again; a window already shown reads it now.
    if (stats_->isVisible())
        stats_->reload();
    else
        stats_->show();
    stats_->raise();
}

void MainWindow::showContentPage(bool contentInFront) {
    ensureWebViews();
    areaStack_->setCurrentWidget(contentInFront ? static_cast<QWidget*>(contentPage_) : paperArea_);
    // Keys and selection are guarded while a protected paper is in front.
    protection_->setProtected(!contentInFront && paper_->shownNoCopy());
}

void MainWindow::toolButtonClicked(int id) {
    ensureWebViews();
    switch (ToolButton(id)) {
    case ToolButton::Bank:
        navigator_->pressBank();
        break;
    case ToolButton::Outline:
        navigator_->pressOutline();
        break;
    case ToolButton::Assemble:
        paper_->openAssemblyPanel();
        break;
    case ToolButton::Find:
        studyTools_->openFind();
        break;
    case ToolButton::Favourites:
        studyTools_->openFavourites();
        break;
    case ToolButton::MainSite:
        siteAndHelp_->openMainSite(startup_->settings().contacts.mainWeb);
        break;
    case ToolButton::Help:
        siteAndHelp_->openHelp(paths_.programFolder);
        break;
    case ToolButton::Statistics:
        openStatistics();
        break;
    case ToolButton::Backup:
        paper_->backupAnswers();
        break;
    case ToolButton::Restore:
        if (paper_->restoreAnswers()) {
            progressRead_ = false; // another answer sheet
            refreshChapterProgress();
        }
        break;
    default:
        break; // the other buttons belong to windows that come later
    }
}

} // namespace sj
