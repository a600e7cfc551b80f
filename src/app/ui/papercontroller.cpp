#include "app/ui/papercontroller.h"

#include "answering/answerreading.h"
#include "answering/ui/paperbar.h"
#include "app/paperrequest.h"
#include "app/runpaths.h"
#include "assembly/predefinedpaper.h"
#include "assembly/ui/assemblypanel.h"
#include "assembly/ui/passworddialog.h"
#include "base/busy.h"
#include "base/errorlog.h"
#include "base/prompter.h"
#include "base/ui/webview.h"
#include "browse/chaptertree.h"
#include "paper/paperpage.h"
#include "paper/ui/appearancepanel.h"
#include "store/datamodule.h"
#include "store/secrets.h"

#include <QApplication>
#include <QLabel>
#include <QUrlQuery>
#include <QWidget>

namespace sj {

PaperController::PaperController(Tdm1& dm, Prompter& prompter, WebView& view, RunPaths& paths,
                                 ChapterTree& tree, Busy& busy, QWidget* mainPanel, QWidget* parent)
    : QObject(parent), dm_(dm), prompter_(prompter), view_(view), paths_(paths), tree_(tree), busy_(busy),
      mainPanel_(mainPanel), window_(parent), clock_(clockSource_), assembler_(dm, prompter, *this),
      dialog_(new PasswordDialog(parent)), gate_(block_, assembler_.state, prompter, *dialog_, *this),
      grading_(dm, view, prompter, questions_, clockSource_), appearance_(prompter), answerFiles_(prompter) {
    dialog_->onConfirm = [this](const QString& entry) { gate_.checkPassword(entry, false); };
    assembler_.setClock(&clockSource_);
    assembler_.passwordGate = [this](int purpose) {
        refreshSelection();
        return gate_.passwordGate(purpose, gateQuery());
    };

    panel_ = new AssemblyPanel(assembler_, dm_, parent);
    panel_->beforeAssemble = [this] { refreshSelection(); };
    bar_ = new PaperBar(clock_, prompter_, parent);
    progress_ = new QLabel(parent);
    progress_->setObjectName(QStringLiteral("Panel53"));
    progress_->setAlignment(Qt::AlignCenter);
    progress_->setFrameShape(QFrame::StyledPanel);
    progress_->hide();

    connect(bar_, &PaperBar::assembleClicked, this, &PaperController::openAssemblyPanel);
    connect(bar_, &PaperBar::gradeClicked, this, [this] { grade(); });
    connect(bar_, &PaperBar::showAllClicked, this, &PaperController::showAllAnswers);
    connect(bar_, &PaperBar::redoClicked, this, &PaperController::redo);
    connect(bar_, &PaperBar::appearanceClicked, this, &PaperController::openAppearance);
    connect(bar_, &PaperBar::zoomInClicked, this, &PaperController::zoomIn);
    connect(bar_, &PaperBar::zoomOutClicked, this, &PaperController::zoomOut);
    connect(bar_, &PaperBar::printClicked, this, &PaperController::printPaper);

    appearance_.log = [](const QString& line) { saveerror(line); };
    appearancePanel_ = new AppearancePanel(appearance_, parent);
    // "确定": the page shows the rewritten style sheet.
    connect(appearancePanel_, &AppearancePanel::confirmed, this, [this] { view_.refresh(); });
    // The page forgets its zoom factor with every load; the reader puts it back.
    connect(&view_, &WebView::documentComplete, this, [this](bool ok) {
        if (ok) view_.runScript(zoom_.applyScript());
    });

    // The clock and the limit watch: one tick a second while an attempt runs.
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, [this] {
        clock_.tick();
        if (!clock_.clockRunning() && !clock_.watchRunning()) timer_.stop();
    });
    clock_.onClockText = [this](const QString& text) { bar_->setClockText(text); };
    clock_.onTimeUp = [this] { grade(); };
    clock_.postMessage = [this](int code) {
        if (postMessage) postMessage(code);
    };

    grading_.answerClock = &clock_;
    grading_.busyGuard = &busy_;
    grading_.passwordGate = [this] { return gate_.passwordGate(purpose::kGrade, gateQuery()); };
    grading_.gradePasswordNeeded = [this] { return gate_.passwordNeeded(purpose::kGrade, gateQuery()); };
    grading_.onBusy = [this](bool on) {
        setBusy(on);
        if (!on) progress_->hide();
    };
    grading_.onProgress = [this](const QString& text) { showProgress(text); };
    grading_.onShowAllCaption = [this](const QString& caption) { bar_->setShowAllCaption(caption); };
    grading_.log = [](const QString& line) { saveerror(line); };

    viewAlive_ = &view_;
    view_.onNavigate = [this](const QUrl& url) { return linkClicked(url); };
}

PaperController::~PaperController() {
    if (viewAlive_) view_.onNavigate = nullptr;
}

void PaperController::setClock(Clock& clock) {
    clockSource_.target = &clock;
}

void PaperController::configure(const StartupBlock& block, const BankSettings& settings,
                                const std::optional<PredefinedPaper>& paper) {
    block_ = block;
    settings_ = settings;
    paper_ = paper;
    assembler_.bank.wholeBankPaper = block.isWholeBankPaper();
    assembler_.bank.nodeCount = int(tree_.nodes(TreeKind::Question).size());
    clock_.bankPath = dm_.bankPath;
    bar_->setPrintVisible(settings.printButton);
    appearance_.settingsPath = paths_.layoutSettings;
    appearance_.styleSheetPath = paths_.programFolder + QStringLiteral("data/HTMLPZ/lzmain.css");
    zoom_.load(zoomSettingsPath());

    gate_.bankId = block.bankId;
    gate_.savedPasswordFile = paths_.savedPasswordFile;
    gate_.contacts = settings.contacts;
    if (paper) {
        gate_.prompt = paper->prompt;
        assembler_.state.randomDrawCount = randomDrawCountOf(paper->options);
        clock_.setLimitSeconds(paper->answerSeconds());
        bar_->setLimitCaption(paper->answerTimeCaption(), paper->minutes > 0);
        panel_->setHideGradedRanges(paper->hideRanges);
        // The default conditions of the bank's settings file.
        if (loadConditionsFromSettings(paths_.settingsCopy, assembler_.conditions)) panel_->showConditions();
    }
}

void PaperController::startAutomaticPaper(AutoStart kind, const QString& startParameter) {
    guarded([&] {
        refreshSelection();
        const bool built = assembler_.startAutomatically(kind, startParameter);
        panel_->showConditions();
        return built;
    });
}

bool PaperController::guarded(const std::function<bool()>& action) {
    if (acting_) return action();
    BusyScope scope(busy_, QStringLiteral("paper"));
    if (!scope.acquired()) return false;
    acting_ = true;
    struct Done {
        bool& acting;
        ~Done() { acting = false; }
    } done{acting_};
    return action();
}

// ---- selection and gate

void PaperController::refreshSelection() {
    assembler_.selection = selectionOf(tree_);
    assembler_.bank.nodeCount = int(tree_.nodes(TreeKind::Question).size());
}

GateQuery PaperController::gateQuery() {
    gateTree_.copyFrom(tree_);
    return gateTree_.query(assembler_.conditions);
}

// ---- actions

void PaperController::openAssemblyPanel() {
    panel_->openPanel(tree_.nodes(TreeKind::Question).size() == 1);
}

bool PaperController::assemble() {
    return guarded([this] { return assembleNow(); });
}

bool PaperController::assembleNow() {
    panel_->takeConditions();
    refreshSelection();
    const bool built = assembler_.assemble();
    panel_->showConditions();
    return built;
}

bool PaperController::openNodePractice() {
    return guarded([this] { return openNodePracticeNow(); });
}

bool PaperController::openNodePracticeNow() {
    refreshSelection();
    assembler_.state.paperTitle = assembler_.selection.nodeText;
    return assembler_.openNodePractice();
}

void PaperController::prepareGrading() {
    grading_.answerDbPath = paths_.answerDbPath;
    grading_.answerDbPassword = Secrets::get().answers;
    grading_.statsDbPath = paths_.statsDbPath;
    grading_.statsDbPassword = Secrets::get().statsPassword(block_.bankId);
    grading_.paperTitle = shownTitle_;
    grading_.studentName = studentName_;
    grading_.studentNumber = studentNumber_;
    grading_.percentage = paper_ && paper_->percentage;
    grading_.showda = settings_.hideAnswerLinks ? QStringLiteral("1") : QStringLiteral("0");
}

GradingResult PaperController::grade() {
    prepareGrading();
    GradingResult r = grading_.BitBtn1Click();
    // A failed grading gave the clock back; its timer may have stopped itself meanwhile.
    if (!clock_.clockRunning() && !clock_.watchRunning())
        timer_.stop();
    else if (!timer_.isActive())
        timer_.start();
    return r;
}

bool PaperController::showAllAnswers() {
    prepareGrading();
    return grading_.BitBtn2Click();
}

bool PaperController::redo() {
    prepareGrading();
    const bool done = grading_.BitBtn3Click();
    if (done && clock_.clockRunning() && !timer_.isActive()) timer_.start();
    return done;
}

void PaperController::setStudent(const QString& name, const QString& number) {
    studentName_ = name;
    studentNumber_ = number;
}

bool PaperController::passwordGate(int promptPurpose) {
    refreshSelection();
    return gate_.passwordGate(promptPurpose, gateQuery());
}

bool PaperController::showQuestionList(const QVector<qlonglong>& ids, const QString& title) {
    if (ids.isEmpty()) return false;
    return guarded([&] {
        assembler_.state.paperTitle = title;
        WorkingSet set;
        set.source = WorkingSet::Source::Bank;
        set.ids = ids;
        return buildPaper(set);
    });
}

// ---- the page's look and the answer files

bool PaperController::pageCheck() {
    if (view_.hasDocument()) return true;
    prompter_.message(kMsgNoPaper);
    return false;
}

QString PaperController::zoomSettingsPath() const {
    return paths_.userDataFolder + QStringLiteral("reader.ini");
}

bool PaperController::openAppearance() {
    if (!pageCheck()) return false;
    appearancePanel_->openPanel();
    return true;
}

bool PaperController::zoomIn() {
    if (!pageCheck()) return false;
    view_.runScript(PaperZoom::stepScript(true));
    zoom_.zoomIn();
    return true;
}

bool PaperController::zoomOut() {
    if (!pageCheck()) return false;
    view_.runScript(PaperZoom::stepScript(false));
    zoom_.zoomOut();
    return true;
}

bool PaperController::printPaper() {
    if (!pageCheck()) return false;
    view_.print();
    return true;
}

void PaperController::prepareAnswerFiles() {
    answerFiles_.answerDb = paths_.answerDbPath;
    answerFiles_.password = Secrets::get().answers;
    answerFiles_.scratchFolder = paths_.workFolder;
    answerFiles_.header = AnswerFileHeader{block_.programVersion, {}, block_.bankId, {}, block_.dataVersion};
    answerFiles_.clockText = [this] { return clock_.clockText(); };
    answerFiles_.releaseConnections = [this] { dm_.closeAnswers(); };
    answerFiles_.log = [](const QString& line) { saveerror(line); };
}

bool PaperController::backupAnswers() {
    if (isBusy()) return false;
    BusyScope scope(busy_, QStringLiteral("backup"));
    prepareAnswerFiles();
    return answerFiles_.backup();
}

bool PaperController::restoreAnswers() {
    // No grading or paper build may hold the answer database while it is replaced.
    if (isBusy()) return false;
    BusyScope scope(busy_, QStringLiteral("restore"));
    prepareAnswerFiles();
    return answerFiles_.restore();
}

// ---- AssemblyHost

void PaperController::setBusy(bool busy) {
    busyDepth_ += busy ? 1 : -1;
    if (busyDepth_ < 0) busyDepth_ = 0;
    const bool on = busyDepth_ > 0;
    if (mainPanel_) mainPanel_->setEnabled(!on);
    if (on && busyDepth_ == 1) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        lastRepaint_.invalidate(); // the first text of an operation shows at once
    }
    if (!on) {
        QApplication::restoreOverrideCursor();
        progress_->hide();
    }
}

void PaperController::showProgress(const QString& text) {
    // A long operation reports on every row; repainting that often would cost more than the rows.
    constexpr qint64 kRepaintMs = 40;
    if (lastRepaint_.isValid() && lastRepaint_.elapsed() < kRepaintMs) return;
    lastRepaint_.start();
    progress_->setText(text);
    progress_->show();
    progress_->raise();
    // Repaint the progress text; input stays blocked by the disabled main panel.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool PaperController::buildPaper(const WorkingSet& set) {
    PaperRequest req =
        paperRequestFor(set, assembler_.state, assembler_.selection,
                        PaperRun{settings_, paths_, block_.bankId, studentName_, studentNumber_});
    req.look = ContentLook{block_.backgroundColor, block_.fontName, block_.fontSize, block_.fontColor,
                           block_.fontStyle};
    req.progress = [this](const QString& text) { showProgress(text); };
    bool navigated = false;
    req.pageWritten = [this, &navigated](const QString& page) {
        view_.navigate(page);
        navigated = true;
    };

    setBusy(true);
    lastBuild_ = sj::buildPaper(dm_, req, &prompter_);
    questions_ = lastBuild_.questions;
    setBusy(false);
    if (lastBuild_.pagePath.isEmpty()) return false;

    if (!navigated) view_.navigate(lastBuild_.pagePath);
    // The attempt starts once the page is in the view. The largest page (some 40 MB) takes minutes to
    // load on a slow machine: the wait goes on while the engine is still loading it.
    bool loaded = view_.waitLoaded(60000);
    while (!loaded && view_.isLoading())
        loaded = view_.waitLoaded(60000);
    if (!loaded) return false;
    // From here on the view shows this paper: grading names it, and its protection applies.
    shownTitle_ = req.title;
    shownNoCopy_ = set.noCopy;
    startAttempt();
    return lastBuild_.ok;
}

void PaperController::startAttempt() {
    clock_.startAttempt();
    bar_->setClockText(clock_.clockText());
    timer_.start();
    grading_.setShowAllCaption(kShowAllAnswers);
    bar_->setShowAllCaption(kShowAllAnswers);
    if (onPaperShown) onPaperShown();
}

void PaperController::actualCountChanged(int gridRow) {
    panel_->showActualCount(gridRow);
}

void PaperController::hideAssemblyPanel() {
    panel_->hide();
}

void PaperController::showWholePaperLayout() {
    panel_->chooseAllChaptersHidden();
    if (showWholePaperLayoutHook) showWholePaperLayoutHook();
}

// ---- GuardedActions

void PaperController::rerun(int promptPurpose) {
    switch (promptPurpose) {
    case purpose::kAssemble:
        assemble();
        break;
    case purpose::kNodePractice:
        openNodePractice();
        break;
    case purpose::kGrade:
        grade();
        break;
    default:
        if (rerunOther) rerunOther(promptPurpose);
        break;
    }
}

void PaperController::drawRandomPaper(int count) {
    guarded([&] {
        refreshSelection();
        return assembler_.createPaper(count);
    });
}

void PaperController::raiseMainWindow() {
    if (!window_) return;
    QWidget* top = window_->window();
    top->raise();
    top->activateWindow();
}

// ---- links of the page

bool PaperController::linkClicked(const QUrl& url) {
    if (url.scheme() != kFavouriteScheme) return true;
    const QString text = url.toString();
    if (!text.contains(kFavouriteMark)) return false;
    const QUrlQuery query(url);
    const int row = query.queryItemValue(QStringLiteral("tmbh")).toInt();
    const QString id = query.queryItemValue(QStringLiteral("tmid"));
    if (onFavourite) onFavourite(row, id);
    return false;
}

} // namespace sj
