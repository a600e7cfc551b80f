// SPDX-License-Identifier: GPL-3.0-or-later
#include "assembly/conditions.h"

#include "base/inifile.h"
#include "store/datamodule.h"

#include <QFileInfo>

namespace sj {

namespace {

// The item order is the Range order: index 0 is Range::All through index 5, Range::LastPaper.
// rangeText, rangeFromText and rangeFromIndex depend on this.
const QStringList& allRangeItems() {
    static const QStringList items = {QStringLiteral("全部试题"), QStringLiteral("未做试题"),
                                      QStringLiteral("已做试题"), QStringLiteral("答对试题"),
                                      QStringLiteral("答错试题"), QStringLiteral("上次的答题")};
    return items;
}

const QString kSection = QStringLiteral("softzj");

} // namespace

QStringList rangeItems(bool hideGradedRanges) {
    // mid(0, 3) keeps only 全部试题, 未做试题 and 已做试题. The answered-right, answered-wrong and last-paper
    // ranges are left out.
    return hideGradedRanges ? allRangeItems().mid(0, 3) : allRangeItems();
}

QString rangeText(Range range) {
    // QStringList::value gives an empty string for an index outside the list.
    return allRangeItems().value(int(range));
}

Range rangeFromText(const QString& text) {
    const int i = int(allRangeItems().indexOf(text));
    // indexOf gives -1 for the empty text or an unknown text, so both map to Range::All.
    return i < 0 ? Range::All : Range(i);
}

Range rangeFromIndex(int index) {
    return index < 0 || index >= allRangeItems().size() ? Range::All : Range(index);
}

void ConditionGrid::addCondition(const QString& type, const QString& difficulty, const QString& count) {
    // Once the first row has a count, a fresh row is appended and filled. Without conditions, the
    // existing last row is overwritten instead; it is the first row when the grid has one
    // condition row.
    if (hasConditions()) rows_.append(ConditionRow{});
    rows_.last() = ConditionRow{type, difficulty, normaliseCount(count), QString()};
}

void ConditionGrid::deleteCondition(int gridRow) {
    // Grid row r is rows_[r - 1]. Row 0 (the heading) and rows past the end are ignored. With
    // fewer than three grid rows there is a single condition row, which is emptied rather than
    // removed to keep at least one row.
    if (rowCount() >= 3) {
        if (gridRow >= 1 && gridRow < rowCount()) rows_.removeAt(gridRow - 1);
    } else {
        rows_.first() = ConditionRow{};
    }
}

void ConditionGrid::resize(int gridRowCount) {
    // qMax keeps at least one condition row: resize(1) or resize(2) gives one, and resize(5) gives
    // four.
    rows_.resize(qMax(2, gridRowCount) - 1);
}

void ConditionGrid::clearActualCounts() {
    for (ConditionRow& r : rows_)
        r.actual.clear();
}

QString ConditionGrid::normaliseCount(const QString& count) {
    // Examples: "2500" becomes "2000", " 12 " becomes "12", and "" or "abc" becomes "0".
    bool ok = false;
    const int n = count.trimmed().toInt(&ok);
    if (!ok) return QStringLiteral("0");
    return QString::number(qMin(n, kMaxCount));
}

int ConditionGrid::wantedCount(const QString& count) {
    bool ok = false;
    // Unlike normaliseCount, there is no cap here: "2500" gives 2500, and "abc" gives 0.
    const int n = count.trimmed().toInt(&ok);
    return ok ? n : 0;
}

bool loadConditionsFromSettings(const QString& settingsFile, AssemblyConditions& conditions) {
    // Settings only fill an empty grid; conditions already entered are kept.
    if (conditions.grid.hasConditions() || !QFileInfo::exists(settingsFile)) return false;
    auto read = [&](const QString& key, const QString& def = {}) {
        return readinifile(settingsFile, kSection, def, key);
    };
    bool ok = false;
    const int count = read(QStringLiteral("count"), QStringLiteral("0")).trimmed().toInt(&ok);
    // "count" includes the heading row: below 2 there is no condition to load.
    if (!ok || count < 2) return false;

    bool indexOk = false;
    // A value that is not a number, or an index outside the list, both give Range::All.
    const int rangeIndex = read(QStringLiteral("ComboBox4"), QStringLiteral("0")).trimmed().toInt(&indexOk);
    conditions.range = indexOk ? rangeFromIndex(rangeIndex) : Range::All;
    const QString radio = read(QStringLiteral("RadioButton")).trimmed();
    conditions.scope = radio == QStringLiteral("RadioButton20")   ? Scope::CurrentChapter
                       : radio == QStringLiteral("RadioButton21") ? Scope::ChapterBranch
                                                                  : Scope::AllChapters;

    ConditionGrid& grid = conditions.grid;
    // count includes the heading row and is capped at 2001, so 2000 condition rows at most. For
    // example, count 4 gives three condition rows.
    grid.resize(qMin(count, ConditionGrid::kMaxCount + 1));
    for (int i = 1; i < grid.rowCount(); ++i) {
        const QString n = QString::number(i);
        // Keys are the column digit followed by the row number: row 3 reads "03", "13" and "23".
        // The counts are taken as written and are not normalised, and actual stays empty.
        grid.row(i) = ConditionRow{read(u'0' + n), read(u'1' + n), read(u'2' + n), QString()};
    }
    return true;
}

QStringList bankQuestionTypes(Tdm1& dm) {
    ResultSet rs = dm.ADOConnection1.query(QStringLiteral("select distinct tx from tk"));
    QStringList types;
    for (rs.first(); !rs.eof(); rs.next())
        types << rs.asString(QStringLiteral("tx"));
    return types;
}

} // namespace sj
