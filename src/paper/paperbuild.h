// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Building the paper: from the working set, read every question and its contents from the bank, write the
// paper page (GBK, in the paper folder of the work folder), fill the paper question table and prepare the
// answer-sheet rows (`sjda`) in the answer database.
#include "base/paperquestions.h"
#include "paper/paperpage.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace sj {

class Tdm1;
class Prompter;

inline const QString kPaperBuildError = QStringLiteral("组卷出错C");
inline const QString kPaperProgressText = QStringLiteral("正在取题，请稍候...");
inline const QString kPaperLargeProgressPrefix = QStringLiteral("最大组卷题数为2000题 ");

struct PaperRequest {
    // The working set: main question ids in paper order, or, when workingPaperPath is set, the working-paper
    // database whose `zjt` rows are read ("order by stps,username,id", the first drawLimit rows when
    // drawLimit > 0); that file is deleted once the page is written.
    QStringList questionIds;
    QString workingPaperPath;
    int drawLimit = 0;

    QString title;
    QString workFolder;                    // the page goes to workFolder/qrs737cn/mmddnnss.htm
    QString styleSheetPath;                // program folder + data/HTMLPZ/lzmain.css
    QString showda = QStringLiteral("0");  // settings: "0" shows the show-answer link under each question
    QString showhao = QStringLiteral("1"); // settings: "1" numbers the questions
    QString errorFeedback;                 // settings "geterror": error-feedback address; empty: no link
    bool noCopy = false; // the paper forbids copying: the no-copy script goes to the end of the page
    ContentLook look;    // the bank's default look of question content

    QString answerDbPath; // the bank's answer database, made when missing
    QString nodeKey;      // current chapter: treeid of new answer-sheet rows
    // When a student number is known, the student row `sjxx` is rewritten with these.
    QString bankId, studentName, studentNumber;

    int budget = kPaperQuestionBudget; // lowered by xtnum of every main question; the walk stops at 0
    std::function<void(const QString&)> progress; // progress text; the window layer lets events run here
    // The page is written whole: the window layer starts loading it here, so that the page loads while the
    // answer sheet is prepared (that comes last, whatever the outcome).
    std::function<void(const QString& pagePath)> pageWritten;
};

struct PaperBuild {
    bool ok = false;
    QString pagePath;         // empty when the page was not written
    PaperQuestions questions; // main questions and sub-questions in page order (kept on failure)
    int step = 0;             // the last step reached (failure code)
    QString message;          // on failure: "组卷出错C" + step
    QString detail;           // on failure: the underlying error, for the log
    int sheetRowsAdded = 0;   // answer-sheet rows made for questions shown for the first time
};

// Builds the paper. A failure is reported through the prompter (when given) with message and returned; the
// answer-sheet rows are prepared for whatever reached the paper question table in any case.
PaperBuild buildPaper(Tdm1& dm, const PaperRequest& request, Prompter* prompter = nullptr);

// Main question ids of a working-paper database in paper order; throws SqlError when it cannot be read.
QStringList readWorkingPaper(const QString& workingPaperPath, int drawLimit = 0);

// Contents of a question, unpacked from the bank into the paper folder (pictures of HTML contents stay there;
// the main files are deleted once read). The answer's plain text (tk.datx) goes to *answerText, trimmed.
QString getAnswerHtml(Tdm1& dm, const QString& paperFolder, const QString& id, const QString& isdatx,
                      QString* answerText = nullptr);
QString getExplanationHtml(Tdm1& dm, const QString& paperFolder, const QString& id, const QString& iszstx);
// A question text: plain text (with the number prefix) through txttohtml, or the body of an HTML content
// (format flag "3") after the number prefix.
QString getQuestionHtml(Tdm1& dm, const QString& paperFolder, const QString& id, const QString& format,
                        const QString& numberPrefix, const QString& hint = QStringLiteral("tmp.rtf"));

// Prepares the answer sheet for the paper question table, in one transaction on the answer database
// (dm.answers()): a new row with ttbz '1' for a question without one (sub-questions of a new main question
// with tmid1 = its id), else ttbz := '1' for its row and its sub-questions' rows.
int prepareAnswerSheet(Tdm1& dm, const PaperQuestions& questions, const QString& nodeKey);

} // namespace sj
