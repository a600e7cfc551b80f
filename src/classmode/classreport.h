// SPDX-License-Identifier: GPL-3.0-or-later
// The teacher's reports of a class: by student, by chapter and by question (most missed first), and every
// score over time; as tables for the terminal, the teacher view and the ".xls" workbook. The server knows
// questions by id only; their chapter and text come from the teacher's own copy of the bank.
#pragma once
#include "classmode/pgconnection.h"
#include "stats/workbook.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace sj {

class ChapterTree;
class Database;

struct ReportTable {
    QString title;
    QStringList header;
    QList<QStringList> rows;
};

// What the teacher's bank says of a question.
struct QuestionInfo {
    QString chapter;     // tk.jddata: the chapter's key
    QString text;        // tk.gjz
    QString chapterName; // the chapter as the tree names it, from the top ("一 / 二"); the key when unknown
};
// Each question chapter's key with its name as the tree shows it, from the top, joined by " / ".
QHash<QString, QString> chapterNames(const ChapterTree& tree);
// The same from the bank's own tree row; empty when the row cannot be read alone. Throws SqlError.
QHash<QString, QString> chapterNames(Database& bank);
// The questions of `ids` found in the bank, their chapters named by `names`. Throws SqlError.
QHash<QString, QuestionInfo> bankQuestions(Database& bank, const QStringList& ids,
                                           const QHash<QString, QString>& names = {});

namespace report {
ReportTable byStudent(PgConnection& teacher);
ReportTable scores(PgConnection& teacher);
// With the bank's questions the text is added; without it the column stays empty.
ReportTable byQuestion(PgConnection& teacher, const QHash<QString, QuestionInfo>& bank = {});
// Needs the bank: chapters by key, shown by name; a question the bank does not know counts under "?".
ReportTable byChapter(PgConnection& teacher, const QHash<QString, QuestionInfo>& bank);
// The question ids the class has answered (for bankQuestions).
QStringList answeredQuestions(PgConnection& teacher);
} // namespace report

// One sheet per table, the header in the first row.
xls::Workbook workbookOf(const QList<ReportTable>& tables);
// Tab-separated lines, header first.
QString textOf(const ReportTable& table);

} // namespace sj
