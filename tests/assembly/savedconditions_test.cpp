// SPDX-License-Identifier: GPL-3.0-or-later
// The condition rows kept per bank come back as they were written, and "模拟考试" makes one row per type
// of the bank with a count it can give.
#include "assembly/mockexam.h"
#include "assembly/savedconditions.h"
#include "store/datamodule.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace sj;

TEST(SavedConditions, RowsRangeAndScopeComeBack) {
    QTemporaryDir tmp;
    // The file is named "zjtj" plus the bank id plus ".ini", placed in the given folder.
    const QString path = savedConditionsPath(tmp.path(), "BANK01");
    EXPECT_EQ(path, tmp.path() + "/zjtjBANK01.ini");
    AssemblyConditions none;
    // With no file yet the load reports false.
    EXPECT_FALSE(loadSavedConditions(path, none)); // nothing kept yet

    struct Case {
        const char* name;
        QList<ConditionRow> rows;
        Range range;
        Scope scope;
    };
    // The cases hold text outside GBK, blanks around a type, a line break inside a type and a
    // count at the 2000 cap, so they show what the file keeps as written and what it changes.
    const Case cases[] = {
        {"types by name, one outside GBK, blanks and a line break",
         {{"单项选择题", "易", "12", "9"},
          {"𠀀字题", "", "3", ""},
          {" 判断题 ", "难", "2000", ""},
          {"填\n空", "", "1", ""}},
         Range::Wrong,
         Scope::ChapterBranch},
        {"one row", {{"简答题", "中", "5", ""}}, Range::All, Scope::CurrentChapter},
        {"all chapters, last paper", {{"", "", "7", ""}}, Range::LastPaper, Scope::AllChapters},
    };
    for (const Case& c : cases) {
        AssemblyConditions kept;
        for (const ConditionRow& r : c.rows)
            kept.grid.addCondition(r.type, r.difficulty, r.count);
        kept.range = c.range;
        kept.scope = c.scope;
        QString error;
        ASSERT_TRUE(saveConditions(path, kept, &error)) << c.name << ": " << error.toStdString();
        // The saved file must be readable by neither the group nor others.
        EXPECT_EQ(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions())
            << c.name;

        AssemblyConditions back;
        ASSERT_TRUE(loadSavedConditions(path, back)) << c.name;
        EXPECT_EQ(back.range, c.range) << c.name;
        EXPECT_EQ(back.scope, c.scope) << c.name;
        // rowCount includes the heading row, so two kept rows give 3.
        ASSERT_EQ(back.grid.rowCount(), int(c.rows.size()) + 1) << c.name;
        for (int i = 1; i < back.grid.rowCount(); ++i) {
            // Rows are compared with the kept grid rather than c.rows, because adding a row has
            // already normalised its count.
            const ConditionRow& want = kept.grid.row(i);
            const ConditionRow& got = back.grid.row(i);
            // Kept on one line without the blanks around it; the drawn count is not kept.
            EXPECT_EQ(got.type, QString(want.type).replace(u'\n', u' ').trimmed()) << c.name << " " << i;
            EXPECT_EQ(got.difficulty, want.difficulty) << c.name << " " << i;
            EXPECT_EQ(got.count, want.count) << c.name << " " << i;
            EXPECT_EQ(got.actual, QString()) << c.name << " " << i;
        }
        // Rows already on the grid are not replaced.
        AssemblyConditions busy;
        busy.grid.addCondition("多选", "", "4");
        // The load returns false and the busy grid's row 1 stays as it was.
        EXPECT_FALSE(loadSavedConditions(path, busy)) << c.name;
        EXPECT_EQ(busy.grid.row(1).type, "多选") << c.name;
    }
}

TEST(SavedConditions, NoFileForABankIdThatCannotNameOne) {
    // Empty ids, ids holding a slash, and ".." give no path at all, so no file name is made
    // outside the folder.
    for (const char* id : {"", "../x", "a/b", ".."})
        EXPECT_EQ(savedConditionsPath("/tmp/data/", id), QString()) << id;
    QString error;
    // Saving to an empty path fails and fills the error text.
    EXPECT_FALSE(saveConditions(QString(), AssemblyConditions{}, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(MockExam, OneRowPerTypeInTheBanksOrder) {
    QTemporaryDir tmp;
    // Types listed with 判断 before 单选; 25 单选 (capped at 20), 2 判断, 1 简答, 1 阅读理解, and
    // questions that do not count (a sub-question, an incompletely stored one).
    QString yaml = QStringLiteral(R"(bank: {id: MOCK01}
tree:
  - {text: 第一章, key: c1}
  - {text: 第二章, key: c2}
types:
  - {name: 判断题, kind: 判断}
  - {name: 单项选择题, kind: 单选}
  - {name: 简答题, kind: 简答}
  - {name: 阅读理解, kind: 其它}
questions:
  - {chapter: c2, kind: 判断, question: 判断一, answer: 对}
  - {chapter: c1, kind: 判断, question: 判断二, answer: 错}
  - {chapter: c1, kind: 判断, question: 判断三, answer: 错, stored: false}
  - {chapter: c1, kind: 简答, question: 简答一, answer: 答}
  - chapter: c1
    kind: 其它
    type: 阅读理解
    question: 材料
    answer: 见小题
    subquestions:
      - {kind: 判断, question: 小题一, answer: 对}
      - {kind: 判断, question: 小题二, answer: 对}
)");
    // Adds 25 单选 questions alternating between chapters c1 and c2.
    for (int i = 0; i < 25; ++i)
        yaml += QStringLiteral("  - {chapter: c%1, kind: 单选, question: 单选%2, answer: A}\n")
                    .arg(i % 2 + 1)
                    .arg(i);
    Tdm1 dm(tmp.path() + "/work");
    dm.bankPath = sjtest::buildFixtureBank(yaml, tmp.path());
    ASSERT_FALSE(dm.bankPath.isEmpty());
    // openBank(1) is compared against Tdm1::Connection::Connected.
    ASSERT_EQ(dm.openBank(1), sj::Tdm1::Connection::Connected);

    // Rows follow the order of the types list. 判断 counts 2 because its third question has stored:
    // false, the two sub-questions add nothing, and 25 单选 give 20.
    const QVector<ConditionRow> rows = mockExamRows(dm.bank());
    QStringList seen;
    for (const ConditionRow& r : rows)
        seen << r.type + ":" + r.count;
    // Each count is the smaller of the questions available and the type's cap; 阅读理解 has 1
    // question, below the cap of 3 that mockExamCount gives for 其它.
    EXPECT_EQ(seen, QStringList({"判断题:2", "单项选择题:20", "简答题:1", "阅读理解:1"}));

    // The mock exam covers all chapters and the whole range; its grid is the heading row plus the
    // four type rows.
    const AssemblyConditions c = mockExamConditions(rows);
    EXPECT_EQ(c.scope, Scope::AllChapters);
    EXPECT_EQ(c.range, Range::All);
    ASSERT_EQ(c.grid.rowCount(), 5);
    EXPECT_EQ(c.grid.row(2).type, "单项选择题");
    EXPECT_EQ(c.grid.row(2).count, "20");
    EXPECT_EQ(mockExamCount("多选"), 10);
    EXPECT_EQ(mockExamCount("其它"), 3);
}
