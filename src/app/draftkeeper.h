// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keeps the draft of the paper being answered (app/draftstore.h) in step with the page, without a window.
// While the paper is answered its inputs are read every few seconds (one asynchronous read, never two at a
// time); a change is written at once. A switch to another paper, a reload, a close and the orderly end
// write the last answers read with the clock of the moment. When a paper is shown whose draft is kept, its
// answers go back into the page and its clock goes on. Grading and "重新答题" end the draft.
#include "app/draftstore.h"

#include <QObject>
#include <QTimer>
#include <optional>
#include <vector>

namespace sj {

class HtmlView;
class PaperSession;
struct GradingResult;

inline const QString kMsgDraftKept = QStringLiteral("已保存未交试卷的答案（草稿），再次打开该试卷即可继续");
inline const QString kMsgDraftRestored = QStringLiteral("已恢复上次未交的答案，计时继续");
inline const QString kMsgRedoQuestion = QStringLiteral("确定清除本试卷的全部答案，重新答题？");
inline const QString kMsgContinueDraft = QStringLiteral("继续上次的试卷");

class DraftKeeper : public QObject {
    Q_OBJECT
public:
    DraftKeeper(PaperSession& session, HtmlView& view, QObject* parent = nullptr);

    // The bank's draft file (empty: drafts are off).
    void setStorePath(const QString& path);
    DraftStore& store() { return store_; }

    // The answers read last differ from the page's empty state: something was typed or ticked.
    bool hasAnswers() const { return current_ && current_->hasAnswers(); }
    // Writes the draft of the shown paper now, from the answers read last, with the clock of the moment
    // (a switch, a close, the orderly end). True when a draft was written.
    bool keepNow();
    // Reads the page now and calls `done` once the draft holds the answers read (a reload follows).
    void readNow(std::function<void()> done);
    // Puts the answers read last back into the page (after a reload of the same paper).
    void putBack();
    // The draft of the shown paper ends ("重新答题", graded).
    void discard();
    // The interval of the page reads.
    QTimer& readTimer() { return readTimer_; }

signals:
    // A text for the status line ("kept", "restored").
    void status(const QString& text);

private:
    void paperShown();
    void read(std::function<void()> done = {});
    void graded(const GradingResult& result);
    Draft snapshot() const;

    PaperSession& session_;
    HtmlView& view_;
    DraftStore store_{QString()};
    QTimer readTimer_;
    bool reading_ = false;
    std::vector<std::function<void()>> waiting_; // callers of readNow while a read was on its way
    std::optional<Draft> current_; // the shown paper's draft as read last (no answers: nothing typed yet)
    QStringList inputIds_;
};

} // namespace sj
