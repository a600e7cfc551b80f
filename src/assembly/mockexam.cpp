// SPDX-License-Identifier: GPL-3.0-or-later
#include "assembly/mockexam.h"

#include "store/sqlengine.h"

namespace sj {

// Kinds not listed, including the empty kind, fall through to 3.
int mockExamCount(const QString& txmark) {
    if (txmark == QStringLiteral("单选")) return 20;
    if (txmark == QStringLiteral("多选") || txmark == QStringLiteral("判断") ||
        txmark == QStringLiteral("填空"))
        return 10;
    if (txmark == QStringLiteral("简答")) return 5;
    return 3;
}

QVector<ConditionRow> mockExamRows(Database& bank) {
    // The types in the order of the bank's type list (table tx), types it does not list last.
    const ResultSet rs =
        bank.query(QStringLiteral("select tk.tx,min(tk.txmark),count(*) from tk left join tx on tx.tx=tk.tx "
                                  "where tk.glid=0 and tk.id=tk.fsdi and tk.tx<>'' "
                                  "group by tk.tx order by min(coalesce(tx.ps,2147483647)),tk.tx"));
    QVector<ConditionRow> rows;
    for (int r = 0; r < rs.rowCount(); ++r) {
        const int available = rs.valueAt(r, 2).toInt();
        // The count is capped by what the type has: a 单选 type with 12 questions gets 12 instead of
        // 20.
        const int count = qMin(mockExamCount(rs.valueAt(r, 1).toString().trimmed()), available);
        if (count <= 0) continue;
        rows << ConditionRow{rs.valueAt(r, 0).toString(), QString(), QString::number(count), QString()};
    }
    return rows;
}

AssemblyConditions mockExamConditions(const QVector<ConditionRow>& rows) {
    AssemblyConditions c;
    c.range = Range::All;
    c.scope = Scope::AllChapters;
    // The first addCondition fills the empty first row, and each later one appends, so the grid
    // rows follow `rows` in order. With no rows, the grid keeps its one empty row and has no
    // conditions.
    for (const ConditionRow& row : rows)
        c.grid.addCondition(row.type, row.difficulty, row.count);
    return c;
}

} // namespace sj
