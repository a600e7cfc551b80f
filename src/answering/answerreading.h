// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bridge between the paper page and grading: which page elements belong to a question, how its answer
// is read from them, how inputs are cleared, and the page scripts that show and hide marks and answers.
// A paper of thousands of questions is read in one HtmlView::readInputs call and its scripts are sent in
// batches, never one round trip per element.
#include "base/paperquestions.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace sj {

class HtmlView;
class Prompter;
struct InputState;

inline const QString kMsgNoPaper = QStringLiteral("没有试卷内容！无法操作");

// A page element a question needs is missing (the page does not match the paper question table).
class PageError : public std::runtime_error {
public:
    explicit PageError(const QString& elementId);
    QString elementId() const { return elementId_; }

private:
    QString elementId_;
};

// Document check: false (after the message "没有试卷内容！无法操作") when the view holds no page.
bool documentCheck(const HtmlView& view, Prompter& prompter);

// Kinds of answer inputs, by the row's txmark (exact text).
bool isChoiceKind(const QString& txmark);    // 单选, 多选: one input per option letter
bool isJudgementKind(const QString& txmark); // 判断: _A (对) and _B (错)

// Number of option letters the page shows (base/paperquestions.h).
int optionCount(const PaperQuestion& q);
// "A", "B", ... for the options of a choice question; "A", "B" for a judgement question.
QStringList optionLetters(const PaperQuestion& q);
// The letter of the correct option of a judgement question: "A" when the answer is "对" or "A", else "B".
QString judgementLetter(const QString& answerText);

// Element ids of the inputs of one answerable row (id_A.. or id_text).
QStringList inputIds(const PaperQuestion& q);
// The inputs of every answerable row of the paper, for one readInputs call.
QStringList inputIds(const PaperQuestions& questions);

// The answer of one answerable row as read from the page. Choice: the ticked letters in option order.
// Judgement: the letter of the ticked button ("A" for 对, "B" for 错), empty when neither is ticked.
// Other kinds: the text as typed. Throws PageError when an element of the row is missing from `inputs`.
QString readAnswer(const PaperQuestion& q, const QHash<QString, InputState>& inputs);

// ---- page scripts (each ends in CR LF)
QString markRightScript(const QString& id);   // displaypg(id_RIGHT, id_ERROR)
QString markWrongScript(const QString& id);   // displaypg(id_ERROR, id_RIGHT)
QString removeMarksScript(const QString& id); // displaypgnone(id_ERROR, id_RIGHT)
// displayall / displayNone of the answer row; with showda other than "0" the links are left alone.
QString showAnswerScript(const QString& id, const QString& showda);
QString hideAnswerScript(const QString& id, const QString& showda);

// One script that unchecks every option input and empties every text input of the answerable rows.
// Elements the page lacks are passed over.
QString clearInputsScript(const PaperQuestions& questions);

// Collects script calls and sends them to the view in batches of `batchSize` calls. With `isolate`, each
// call is wrapped so that a failing call does not stop the rest of its batch.
class ScriptBatch {
public:
    explicit ScriptBatch(HtmlView& view, int batchSize = 200, bool isolate = false);
    ~ScriptBatch(); // sends what is left
    ScriptBatch(const ScriptBatch&) = delete;
    ScriptBatch& operator=(const ScriptBatch&) = delete;

    void add(const QString& script);
    void flush();

private:
    HtmlView& view_;
    int batchSize_;
    bool isolate_;
    int count_ = 0;
    QString pending_;
};

} // namespace sj
