// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/draftkeeper.h"

#include "answering/answerreading.h"
#include "app/papersession.h"
#include "base/errorlog.h"
#include "browse/chaptertree.h"

namespace sj {

namespace {
constexpr int kReadIntervalMs = 3000;
} // namespace

DraftKeeper::DraftKeeper(PaperSession& session, HtmlView& view, QObject* parent)
    : QObject(parent), session_(session), view_(view) {
    store_.log = [](const QString& line) { saveerror(line); };
    readTimer_.setInterval(kReadIntervalMs);
    connect(&readTimer_, &QTimer::timeout, this, [this] { read(); });
    connect(&session_, &PaperSession::paperLeaving, this, [this] {
        if (keepNow()) emit status(kMsgDraftKept);
        readTimer_.stop();
        current_.reset();
    });
    connect(&session_, &PaperSession::paperShown, this, &DraftKeeper::paperShown);
    connect(&session_, &PaperSession::graded, this, &DraftKeeper::graded);
    connect(&session_, &PaperSession::stateChanged, this, [this](PaperSession::State state) {
        if (state == PaperSession::State::Answering && current_)
            readTimer_.start();
        else if (state != PaperSession::State::Answering)
            readTimer_.stop();
    });
}

void DraftKeeper::setStorePath(const QString& path) {
    DraftStore store(path);
    store.log = store_.log;
    store_ = store;
}

Draft DraftKeeper::snapshot() const {
    Draft d = *current_;
    d.elapsedSeconds = session_.answerClock().clockSeconds();
    d.savedAt = QDateTime::currentDateTime();
    return d;
}

void DraftKeeper::paperShown() {
    const PaperQuestions& questions = session_.questions();
    Draft d;
    d.title = session_.shownTitle();
    for (const PaperQuestion& q : questions)
        d.questions << q.id;
    d.key = draftKey(d.title, d.questions);
    // A chapter's practice is known by its title: the selected chapter's text.
    ChapterSelection sel = selectionOf(session_.tree());
    if (sel.isQuestionNode && sel.nodeText == d.title)
        d.chapterNode = session_.tree().selected(TreeKind::Question);
    inputIds_ = inputIds(questions);
    current_ = d;
    if (const std::optional<Draft> kept = store_.find(d.key)) {
        current_->inputs = kept->inputs;
        putBack();
        session_.answerClock().resumeAttempt(kept->elapsedSeconds);
        emit status(kMsgDraftRestored);
    }
    if (session_.state() == PaperSession::State::Answering) readTimer_.start();
}

void DraftKeeper::putBack() {
    if (current_ && !current_->inputs.isEmpty()) view_.runScript(restoreInputsScript(current_->inputs));
}

void DraftKeeper::read(std::function<void()> done) {
    if (reading_ && done) {
        // A read is on its way and may be older than the change: one more follows it for `done`.
        waiting_.push_back(std::move(done));
        return;
    }
    // A page being loaded again (appearance, zoom) has not had its answers put back yet: what it shows is
    // no change of the student's, and would take the draft's answers away.
    if (!current_ || reading_ || session_.state() != PaperSession::State::Answering || view_.isLoading()) {
        if (done) done();
        return;
    }
    reading_ = true;
    const QString key = current_->key;
    view_.readInputs(inputIds_, [this, key, done](const HtmlView::InputsReply& reply) {
        reading_ = false;
        // A late answer for a paper that has gone, or no answer at all: the draft stays as it was.
        if (reply.status == HtmlView::InputsReply::Status::Answered && current_ && current_->key == key &&
            session_.state() == PaperSession::State::Answering && !view_.isLoading()) {
            if (reply.inputs != current_->inputs) {
                const bool had = current_->hasAnswers();
                current_->inputs = reply.inputs;
                if (current_->hasAnswers())
                    store_.put(snapshot());
                else if (had)
                    store_.remove(key); // every answer was taken back
            }
        }
        if (done) done();
        if (!waiting_.empty()) {
            std::vector<std::function<void()>> next;
            next.swap(waiting_);
            read([next] {
                for (const auto& f : next)
                    f();
            });
        }
    });
}

void DraftKeeper::readNow(std::function<void()> done) {
    read(std::move(done));
}

bool DraftKeeper::keepNow() {
    // Called before the state moves on (a new paper's build has begun): what was read of the paper counts.
    if (!hasAnswers()) return false;
    return store_.put(snapshot());
}

void DraftKeeper::discard() {
    if (!current_) return;
    store_.remove(current_->key);
    current_->inputs.clear();
}

void DraftKeeper::graded(const GradingResult& result) {
    if (!result.graded) return;
    discard();
    readTimer_.stop();
}

} // namespace sj
