// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Self-marking of written answers: with the reader's setting on, each graded 简答 and 问答题 question gets
// two links under its reference answer, "判为正确" and "判为错误". The student's mark replaces the exact
// comparison of the grading run: the answer sheet (`sjda.anspg`), the score record of the run (`stucj`,
// when the run wrote statistics), the question's mark on the page and the score all follow it. Off, the
// grading stands as it is.
#include "answering/grading.h"
#include "base/paperquestions.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

namespace sj {

class HtmlView;
class Tdm1;

inline const QString kSelfMarkLinkPrefix = QStringLiteral("sjfav://selfmark/");
inline const QString kSelfMarkRight = QStringLiteral("判为正确");
inline const QString kSelfMarkWrong = QStringLiteral("判为错误");
inline const QString kSelfMarkingCaption = QStringLiteral("自评简答、问答");
inline const QString kMsgSelfMarkFailed = QStringLiteral("自评未能保存：");

// The setting, in the reader's own settings file ([Paper] selfmark=1): off when missing or unreadable.
bool readSelfMarking(const QString& settingsPath);
[[nodiscard]] bool writeSelfMarking(const QString& settingsPath, bool on);

// The questions the student marks: the kind 简答, and the type 问答题 (a question of the kind 其它).
bool isSelfMarked(const PaperQuestion& question);

struct SelfMark {
    QString id;
    bool right = false;
};
// The mark of a link of the page ("sjfav://selfmark/right/<id>" or ".../wrong/<id>"); none for others.
std::optional<SelfMark> selfMarkOf(const QUrl& url);
QString selfMarkLink(const QString& id, bool right);

// Puts the two links under the reference answer of each question (a row "<id>_SELFMARK"), replacing rows
// shown before; the one of a mark taken is shown as chosen.
QString selfMarkOfferScript(const PaperQuestions& questions, const QStringList& ids);
// Removes the rows (the paper is answered again).
QString selfMarkRemoveScript(const QStringList& ids);

class SelfMarking {
public:
    SelfMarking(Tdm1& dm, HtmlView& view, PaperQuestions& questions);

    bool enabled = false;    // the reader's setting
    bool percentage = false; // the score is a percentage (as the grading's)
    std::function<void(const QString&)> log;
    // Told when a mark could not be stored (the message).
    std::function<void(const QString&)> onFailure;

    // After a grading run that went through: the written answers it graded are offered for marking.
    void offer(const GradingResult& result);
    // The paper is answered again or replaced: nothing is offered any more (the rows go from the page when
    // `page` is true).
    void clear(bool page);
    const QStringList& offered() const { return offered_; }

    // The student's mark of one offered question. The sheet and the score record are written in one
    // transaction; then the question's mark, the page and the result follow. False (nothing changed) for a
    // question not offered, or when the write failed.
    bool mark(const QString& id, bool right);
    // The grading's result as the marks changed it.
    const GradingResult& result() const { return result_; }

private:
    Tdm1& dm_;
    HtmlView& view_;
    PaperQuestions& questions_;
    QStringList offered_;
    GradingResult result_;
};

} // namespace sj
