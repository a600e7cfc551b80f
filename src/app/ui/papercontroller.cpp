// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/papercontroller.h"

#include "answering/answerreading.h"
#include "answering/selfmarking.h"
#include "answering/ui/navigatorbar.h"
#include "answering/ui/paperbar.h"
#include "app/draftkeeper.h"
#include "app/runpaths.h"
#include "assembly/savedconditions.h"
#include "assembly/ui/assemblypanel.h"
#include "assembly/ui/passworddialog.h"
#include "base/errorlog.h"
#include "base/inifile.h"
#include "base/prompter.h"
#include "base/ui/webview.h"
#include "browse/chaptertree.h"
#include "paper/ui/appearancepanel.h"
#include "store/datamodule.h"
#include "store/secrets.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QLabel>
#include <QUrlQuery>
#include <QWidget>

namespace sj {

namespace {
// The reader's own settings (reader.ini in the user's data): the folder of the answer files.
const QString kFilesSection = QStringLiteral("Files");
const QString kAnswerFolderKey = QStringLiteral("answerfolder");
} // namespace

PaperController::PaperController(Tdm1& dm, Prompter& prompter, WebView& view, RunPaths& paths,
                                 ChapterTree& tree, Busy& busy, QWidget* mainPanel, QWidget* parent)
    : QObject(parent), dm_(dm), prompter_(prompter), view_(view), paths_(paths), tree_(tree), busy_(busy),
      mainPanel_(mainPanel), window_(parent), dialog_(new PasswordDialog(parent)), appearance_(prompter),
      answerFiles_(prompter) {
    session_ = std::make_unique<PaperSession>(dm, prompter, view, paths, tree, busy, *dialog_);
    PaperSession* s = session_.get();
    // ---- drafts (app/draftkeeper.h)
    drafts_ = new DraftKeeper(*s, view, this);
    connect(drafts_, &DraftKeeper::status, this, [this](const QString& text) {
        if (onStatus) onStatus(text);
    });
    // ---- end of drafts
    // ---- the clock's warnings: in the status line, without taking the focus; the time-up before grading
    s->answerClock().onTimeWarning = [this](int minutes) {
        if (onStatus) onStatus(timeWarningText(minutes));
    };
    connect(s, &PaperSession::timeUpGrading, this, [this] {
        if (onStatus) onStatus(kMsgTimeUp);
        prompter_.message(kMsgTimeUp);
    });
    // ---- end of the clock's warnings
    dialog_->onConfirm = [s](const QString& entry) { s->gate().checkPassword(entry, false); };

    panel_ = new AssemblyPanel(s->assembler(), dm_, parent);
    panel_->beforeAssemble = [s] { s->refreshSelection(); };
    bar_ = new PaperBar(s->answerClock(), prompter_, parent);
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
    connect(bar_, &PaperBar::selfMarkingToggled, this, [this](bool on) {
        session_->setSelfMarking(on);
        // A setting that cannot be kept holds for this run; the next start has the old one.
        if (!writeSelfMarking(zoomSettingsPath(), on))
            saveerror(QStringLiteral("自评设置未能保存：") + zoomSettingsPath());
    });

    appearance_.log = [](const QString& line) { saveerror(line); };
    appearancePanel_ = new AppearancePanel(appearance_, parent);
    // "确定": the page shows the rewritten style sheet.
    // "确定": the page shows the rewritten style sheet, with the answers typed so far put back.
    connect(appearancePanel_, &AppearancePanel::confirmed, this, [this] {
        QPointer<PaperController> self(this);
        drafts_->readNow([self] {
            if (self) self->view_.refresh();
        });
    });
    // The page forgets its zoom factor and its typed answers with every load; the reader puts them back.
    connect(&view_, &WebView::documentComplete, this, [this](bool ok) {
        if (!ok) return;
        view_.runScript(zoom_.applyScript());
        if (session_->state() == PaperSession::State::Answering) drafts_->putBack();
    });

    // The session's reports, on the widgets.
    connect(s, &PaperSession::busyChanged, this, &PaperController::showBusy);
    connect(s, &PaperSession::progress, this, &PaperController::showProgress);
    connect(s, &PaperSession::clockText, bar_, &PaperBar::setClockText);
    connect(s, &PaperSession::showAllCaption, bar_, &PaperBar::setShowAllCaption);
    connect(s, &PaperSession::deferredMessage, this, [this](int code) {
        if (postMessage) postMessage(code);
    });
    connect(s, &PaperSession::paperShown, this, [this] {
        bar_->setShowAllCaption(kShowAllAnswers);
        if (onPaperShown) onPaperShown();
    });
    connect(s, &PaperSession::assemblyStarting, panel_, &AssemblyPanel::takeConditions);
    connect(s, &PaperSession::conditionsDrawn, panel_, &AssemblyPanel::showConditions);
    connect(s, &PaperSession::graded, this, [this](const GradingResult& r) {
        if (r.graded && onGraded) onGraded();
    });
    // A written answer marked by the student changed the answer sheet as a grading does.
    connect(s, &PaperSession::selfMarked, this, [this] {
        if (onGraded) onGraded();
    });
    connect(s, &PaperSession::conditionCountShown, panel_, &AssemblyPanel::showActualCount);
    connect(s, &PaperSession::assemblyPanelHidden, panel_, &QWidget::hide);
    connect(s, &PaperSession::wholePaperLayout, this, [this] {
        panel_->chooseAllChaptersHidden();
        if (showWholePaperLayoutHook) showWholePaperLayoutHook();
    });
    connect(s, &PaperSession::raiseWindow, this, [this] {
        if (!window_) return;
        QWidget* top = window_->window();
        top->raise();
        top->activateWindow();
    });
    connect(s, &PaperSession::rerunOther, this, [this](int purpose) {
        if (rerunOther) rerunOther(purpose);
    });

    result_ = std::make_unique<PaperResult>(*session_, view_);
    // The navigator under the paper bar, its "已答 x/n" beside the clock.
    navigator_ = std::make_unique<PaperNavigator>(*session_, view_);
    navBar_ = new NavigatorBar(parent);
    // In the row of the clock.
    QWidget* clock = bar_->findChild<QWidget*>(QStringLiteral("Panel25"));
    if (auto* row = clock ? qobject_cast<QBoxLayout*>(clock->parentWidget()->layout()) : nullptr)
        row->insertWidget(row->indexOf(clock) + 1, navBar_->caption());
    connect(navigator_.get(), &PaperNavigator::cellsChanged, navBar_, &NavigatorBar::showCells);
    connect(navBar_, &NavigatorBar::jump, navigator_.get(), &PaperNavigator::jumpTo);

    viewAlive_ = &view_;
    view_.onNavigate = [this](const QUrl& url) { return linkClicked(url); };
}

PaperController::~PaperController() {
    if (viewAlive_) {
        view_.onNavigate = nullptr;
        view_.onLoaded = nullptr;
    }
    navigator_.reset();
    result_.reset();
    session_.reset();
}

void PaperController::configure(const StartupBlock& block, const BankSettings& settings,
                                const std::optional<PredefinedPaper>& paper) {
    block_ = block;
    bar_->setPrintVisible(settings.printButton);
    printAllowed_ = settings.printButton;
    appearance_.settingsPath = paths_.layoutSettings;
    appearance_.styleSheetPath = paths_.programFolder + QStringLiteral("data/HTMLPZ/lzmain.css");
    zoom_.load(zoomSettingsPath());
    const bool selfMarking = readSelfMarking(zoomSettingsPath());
    bar_->setSelfMarking(selfMarking);
    session_->setSelfMarking(selfMarking);
    if (paper) {
        bar_->setLimitCaption(paper->answerTimeCaption(), paper->minutes > 0);
        panel_->setHideGradedRanges(paper->hideRanges);
    }
    panel_->keptConditionsFile = savedConditionsPath(paths_.userDataFolder, block.bankId);
    session_->configure(block, settings, paper);
    drafts_->setStorePath(DraftStore::pathFor(paths_.userDataFolder, block.bankId));
}

bool PaperController::redo() {
    const auto clearAll = [this] {
        if (!session_->redo()) return false;
        drafts_->discard();
        return true;
    };
    if (session_->state() != PaperSession::State::Answering) return clearAll();
    // The answers of the moment decide whether anything would be thrown away.
    QPointer<PaperController> self(this);
    drafts_->readNow([self, clearAll] {
        if (!self || self->isBusy()) return;
        if (self->drafts_->hasAnswers() && !self->prompter_.question(kMsgRedoQuestion)) return;
        clearAll();
    });
    return true;
}

void PaperController::openAssemblyPanel() {
    panel_->openPanel(tree_.nodes(TreeKind::Question).size() == 1);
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

bool PaperController::printByKey() {
    if (!printAllowed_) {
        prompter_.message(kMsgPrintNotAllowed);
        return false;
    }
    return printPaper();
}

void PaperController::runPageScript(const QString& script) {
    if (view_.hasDocument()) view_.runScript(script);
}

void PaperController::prepareAnswerFiles() {
    answerFiles_.answerDb = paths_.answerDbPath;
    answerFiles_.password = Secrets::get().answers;
    answerFiles_.scratchFolder = paths_.workFolder;
    answerFiles_.header = AnswerFileHeader{block_.programVersion, {}, block_.bankId, {}, block_.dataVersion};
    answerFiles_.clockText = [this] { return session_->answerClock().clockText(); };
    answerFiles_.releaseConnections = [this] { dm_.closeAnswers(); };
    answerFiles_.log = [](const QString& line) { saveerror(line); };
    answerFiles_.bankTitle = bankTitle ? bankTitle() : block_.bankId;
    // The folder of the last backup or restore is the user's, kept with the reader's other settings.
    const QString settings = zoomSettingsPath();
    answerFiles_.lastFolder = readinifile(settings, kFilesSection, QString(), kAnswerFolderKey);
    answerFiles_.rememberFolder = [settings](const QString& folder) {
        // Only the next dialog's start depends on it: a failed write is logged, the backup goes on.
        if (!writeinifile(settings, kFilesSection, folder, kAnswerFolderKey))
            saveerror(QStringLiteral("cannot keep the answer files' folder in ") + settings);
    };
    answerFiles_.report = [this](const QString& text) {
        if (onStatus) onStatus(text);
    };
}

bool PaperController::backupAnswers() {
    if (isBusy()) return false;
    // A time limit that runs out while the file dialog is open is graded once the backup is over.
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

// ---- the session's long operations on screen

void PaperController::showBusy(bool on) {
    if (mainPanel_) mainPanel_->setEnabled(!on);
    if (on) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
        progress_->hide();
    }
}

void PaperController::showProgress(const QString& text) {
    // A long operation reports on every row, from inside its own work: the text is painted in place,
    // without running the event loop (no input, timer or page answer runs in the middle of the work).
    progress_->setText(text);
    if (!progress_->isVisible()) {
        progress_->show();
        progress_->raise();
    }
    progress_->repaint();
}

// ---- links of the page

bool PaperController::linkClicked(const QUrl& url) {
    if (url.scheme() != kFavouriteScheme) return true;
    if (result_ && result_->linkClicked(url)) return false;
    const QString text = url.toString();
    if (!text.contains(kFavouriteMark)) return false;
    const QUrlQuery query(url);
    const int row = query.queryItemValue(QStringLiteral("tmbh")).toInt();
    const QString id = query.queryItemValue(QStringLiteral("tmid"));
    if (onFavourite) onFavourite(row, id);
    return false;
}

} // namespace sj
