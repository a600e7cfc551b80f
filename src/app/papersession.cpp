// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/papersession.h"

#include "answering/answerreading.h"
#include "app/paperrequest.h"
#include "app/runpaths.h"
#include "assembly/predefinedpaper.h"
#include "assembly/savedconditions.h"
#include "base/errorlog.h"
#include "base/htmlview.h"
#include "base/prompter.h"
#include "browse/chaptertree.h"
#include "store/datamodule.h"
#include "store/secrets.h"

namespace sj {

PaperSession::PaperSession(Tdm1& dm, Prompter& prompter, HtmlView& view, RunPaths& paths, ChapterTree& tree,
                           Busy& busy, PasswordAsker& asker, QObject* parent)
    : QObject(parent), dm_(dm), prompter_(prompter), view_(view), paths_(paths), tree_(tree), busy_(busy),
      clock_(clockSource_), assembler_(dm, prompter, *this),
      gate_(block_, assembler_.state, prompter, asker, *this),
      grading_(dm, view, prompter, questions_, clockSource_), selfMarking_(dm, view, questions_) {
    assembler_.setClock(&clockSource_);
    assembler_.passwordGate = [this](int purpose) {
        refreshSelection();
        return gate_.passwordGate(purpose, gateQuery());
    };

    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &PaperSession::tick);
    clock_.onClockText = [this](const QString& text) { emit clockText(text); };
    clock_.onTimeUp = [this] { watchRanOut(); };
    clock_.postMessage = [this](int code) { emit deferredMessage(code); };

    grading_.answerClock = &clock_;
    grading_.busyGuard = &busy_;
    grading_.passwordGate = [this] { return gate_.passwordGate(purpose::kGrade, gateQuery()); };
    grading_.gradePasswordNeeded = [this] { return gate_.passwordNeeded(purpose::kGrade, gateQuery()); };
    grading_.onBusy = [this](bool on) { setBusy(on); };
    grading_.onProgress = [this](const QString& text) { emit progress(text); };
    grading_.onShowAllCaption = [this](const QString& caption) { emit showAllCaption(caption); };
    grading_.log = [](const QString& line) { saveerror(line); };
    selfMarking_.log = [](const QString& line) { saveerror(line); };
    selfMarking_.onFailure = [this](const QString& text) { prompter_.message(text); };

    view_.onLoaded = [this](bool ok) { pageLoaded(ok); };
    busy_.onIdle = [this] { otherOperationEnded(); };
}

PaperSession::~PaperSession() {
    // The Busy's listener goes before the load's scope, whose end would call it. The view is left alone:
    // it may be gone already (its owner clears onLoaded when the view outlives the session).
    busy_.onIdle = nullptr;
    loadScope_.reset();
}

void PaperSession::configure(const StartupBlock& block, const BankSettings& settings,
                             const std::optional<PredefinedPaper>& paper) {
    block_ = block;
    settings_ = settings;
    paper_ = paper;
    assembler_.bank.wholeBankPaper = block.isWholeBankPaper();
    assembler_.bank.nodeCount = int(tree_.nodes(TreeKind::Question).size());
    clock_.bankPath = dm_.bankPath;

    gate_.bankId = block.bankId;
    gate_.savedPasswordFile = paths_.savedPasswordFile;
    gate_.contacts = settings.contacts;
    if (paper) {
        gate_.prompt = paper->prompt;
        assembler_.state.randomDrawCount = randomDrawCountOf(paper->options);
        clock_.setLimitSeconds(paper->answerSeconds());
    }
    // The rows the student kept for this bank; else, with a predefined paper, the bank's default conditions.
    if (loadSavedConditions(savedConditionsPath(paths_.userDataFolder, block.bankId),
                            assembler_.conditions) ||
        (paper && loadConditionsFromSettings(paths_.settingsCopy, assembler_.conditions)))
        emit conditionsDrawn();
}

void PaperSession::startAutomaticPaper(AutoStart kind, const QString& startParameter) {
    guarded([&] {
        refreshSelection();
        const bool built = assembler_.startAutomatically(kind, startParameter);
        emit conditionsDrawn();
        return built;
    });
}

void PaperSession::setState(State state) {
    if (state_ == state) return;
    state_ = state;
    emit stateChanged(state);
}

bool PaperSession::guarded(const std::function<bool()>& action) {
    if (acting_) return action();
    auto scope = std::make_unique<BusyScope>(busy_, QStringLiteral("paper"));
    if (!scope->acquired()) return false;
    acting_ = true;
    bool done = false;
    try {
        done = action();
    } catch (...) {
        acting_ = false;
        throw;
    }
    acting_ = false;
    // The paper's page is loading: the operation goes on until it has loaded.
    if (state_ == State::Loading && !loadScope_) loadScope_ = std::move(scope);
    return done;
}

// ---- selection and gate

void PaperSession::refreshSelection() {
    assembler_.selection = selectionOf(tree_);
    assembler_.bank.nodeCount = int(tree_.nodes(TreeKind::Question).size());
}

GateQuery PaperSession::gateQuery() {
    gateTree_.copyFrom(tree_);
    return gateTree_.query(assembler_.conditions);
}

bool PaperSession::passwordGate(int promptPurpose) {
    refreshSelection();
    return gate_.passwordGate(promptPurpose, gateQuery());
}

// ---- actions

bool PaperSession::assemble() {
    lastRoad_ = [this] { return assemble(); };
    return guarded([this] {
        emit assemblyStarting();
        refreshSelection();
        const bool built = assembler_.assemble();
        emit conditionsDrawn();
        return built;
    });
}

bool PaperSession::openNodePractice() {
    lastRoad_ = [this] { return openNodePractice(); };
    return guarded([this] {
        refreshSelection();
        assembler_.state.paperTitle = assembler_.selection.nodeText;
        return assembler_.openNodePractice();
    });
}

bool PaperSession::showQuestionList(const QVector<qlonglong>& ids, const QString& title) {
    if (ids.isEmpty()) return false;
    lastRoad_ = [this, ids, title] { return showQuestionList(ids, title); };
    return guarded([&] {
        assembler_.state.paperTitle = title;
        WorkingSet set;
        set.source = WorkingSet::Source::Bank;
        set.ids = ids;
        return buildPaper(set);
    });
}

bool PaperSession::repeatLastPaper() {
    if (!lastRoad_) return false;
    const std::function<bool()> road = lastRoad_; // the road sets itself again while it runs
    return road();
}

void PaperSession::drawRandomPaper(int count) {
    lastRoad_ = [this, count] {
        drawRandomPaper(count);
        return true;
    };
    guarded([&] {
        refreshSelection();
        return assembler_.createPaper(count);
    });
}

void PaperSession::rerun(int promptPurpose) {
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
        emit rerunOther(promptPurpose);
        break;
    }
}

void PaperSession::setStudent(const QString& name, const QString& number) {
    studentName_ = name;
    studentNumber_ = number;
}

void PaperSession::setBusy(bool busy) {
    const bool wasOn = busyDepth_ > 0;
    busyDepth_ += busy ? 1 : -1;
    if (busyDepth_ < 0) busyDepth_ = 0;
    const bool on = busyDepth_ > 0;
    if (on == wasOn) return;
    emit busyChanged(on);
    if (!on) otherOperationEnded();
}

// ---- build and load

bool PaperSession::buildPaper(const WorkingSet& set) {
    PaperRequest req =
        paperRequestFor(set, assembler_.state, assembler_.selection,
                        PaperRun{settings_, paths_, block_.bankId, studentName_, studentNumber_});
    req.look = ContentLook{block_.backgroundColor, block_.fontName, block_.fontSize, block_.fontColor,
                           block_.fontStyle};
    req.progress = [this](const QString& text) { emit progress(text); };
    bool navigated = false;
    // The page loads while the answer sheet is prepared.
    req.pageWritten = [this, &navigated](const QString& page) {
        leavePaper();
        view_.navigate(page);
        navigated = true;
    };

    const State before = state_;
    setState(State::Building);
    setBusy(true);
    lastBuild_ = sj::buildPaper(dm_, req, &prompter_);
    questions_ = lastBuild_.questions;
    setBusy(false);
    if (lastBuild_.pagePath.isEmpty()) {
        // No page: the paper shown before stays (with its attempt when none was written).
        setState(navigated ? State::Empty : before);
        return false;
    }
    if (!navigated) {
        leavePaper();
        view_.navigate(lastBuild_.pagePath);
    }
    // The attempt starts once the page has loaded; from then on the view shows this paper, grading names
    // it and its protection applies. The largest page (some 40 MB) takes minutes on a slow machine.
    loadingTitle_ = req.title;
    loadingNoCopy_ = set.noCopy;
    if (!acting_) {
        // A build outside a guarded action (the assembly panel's own button) still holds the application
        // until its page has loaded.
        auto scope = std::make_unique<BusyScope>(busy_, QStringLiteral("paper load"));
        if (scope->acquired()) loadScope_ = std::move(scope);
    }
    return lastBuild_.ok;
}

void PaperSession::leavePaper() {
    emit paperLeaving();
    selfMarking_.clear(false);
    clock_.stop();
    timer_.stop();
    timeUpPending_ = false;
    setState(State::Loading);
}

void PaperSession::pageLoaded(bool ok) {
    // Reloads of the shown paper (its look changed) and late completions do not start an attempt.
    if (state_ != State::Loading) return;
    if (!ok) {
        saveerror(QStringLiteral("the paper page did not load: ") + lastBuild_.pagePath);
        setState(State::Empty);
    } else {
        startAttempt();
    }
    loadScope_.reset();
}

void PaperSession::startAttempt() {
    shownTitle_ = loadingTitle_;
    shownNoCopy_ = loadingNoCopy_;
    clock_.startAttempt();
    emit clockText(clock_.shownText());
    timer_.start();
    grading_.setShowAllCaption(kShowAllAnswers);
    setState(State::Answering);
    emit paperShown();
}

// ---- the attempt and grading

void PaperSession::tick() {
    clock_.tick();
    keepTimerInStep();
}

void PaperSession::keepTimerInStep() {
    if (!clock_.clockRunning() && !clock_.watchRunning())
        timer_.stop();
    else if (!timer_.isActive())
        timer_.start();
}

void PaperSession::watchRanOut() {
    timeUpPending_ = true;
    emit timeUp();
    // Graded now, unless another long operation holds the application: then when it ends.
    if (!isBusy()) gradeAtTimeUp();
}

void PaperSession::gradeAtTimeUp() {
    emit timeUpGrading();
    grade();
}

void PaperSession::otherOperationEnded() {
    if (!timeUpPending_ || retryQueued_) return;
    // Called at the end of the other operation, inside its frame: the grading starts from the event loop.
    retryQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        retryQueued_ = false;
        if (timeUpPending_ && !isBusy()) gradeAtTimeUp();
    });
}

void PaperSession::prepareGrading() {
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

GradingResult PaperSession::grade() {
    // Refused while another long operation runs; a time-up waits for its end.
    if (isBusy() || grading_.running()) return {};
    // This run is the grading a time-up asked for.
    timeUpPending_ = false;
    prepareGrading();
    stateBeforeGrading_ = state_;
    GradingResult r = grading_.BitBtn1Click([this](const GradingResult& result) { gradingEnded(result); });
    if (r.pending) setState(State::Grading);
    return r;
}

void PaperSession::gradingEnded(const GradingResult& result) {
    lastGrading_ = result;
    if (result.graded) {
        selfMarking_.percentage = grading_.percentage;
        selfMarking_.offer(result);
        // A time-up that came while this run asked its question is answered by this run.
        timeUpPending_ = false;
        setState(State::Reviewing);
    } else if (state_ == State::Grading) {
        setState(stateBeforeGrading_);
    }
    keepTimerInStep();
    emit graded(result);
}

bool PaperSession::showAllAnswers() {
    if (grading_.running()) return false;
    prepareGrading();
    return grading_.BitBtn2Click();
}

bool PaperSession::redo() {
    if (grading_.running()) return false;
    prepareGrading();
    const bool done = grading_.BitBtn3Click();
    if (done) selfMarking_.clear(true);
    if (done && state_ == State::Reviewing) setState(State::Answering);
    if (done) keepTimerInStep();
    return done;
}

bool PaperSession::selfMark(const QString& id, bool right) {
    if (state_ != State::Reviewing || isBusy()) return false;
    if (!selfMarking_.mark(id, right)) return false;
    lastGrading_ = selfMarking_.result();
    emit selfMarked(lastGrading_);
    return true;
}

} // namespace sj
