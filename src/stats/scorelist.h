// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The score records that grading writes into the answer database (`stucj`, with the questions of each
// graded paper in `sjrecord`): the list as the statistics grid shows and exports it, the questions of a
// record for answering its paper again, and the points of the score curve.
#include "stats/gridexport.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace sj {

class Prompter;
class Tdm1;

inline const QString kMsgNoAnswers = QStringLiteral("还没有进行过的答题");
inline const QString kStatsCaption = QStringLiteral("答题情况统计");
inline const QString kExportFolder = QStringLiteral("统计信息");
inline const QString kExportTitleSuffix = QStringLiteral("-成绩统计");

// The grid's columns: the fields of `stucj` in order, with title, width in pixels, hidden and centred.
struct ScoreColumn {
    QString field;
    QString title;
    int width;
    bool hidden;
    bool centred;
};
const QList<ScoreColumn>& scoreColumns();

// "select * from stucj" on the answer database (dm.answers()), rows in table order, in the grid's columns.
// A closed connection gives a grid that is not open; SqlError is thrown when the query fails.
GridData readScoreList(Tdm1& dm);

// The questions of a record (`sjrecord.tmid` of `sjid` = the record's id) in the order they were written.
QStringList recordQuestionIds(Tdm1& dm, qlonglong recordId);

// The export file of a day: folder + "yyyymmdd.xls".
QString dayExportFile(const QString& exportFolder, const QDate& day);

// "导出为EXCEL文件": the list into programFolder + "统计信息/" + the day's file, titled with the main
// window's caption + "-成绩统计"; a day file that exists receives it on its third sheet. The folder is made
// when missing and refused (with a message) when it is a link or cannot be made; *folder then stays empty,
// otherwise it receives the folder.
// What the export says when it has written `path`: where, and, without a file manager, that the path is
// there to copy.
QString msgExported(const QString& path, bool withFileManager);
inline const QString kOpenFolder = QStringLiteral("打开文件夹");

ExportResult exportScoreList(const GridData& list, const QString& programFolder, const QString& caption,
                             const QDate& today, Prompter& prompter, ExportFeedback* feedback,
                             QString* folder);

// The share of right answers of a record of the list, in percent: what the score curve shows, and the
// grid beside the score ("正确率"). A record without counted answers has its score as its share.
inline const QString kRightShareTitle = QStringLiteral("正确率");
double rightShare(const QVector<QVariant>& row);
// "69.2%": one decimal, without a trailing ".0".
QString rightShareText(double percent);

struct ScorePoint {
    QDateTime when;
    double percent = 0; // right answers of all graded answers, in percent
    QString paper;
};
// One point per record with a readable time, in order of time (records of the same time in list order).
QList<ScorePoint> scoreCurve(const GridData& list);

} // namespace sj
