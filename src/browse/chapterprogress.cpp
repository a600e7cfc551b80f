// SPDX-License-Identifier: GPL-3.0-or-later
#include "browse/chapterprogress.h"

#include "store/sqlengine.h"

namespace sj {

namespace {

int percentRight(const ChapterProgress& p) {
    return qRound(100.0 * p.right / p.answered);
}

} // namespace

QString ChapterProgress::caption() const {
    const QString counts = QStringLiteral("%1/%2").arg(answered).arg(total);
    if (answered == 0) return counts;
    return counts + QStringLiteral(" · %1%").arg(percentRight(*this));
}

QString ChapterProgress::description() const {
    if (answered == 0) return QStringLiteral("共 %1 题，尚未答过").arg(total);
    return QStringLiteral("共 %1 题，已答 %2 题，答对 %3 题，正确率 %4%")
        .arg(total)
        .arg(answered)
        .arg(right)
        .arg(percentRight(*this));
}

QHash<QString, ChapterProgress> readChapterProgress(Database& answers) {
    // A compound question's own row is never graded: rows that other rows name as their main question are
    // left out, so the count is of the questions a student answers.
    const ResultSet rows = answers.query(QStringLiteral(
        "select treeid,count(*),"
        "sum(case when anspg<>'' and userans1<>'' then 1 else 0 end),"
        "sum(case when anspg='对' and userans1<>'' then 1 else 0 end) "
        "from sjda where tmid not in (select tmid1 from sjda where tmid1<>0) group by treeid"));
    QHash<QString, ChapterProgress> progress;
    progress.reserve(rows.rowCount());
    for (int r = 0; r < rows.rowCount(); ++r) {
        const QString key = rows.valueAt(r, 0).toString();
        if (key.isEmpty()) continue;
        progress.insert(key, ChapterProgress{rows.valueAt(r, 1).toInt(), rows.valueAt(r, 2).toInt(),
                                             rows.valueAt(r, 3).toInt()});
    }
    return progress;
}

} // namespace sj
