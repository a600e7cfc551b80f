// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The questions of the paper being shown, main questions and sub-questions in page order. Filled by the
// paper build, read by answering, grading, review and favourites.
#include <QString>
#include <QVector>

namespace sj {

struct PaperQuestion {
    QString id;                          // tk.id
    QString glid;                        // "0" for a main question, else the id of its main question
    QString answerText;                  // correct answer as plain text (tk.datx), trimmed
    QString summary;                     // tk.gjz made safe, at most 250 bytes
    int xtnum = 0;                       // sub-question count of a main question; 0 for a sub-question
    int danum = 0;                       // number of options; 0 when unknown
    double fz = 0;                       // score
    QString txmark;                      // grading kind: 单选, 多选, 判断, 填空, 简答, 其它
    QString mark = QStringLiteral("错"); // grading outcome
    QString userAnswer;                  // the answer read at grading

    // A row with its own inputs: not a compound question.
    bool answerable() const { return xtnum < 2; }
    bool isSubQuestion() const { return glid != QStringLiteral("0"); }
};

// Option letters run A..Z: a choice question shows `danum` options, four when danum is not positive, and
// never more than 26. The page and the answer reading both count with this.
constexpr int kMaxOptions = 26;
constexpr int optionCount(int danum) {
    return danum <= 0 ? 4 : (danum > kMaxOptions ? kMaxOptions : danum);
}

// At most this many questions are taken into a paper.
constexpr int kPaperQuestionBudget = 20000;

using PaperQuestions = QVector<PaperQuestion>;

} // namespace sj
