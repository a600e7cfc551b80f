// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/paperresult.h"

#include "base/htmlview.h"

#include <QTimer>

namespace sj {

namespace {

// Gives zero-padded hh:mm:ss: 1 h 5 min 9 s becomes "01:05:09". The width of 2 is only a minimum,
// so 100 hours keeps all three digits.
QString timeUsed(const AnswerClock& clock) {
    return QStringLiteral("%1:%2:%3")
        .arg(clock.hours(), 2, 10, QLatin1Char('0'))
        .arg(clock.minutes(), 2, 10, QLatin1Char('0'))
        .arg(clock.seconds(), 2, 10, QLatin1Char('0'));
}

} // namespace

PaperResult::PaperResult(PaperSession& session, HtmlView& view, QObject* parent)
    : QObject(parent), session_(session), view_(view) {
    connect(&session_, &PaperSession::graded, this, &PaperResult::show);
    // A written answer marked by the student changes the counts: the summary follows.
    connect(&session_, &PaperSession::selfMarked, this, [this] {
        // A self-mark before any summary is shown changes nothing here.
        if (!shown_) return;
        // The summary is recomputed from the questions, which now carry the new mark.
        summary_ = summarize(session_.questions(), summary_.timeUsed); // the time used stays the grading's
        view_.runScript(summaryScript(summary_));
        emit summaryShown(summary_);
    });
    connect(&session_, &PaperSession::stateChanged, this, [this](PaperSession::State state) {
        // Answered again, or a new paper: the summary belongs to the graded attempt only.
        if (!shown_ || state == PaperSession::State::Reviewing || state == PaperSession::State::Grading)
            return;
        shown_ = false;
        if (state == PaperSession::State::Answering && view_.hasDocument())
            view_.runScript(removeSummaryScript());
    });
}

void PaperResult::show(const GradingResult& result) {
    // A failed or refused run leaves the earlier summary and shown_ as they were.
    if (!result.graded) return;
    summary_ = summarize(session_.questions(), timeUsed(session_.answerClock()));
    // The title is kept at grading time, so practiseMissed names the graded paper.
    gradedTitle_ = session_.shownTitle();
    shown_ = true;
    view_.runScript(summaryScript(summary_));
    emit summaryShown(summary_);
}

bool PaperResult::linkClicked(const QUrl& url) {
    if (const std::optional<SelfMark> mark = selfMarkOf(url)) {
        // The mark is copied into the lambda because the optional ends with this call.
        QTimer::singleShot(0, this, [this, m = *mark] { session_.selfMark(m.id, m.right); });
        return true;
    }
    const QString text = url.toString();
    if (text == kPractiseMissedLink) {
        QTimer::singleShot(0, this, [this] { practiseMissed(); });
        return true;
    }
    if (text == kAgainLink) {
        QTimer::singleShot(0, this, [this] { again(); });
        return true;
    }
    return false;
}

bool PaperResult::practiseMissed() {
    const QVector<qlonglong> ids = summary_.missedMainIds();
    if (ids.isEmpty()) return false;
    // The graded title "Unit 3" gives "Unit 3 " followed by kPractiseMissed; an empty title gives
    // kPractiseMissed alone.
    const QString title =
        (gradedTitle_.isEmpty() ? QString() : gradedTitle_ + QStringLiteral(" ")) + kPractiseMissed;
    return session_.showQuestionList(ids, title);
}

bool PaperResult::again() {
    return session_.repeatLastPaper();
}

} // namespace sj
