// SPDX-License-Identifier: GPL-3.0-or-later
#include "stats/scorelist.h"

#include "base/errorlog.h"
#include "base/privatefiles.h"
#include "base/prompter.h"
#include "store/datamodule.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace sj {

// The list is built once, on the first call. Its order is the order of every row's values in
// GridData. column(), rightShare, scoreCurve and the window's answerAgain all find a field by its
// position here, so inserting or moving an entry shifts all of them.
const QList<ScoreColumn>& scoreColumns() {
    static const QList<ScoreColumn> columns = {
        {QStringLiteral("id"), QStringLiteral("序号"), 40, false, false},
        {QStringLiteral("sjname"), QStringLiteral("试卷名称"), 291, false, false},
        {QStringLiteral("stucj"), QStringLiteral("成绩"), 62, false, true},
        {QStringLiteral("stuname"), QStringLiteral("姓名"), 64, true, false},
        {QStringLiteral("rightnum"), QStringLiteral("答对题数"), 69, false, false},
        {QStringLiteral("errornum"), QStringLiteral("答错题数"), 70, false, false},
        {QStringLiteral("stuxh"), QStringLiteral("学号"), 64, true, false},
        {QStringLiteral("dttime"), QStringLiteral("答题时长"), 82, false, false},
        {QStringLiteral("savetime"), QStringLiteral("考试时间"), 140, false, true},
    };
    return columns;
}

// The columns are copied even when no data can be read. A column shows in the grid unless it is
// hidden.
GridData readScoreList(Tdm1& dm) {
    GridData grid;
    for (const ScoreColumn& c : scoreColumns())
        grid.columns.append({c.title, c.width, !c.hidden});
    // A closed connection leaves open false. exportGrid then says there are no records instead of
    // writing an empty file.
    if (!dm.answers().isOpen()) return grid;
    Query q(&dm.answers());
    q.open(QStringLiteral("select * from stucj order by id"));
    // The query's index of each listed field, or -1 when the table lacks it. A -1 gives a null
    // value, so every row still holds exactly scoreColumns().size() values, which scoreCurve
    // checks.
    QList<int> index;
    for (const ScoreColumn& c : scoreColumns())
        index.append(q.fieldIndex(c.field));
    grid.rows.reserve(q.rowCount());
    for (q.first(); !q.eof(); q.next()) {
        QVector<QVariant> row;
        row.reserve(index.size());
        for (int i : index)
            row.append(i >= 0 ? q.value(i) : QVariant());
        grid.rows.append(std::move(row));
    }
    grid.open = true;
    return grid;
}

QStringList recordQuestionIds(Tdm1& dm, qlonglong recordId) {
    QStringList ids;
    Query q(&dm.answers());
    // Rows with a null tmid are dropped; the others keep their order by id.
    q.open(QStringLiteral("select tmid from sjrecord where sjid=? order by id"), {recordId});
    for (q.first(); !q.eof(); q.next())
        if (!q.isNull(0)) ids.append(q.value(0).toString());
    return ids;
}

QString dayExportFile(const QString& exportFolder, const QDate& day) {
    // The slash is added only when missing, so "x" and "x/" give the same path.
    QString folder = exportFolder;
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder + day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".xls");
}

QString msgExported(const QString& path, bool withFileManager) {
    QString text = QStringLiteral("成绩统计已导出到\n%1").arg(QDir::toNativeSeparators(path));
    if (!withFileManager) text += QStringLiteral("\n（没有可打开文件夹的程序，可复制上面的路径）");
    return text;
}

// The request names the file, so the user is never asked for one. It also names sheet 3, so an
// existing day file without a third sheet stops the export with a message. When the folder is
// refused, a default result (written false) comes back and *folder is left as it was.
ExportResult exportScoreList(const GridData& list, const QString& programFolder, const QString& caption,
                             const QDate& today, Prompter& prompter, ExportFeedback* feedback,
                             QString* folder) {
    QString base = programFolder;
    if (!base.endsWith(u'/')) base += u'/';
    const QString exportFolder = base + kExportFolder + u'/';
    // Never through a link, never into a folder another user made.
    QString refused;
    if (!ensureOwnFolder(base + kExportFolder, {}, &refused)) {
        const QString text = QStringLiteral("无法建立文件夹 %1").arg(QDir::toNativeSeparators(exportFolder));
        saveerror(text + QStringLiteral(": ") + refused);
        prompter.message(text);
        return {};
    }
    // This is set before the export runs, so the folder is given even when the export then fails
    // or is cancelled.
    if (folder) *folder = exportFolder;
    return exportGrid(list, {{caption + kExportTitleSuffix}, dayExportFile(exportFolder, today), 3}, prompter,
                      feedback);
}

namespace {

// This is a linear search over the static list; it returns -1 for a field that is not there.
int column(const QString& field) {
    for (int i = 0; i < scoreColumns().size(); ++i)
        if (scoreColumns()[i].field == field) return i;
    return -1;
}

} // namespace

double rightShare(const QVector<QVariant>& row) {
    // The positions are looked up once per process. row.value() gives a null QVariant for -1 or
    // for a short row, which reads as 0.
    static const int score = column(QStringLiteral("stucj")), right = column(QStringLiteral("rightnum")),
                     wrong = column(QStringLiteral("errornum"));
    // The score itself may be points rather than a percentage; the share of right answers is not.
    const int r = row.value(right).toInt(), w = row.value(wrong).toInt();
    // For example, 9 right and 4 wrong give 100 * 9 / 13 = 69.23. With 0 and 0 the stored score is
    // returned as it is.
    return r + w > 0 ? 100.0 * r / (r + w) : row.value(score).toDouble();
}

QString rightShareText(double percent) {
    // 69.23 becomes 692.3, rounds to 692, gives "69.2" and then "69.2%". 75 gives "75.0", which is
    // chopped to "75%".
    QString text = QString::number(std::round(percent * 10) / 10, 'f', 1);
    if (text.endsWith(QStringLiteral(".0"))) text.chop(2);
    return text + u'%';
}

QList<ScorePoint> scoreCurve(const GridData& list) {
    const int name = column(QStringLiteral("sjname")), saved = column(QStringLiteral("savetime"));
    QList<ScorePoint> points;
    for (const QVector<QVariant>& row : list.rows) {
        // Short rows are skipped so that row[saved] and row[name] stay in range.
        if (row.size() < scoreColumns().size()) continue;
        ScorePoint p;
        // The stored text is tried first in this format, then whatever QVariant makes of the
        // value. A time that is still invalid drops the record.
        p.when = QDateTime::fromString(row[saved].toString(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (!p.when.isValid()) p.when = row[saved].toDateTime();
        if (!p.when.isValid()) continue;
        p.percent = rightShare(row);
        p.paper = row[name].toString();
        points.append(p);
    }
    // A stable sort keeps records with the same time in list order.
    std::stable_sort(points.begin(), points.end(),
                     [](const ScorePoint& a, const ScorePoint& b) { return a.when < b.when; });
    return points;
}

} // namespace sj
