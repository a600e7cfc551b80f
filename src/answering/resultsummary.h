// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a graded paper says to the student above its questions: the score out of the full mark and as a
// percentage, the time used, right / wrong / unanswered counted apart, the accuracy per question kind, and
// the wrong and unanswered questions as links into the page. Read from the questions' marks after a
// grading run; shown by a script that puts it at the top of the page.
#include "base/paperquestions.h"

#include <QString>
#include <QVector>

namespace sj {

// The links of the summary's two actions (the reader's own scheme: the page stays where it is).
inline const QString kPractiseMissedLink = QStringLiteral("sjfav://result/missed");
inline const QString kAgainLink = QStringLiteral("sjfav://result/again");
inline const QString kPractiseMissed = QStringLiteral("错题重练");
inline const QString kAgain = QStringLiteral("再来一套");
inline const QString kSummaryElement = QStringLiteral("sjresult");

struct KindTally {
    QString kind; // txmark
    int right = 0, wrong = 0, unanswered = 0;
    int count() const { return right + wrong + unanswered; }
    double accuracy() const; // percent of the kind's questions answered right, one decimal
};

struct MissedQuestion {
    int number = 0; // place among the graded questions, from 1
    QString id;     // the question's id (its element in the page)
    QString mainId; // the main question it belongs to (itself for a main question)
    bool unanswered = false;
};

struct ResultSummary {
    double points = 0;  // points of the right answers
    double total = 0;   // points of the graded questions
    double percent = 0; // points of total, one decimal; 0 without graded questions
    int right = 0, wrong = 0, unanswered = 0;
    QString timeUsed;         // the clock text at grading
    QVector<KindTally> kinds; // in the order the kinds first appear
    QVector<MissedQuestion> missed;

    int graded() const { return right + wrong + unanswered; }
    // The main questions of the wrong and unanswered ones, each once, in page order.
    QVector<qlonglong> missedMainIds() const;
};

// Reads the marks the grading left on the questions: rows with their own inputs and a correct answer are
// graded; an empty answer counts as unanswered, not as wrong.
ResultSummary summarize(const PaperQuestions& questions, const QString& timeUsed);

QString summaryHtml(const ResultSummary& summary);
// Puts the summary's block at the top of the paper, replacing one shown before.
QString summaryScript(const ResultSummary& summary);
// Removes the block (the paper is answered again).
QString removeSummaryScript();

} // namespace sj
