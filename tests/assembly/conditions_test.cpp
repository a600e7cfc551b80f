// SPDX-License-Identifier: GPL-3.0-or-later
// The condition grid's rules, the range list and the default conditions of the bank's settings file.
#include "base/inifile.h"
#include "assembly/conditions.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace sj;

namespace {

// Each pair is input then expected cell: empty, non-numeric and fractional text all become "0",
// blanks around a number are dropped, and anything above 2000 is capped, so "2001" and "9999" both
// give "2000" while "2000" itself passes.
TEST(ConditionGrid, CountCellIsNormalised) {
    const QList<std::pair<QString, QString>> cases = {{"", "0"},        {"abc", "0"},    {"1.5", "0"},
                                                      {"7", "7"},       {" 12 ", "12"},  {"2000", "2000"},
                                                      {"2001", "2000"}, {"9999", "2000"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(ConditionGrid::normaliseCount(in), out) << in.toStdString();
    // wantedCount reads a cell as an int, with unparsable text giving 0 just as normaliseCount
    // does.
    EXPECT_EQ(ConditionGrid::wantedCount("x"), 0);
    EXPECT_EQ(ConditionGrid::wantedCount("15"), 15);
}

TEST(ConditionGrid, AddAndDeleteFollowTheGridRules) {
    ConditionGrid g;
    // A fresh grid already has the heading row plus one empty condition row, which is why rowCount
    // is 2 while hasConditions is false.
    EXPECT_EQ(g.rowCount(), 2);
    EXPECT_FALSE(g.hasConditions());
    g.addCondition("单选", "易", "3"); // first condition fills row 1
    EXPECT_EQ(g.rowCount(), 2);
    EXPECT_TRUE(g.hasConditions());
    g.addCondition("判断", "", "");
    // Counts are normalised as rows are added: the empty count of the 判断 row is stored as "0" and
    // "5000" is stored as "2000".
    g.addCondition("", "难", "5000");
    ASSERT_EQ(g.rowCount(), 4);
    EXPECT_EQ(g.row(2).count, "0");
    EXPECT_EQ(g.row(3).count, "2000");

    // Deleting a middle row shifts the later rows up, so the "难" row moves from index 3 to index
    // 2.
    g.deleteCondition(2);
    ASSERT_EQ(g.rowCount(), 3);
    EXPECT_EQ(g.row(2).difficulty, "难");
    g.deleteCondition(1);
    ASSERT_EQ(g.rowCount(), 2);
    g.deleteCondition(1); // two rows: the row is emptied, not removed
    EXPECT_EQ(g.rowCount(), 2);
    EXPECT_FALSE(g.hasConditions());
}

TEST(Ranges, ItemsAndHiddenGradedRanges) {
    EXPECT_EQ(rangeItems().size(), 6);
    EXPECT_EQ(rangeItems(true), QStringList({"全部试题", "未做试题", "已做试题"}));
    EXPECT_EQ(rangeFromText(""), Range::All);
    EXPECT_EQ(rangeFromText("答错试题"), Range::Wrong);
    EXPECT_EQ(rangeFromIndex(5), Range::LastPaper);
    EXPECT_EQ(rangeFromIndex(9), Range::All);
}

TEST(DefaultConditions, LoadedFromTheSettingsFile) {
    QTemporaryDir tmp;
    const QString ini = tmp.filePath("softpz.ini");
    AssemblyConditions c;
    // With no settings file the load reports false and the grid keeps only its heading and empty
    // row.
    EXPECT_FALSE(loadConditionsFromSettings(ini, c)); // no file

    const QList<std::pair<QString, QString>> keys = {
        {"count", "3"},       {"ComboBox4", "2"}, {"RadioButton", "RadioButton21"},
        {"01", "单项选择题"}, {"11", "中"},       {"21", "10"},
        {"02", "判断题"},     {"22", "5"}};
    // The keys live in section softzj. "count" includes the heading row, so 3 means two condition
    // rows. In the two-digit keys the first digit picks the column (0 type, 1 difficulty, 2 count)
    // and the second picks the row, so row 2 has no "12" key and keeps an empty difficulty.
    for (const auto& [k, v] : keys)
        ASSERT_TRUE(writeinifile(ini, "softzj", v, k));
    ASSERT_TRUE(loadConditionsFromSettings(ini, c));
    ASSERT_EQ(c.grid.rowCount(), 3);
    // ComboBox4 "2" is read as Range::Done and RadioButton21 as Scope::ChapterBranch.
    EXPECT_EQ(c.range, Range::Done);
    EXPECT_EQ(c.scope, Scope::ChapterBranch);
    EXPECT_EQ(c.grid.row(1).type, "单项选择题");
    EXPECT_EQ(c.grid.row(1).difficulty, "中");
    EXPECT_EQ(c.grid.row(1).count, "10");
    EXPECT_EQ(c.grid.row(2).type, "判断题");
    EXPECT_EQ(c.grid.row(2).difficulty, "");
    EXPECT_EQ(c.grid.row(2).count, "5");

    // A grid with conditions is left alone.
    ASSERT_TRUE(writeinifile(ini, "softzj", "RadioButton22", "RadioButton"));
    // c already holds the rows loaded above, so the load is refused and even the changed scope
    // name is not applied.
    EXPECT_FALSE(loadConditionsFromSettings(ini, c));
    EXPECT_EQ(c.scope, Scope::ChapterBranch);
    // Any other scope name means all chapters; count 1 (heading only) loads nothing.
    AssemblyConditions fresh;
    ASSERT_TRUE(loadConditionsFromSettings(ini, fresh));
    EXPECT_EQ(fresh.scope, Scope::AllChapters);
    ASSERT_TRUE(writeinifile(ini, "softzj", "1", "count"));
    AssemblyConditions none;
    EXPECT_FALSE(loadConditionsFromSettings(ini, none));
    EXPECT_FALSE(none.grid.hasConditions());
}

} // namespace
