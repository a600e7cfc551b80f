// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The result summary of a graded paper on its page, and its two actions: "错题重练" builds a paper of
// exactly the wrong and unanswered questions, "再来一套" takes the same road as the paper again. The
// summary appears when a grading run went through and goes when the paper is answered again.
#include "answering/resultsummary.h"
#include "app/papersession.h"

#include <QObject>
#include <QUrl>

namespace sj {

class HtmlView;

class PaperResult : public QObject {
    Q_OBJECT
public:
    PaperResult(PaperSession& session, HtmlView& view, QObject* parent = nullptr);

    // The summary of the last grading run (empty before one).
    const ResultSummary& summary() const { return summary_; }
    bool shown() const { return shown_; }

    // A link of the page: true when it was one of the summary's actions (its action then runs from the
    // event loop, after the page's navigation request returned).
    bool linkClicked(const QUrl& url);
    // "错题重练": false when nothing was missed or another long operation runs.
    bool practiseMissed();
    // "再来一套"
    bool again();

signals:
    // The summary was put on the page (after a grading run).
    void summaryShown(const sj::ResultSummary& summary);

private:
    void show(const GradingResult& result);

    PaperSession& session_;
    HtmlView& view_;
    ResultSummary summary_;
    QString gradedTitle_;
    bool shown_ = false;
};

} // namespace sj
