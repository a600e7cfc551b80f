// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The navigator of a paper: one cell per question with inputs, in page order, marked unanswered or
// answered while the paper is answered, and right or wrong once it is graded; "已答 x/n" counts them.
#include "base/htmlview.h"
#include "base/paperquestions.h"

#include <QHash>
#include <QString>
#include <QVector>

namespace sj {

enum class CellState { Unanswered, Answered, Right, Wrong };

struct NavigatorCell {
    QString id;
    int number = 0; // from 1, in page order
    CellState state = CellState::Unanswered;
};

// The cells from the page's inputs (`inputs` as read for inputIds(questions)); with `graded` the marks of
// the grading decide right and wrong for the answered questions that have a correct answer. A question
// whose inputs are missing from `inputs` counts as unanswered.
QVector<NavigatorCell> navigatorCells(const PaperQuestions& questions,
                                      const QHash<QString, InputState>& inputs, bool graded);
int answeredCount(const QVector<NavigatorCell>& cells);
QString answeredCaption(const QVector<NavigatorCell>& cells); // "已答 x/n"
QString cellStateText(CellState state);                       // 未答, 已答, 答对, 答错
// Scrolls the page to a question.
QString jumpScript(const QString& id);

} // namespace sj
