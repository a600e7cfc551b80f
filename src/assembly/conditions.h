// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the assembly panel holds: the condition grid (type, difficulty, wanted count, count drawn), the scope
// of chapters and the range of questions, and the default conditions from the bank's settings file.
#include <QString>
#include <QStringList>
#include <QVector>

namespace sj {

class Tdm1;

// Scope of chapters (the panel's radio buttons).
enum class Scope {
    CurrentChapter, // "当前章节试题" (RadioButton20), the initial choice
    ChapterBranch,  // "当前目录下章节试题" (RadioButton21): every chapter under the top-level node
    AllChapters,    // "全部目录试题" (RadioButton18)
};

// Range of questions, by the answer sheet. The values are the list's item indexes.
enum class Range {
    All = 0,      // "全部试题"
    NotDone = 1,  // "未做试题"
    Done = 2,     // "已做试题"
    Right = 3,    // "答对试题"
    Wrong = 4,    // "答错试题"
    LastPaper = 5 // "上次的答题"
};

// The range list's items; hideGradedRanges (the predefined paper's `iswj`) drops the last three.
QStringList rangeItems(bool hideGradedRanges = false);
QString rangeText(Range range);
// The range named by an item text; the empty text (no selection) and unknown texts give Range::All.
Range rangeFromText(const QString& text);
// The range of an item index; an index outside the list gives Range::All.
Range rangeFromIndex(int index);

// One condition row. Texts as the grid shows them.
struct ConditionRow {
    QString type;       // matched against tk.tx; empty: any type
    QString difficulty; // matched against tk.nd; empty: any difficulty
    QString count;      // wanted count, decimal text 0 .. 2000
    QString actual;     // count actually drawn, written by assembly
};

// The condition grid. Grid row 0 is the heading row; rows() holds grid rows 1 and on, and there is always
// at least one (possibly empty) condition row.
class ConditionGrid {
public:
    static constexpr int kMaxCount = 2000;

    ConditionGrid() : rows_(1) {}

    // Row count as the grid counts it, heading row included.
    int rowCount() const { return int(rows_.size()) + 1; }
    // The grid has conditions when the wanted count of the first condition row is not empty.
    bool hasConditions() const { return !rows_.first().count.isEmpty(); }

    const QVector<ConditionRow>& rows() const { return rows_; }
    // Grid row r (1-based, as the grid numbers its rows).
    ConditionRow& row(int r) { return rows_[r - 1]; }
    const ConditionRow& row(int r) const { return rows_[r - 1]; }

    // "添加条件": the count is normalised (normaliseCount); with conditions a row is appended, otherwise the
    // first row is used. The new row's actual count is empty.
    void addCondition(const QString& type, const QString& difficulty, const QString& count);
    // "删除条件": with three or more grid rows the given grid row goes; otherwise the first row is emptied.
    void deleteCondition(int gridRow);
    // Back to one empty condition row.
    void clear() { rows_ = QVector<ConditionRow>(1); }
    // Sets the grid's row count (heading included, at least 2); new rows are empty.
    void resize(int gridRowCount);
    // Empties every "实际取题数" cell.
    void clearActualCounts();

    // Empty → "0"; not an integer → "0"; above 2000 → "2000"; otherwise the integer's text.
    static QString normaliseCount(const QString& count);
    // The wanted count as drawn: the integer, 0 when the text is not one.
    static int wantedCount(const QString& count);

private:
    QVector<ConditionRow> rows_;
};

// Everything the panel adds to a draw.
struct AssemblyConditions {
    ConditionGrid grid;
    Range range = Range::All;
    Scope scope = Scope::CurrentChapter;
};

// Fills the conditions from section [softzj] of the bank's settings file: "ComboBox4" the range index
// (default 0), "RadioButton" the scope ("RadioButton20", "RadioButton21", anything else all chapters),
// "count" the grid's row count with the heading row (default 0: nothing loaded), and "0"+i, "1"+i, "2"+i the
// type, difficulty and wanted count of condition row i. Done only when the grid has no conditions yet and
// the file exists; returns whether anything was loaded.
bool loadConditionsFromSettings(const QString& settingsFile, AssemblyConditions& conditions);

// The bank's question types ("select distinct tx from tk"), for the type list. Throws SqlError.
QStringList bankQuestionTypes(Tdm1& dm);

} // namespace sj
