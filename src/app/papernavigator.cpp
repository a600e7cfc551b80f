// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/papernavigator.h"

#include "answering/answerreading.h"
#include "app/papersession.h"
#include "base/htmlview.h"

namespace sj {

PaperNavigator::PaperNavigator(PaperSession& session, HtmlView& view, QObject* parent)
    : QObject(parent), session_(session), view_(view) {
    // Cells are refreshed when a paper is shown, on each clock tick while answering, after a
    // successful grading, after self-marking and on entering Answering. Loading or Empty clears
    // them with an empty caption.
    connect(&session_, &PaperSession::paperShown, this, &PaperNavigator::refresh);
    connect(&session_, &PaperSession::clockText, this, [this] {
        if (session_.state() == PaperSession::State::Answering) refresh();
    });
    connect(&session_, &PaperSession::graded, this, [this](const GradingResult& r) {
        if (r.graded) refresh();
    });
    connect(&session_, &PaperSession::selfMarked, this, &PaperNavigator::refresh);
    connect(&session_, &PaperSession::stateChanged, this, [this](PaperSession::State state) {
        if (state == PaperSession::State::Answering) refresh();
        if (state == PaperSession::State::Loading || state == PaperSession::State::Empty) {
            cells_.clear();
            emit cellsChanged(cells_, {});
        }
    });
}

void PaperNavigator::refresh() {
    if (reading_) {
        // A read is on its way: one more follows it, so that a grading's marks are never missed.
        readAgain_ = true;
        return;
    }
    // Without a loaded document nothing is read and reading_ stays false.
    if (!view_.hasDocument()) return;
    const PaperSession::State state = session_.state();
    // Only an answered or graded paper has cells to read.
    if (state != PaperSession::State::Answering && state != PaperSession::State::Reviewing) return;
    reading_ = true;
    view_.readInputs(inputIds(session_.questions()),
                     [this, alive = alive_](const HtmlView::InputsReply& reply) {
                         // Returns at once when the shared flag says the navigator is gone,
                         // touching no member.
                         if (!*alive) return;
                         reading_ = false;
                         // reading_ is already cleared, so a failed read leaves the old cells and
                         // the next refresh can read again.
                         if (reply.status != HtmlView::InputsReply::Status::Answered) return;
                         // Grading marks follow the state when the reply arrives, not when the
                         // read was asked for.
                         const bool graded = session_.state() == PaperSession::State::Reviewing;
                         cells_ = navigatorCells(session_.questions(), reply.inputs, graded);
                         emit cellsChanged(cells_, answeredCaption(cells_));
                     });
}

void PaperNavigator::jumpTo(const QString& id) {
    // With no document the jump is skipped.
    if (view_.hasDocument()) view_.runScript(jumpScript(id));
}

} // namespace sj
