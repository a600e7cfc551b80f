// SPDX-License-Identifier: GPL-3.0-or-later
#include "browse/find.h"
#include "store/datamodule.h"
#include "testsupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace sj;

namespace {

// Two subjects; questions starting with 中国人民 (initials ZGRM) in three chapters, one more that was not
// completely stored, a compound question whose sub-question starts with it, and a text that had a quote.
const char* kFindBank = R"(
bank: {id: FIND01}
tree:
  - text: 政治
    key: zz
    children:
      - {text: 第一节, key: zz1}
      - {text: 第二节, key: zz2}
  - text: 历史
    key: ls
    children:
      - {text: 近代史, key: ls1}
types:
  - {name: 单项选择题, kind: 单选}
  - {name: 判断题, kind: 判断}
  - {name: 填空题, kind: 填空}
  - {name: 问答题, kind: 其它}
questions:
  - {chapter: zz1, kind: 单选, number: "1", difficulty: 中, coefficient: 0.5, question: 中国人民银行是中央银行, answer: A}
  - {chapter: zz2, kind: 判断, number: "2", difficulty: 难, coefficient: 0.8, question: 中国人民解放军成立于1927年, answer: 对}
  - {chapter: ls1, kind: 填空, number: "3", difficulty: 易, coefficient: 0.2, question: 中国人民抗日战争胜利于____年, answer: "1945"}
  - {chapter: zz1, kind: 单选, number: "4", stored: false, question: 中国人民代表大会, answer: A}
  - chapter: zz1
    kind: 其它
    number: "5"
    question: 阅读材料
    answer: 见小题
    subquestions:
      - {kind: 单选, question: 中国人民政治协商会议, answer: A}
      - {kind: 填空, question: 第二小题, answer: 二}
  - {chapter: zz1, kind: 单选, number: "6", question: "It's O'Brien's book", answer: A}
)";

// Opens the fixture bank in a temporary folder. SetUp then maps the username of each tk row with
// glid 0, which holds the YAML's number, to that row's id.
struct FindFixture : ::testing::Test {
    QTemporaryDir dir;
    Tdm1 dm{dir.path() + "/work"};
    QHash<QString, qlonglong> idOf; // question number -> id

    void SetUp() override {
        dm.bankPath = sjtest::buildFixtureBank(QString::fromUtf8(kFindBank), dir.path());
        ASSERT_FALSE(dm.bankPath.isEmpty());
        ASSERT_EQ(dm.openBank(1), 1);
        const ResultSet rs = dm.ADOConnection1.query("select id,username from tk where glid=0");
        for (int r = 0; r < rs.rowCount(); ++r)
            idOf.insert(rs.valueAt(r, 1).toString(), rs.valueAt(r, 0).toLongLong());
    }

    // Runs the search and turns each found id back into its number. An id not in the map shows as
    // "sub/other" and the id, so an unexpected row makes the comparison fail. The list is sorted
    // because row order is checked in a separate test.
    QStringList numbersFound(const FindRequest& request, QString* message = nullptr) {
        const FindOutcome out = findQuestions(dm.ADOConnection1, request);
        if (message) *message = out.message;
        QStringList numbers;
        for (const FoundQuestion& q : out.rows)
            numbers << idOf.key(q.id, QString("sub/other %1").arg(q.id));
        numbers.sort();
        return numbers;
    }
};

// A search of the whole bank, with every other condition left at its default.
FindRequest whole(const QString& keyword) {
    FindRequest r;
    r.scope = FindScope::WholeBank;
    r.keyword = keyword;
    return r;
}

} // namespace

TEST_F(FindFixture, ConditionsOfTheQuery) {
    struct Case {
        const char* name;
        FindRequest request;
        QStringList expected;
    };
    auto with = [](FindRequest r, auto change) {
        change(r);
        return r;
    };
    // 中国人民 finds only 1, 2 and 3. Number 4 is marked stored: false, and 5 matches only in a
    // sub-question, which is not returned.
    const QList<Case> cases = {
        {"text, whole bank", whole("中国人民"), {"1", "2", "3"}},
        {"initials in lower case", whole("zgrm"), {"1", "2", "3"}},
        {"initials in upper case", whole("ZGRM"), {"1", "2", "3"}},
        {"two characters of the middle", whole("银行"), {"1"}},
        {"current chapter",
         with(whole("ZGRM"),
              [](FindRequest& r) {
                  r.scope = FindScope::CurrentChapter;
                  r.nodeKey = "zz1";
              }),
         {"1"}},
        {"current subject",
         with(whole("ZGRM"),
              [](FindRequest& r) {
                  r.scope = FindScope::CurrentSubject;
                  r.rootName = "政治";
              }),
         {"1", "2"}},
        {"type", with(whole("ZGRM"), [](FindRequest& r) { r.type = "判断题"; }), {"2"}},
        {"difficulty", with(whole("ZGRM"), [](FindRequest& r) { r.difficulty = "易"; }), {"3"}},
        {"coefficient range set",
         with(whole("ZGRM"),
              [](FindRequest& r) {
                  // Bounds are inclusive and the text is trimmed, so 0.5 to " 0.5 " keeps question
                  // 1, whose coefficient is 0.5.
                  r.minCoefficient = "0.5";
                  r.maxCoefficient = " 0.5 ";
              }),
         {"1"}},
        {"upper bound only",
         with(whole("ZGRM"),
              [](FindRequest& r) {
                  // An empty box leaves that side open, so an upper bound of 0.3 finds question 3
                  // with coefficient 0.2.
                  r.minCoefficient = "";
                  r.maxCoefficient = "0.3";
              }),
         {"3"}},
        {"lower bound only",
         with(whole("ZGRM"),
              [](FindRequest& r) {
                  r.minCoefficient = "0.6";
                  r.maxCoefficient = "";
              }),
         {"2"}},
        {"both boxes empty",
         with(whole("ZGRM"),
              [](FindRequest& r) {
                  // With both boxes empty, no coefficient condition applies and all three matches
                  // come back.
                  r.minCoefficient = "";
                  r.maxCoefficient = "";
              }),
         {"1", "2", "3"}},
        // The stored text lost its quotes; the quote is searched as it is and breaks nothing.
        {"quote keyword", whole("O'Brien"), {}},
        {"text without its quotes", whole("Its OBrien"), {"6"}},
        {"no match", whole("没有这个词"), {}},
        // Wildcards of `like` typed as a keyword are searched as they are.
        {"blanks literally", whole("____"), {"3"}},
        {"percent signs literally", whole("%%%%"), {}},
        {"backslashes literally", whole("\\\\\\\\"), {}},
        {"a subject name with a wildcard",
         with(whole("ZGRM"),
              [](FindRequest& r) {
                  // The subject name is matched as plain text too, so 政_ does not match 政治.
                  r.scope = FindScope::CurrentSubject;
                  r.rootName = "政_";
              }),
         {}},
    };
    for (const Case& c : cases) {
        QString message;
        EXPECT_EQ(numbersFound(c.request, &message), c.expected) << c.name;
        // Every accepted request comes back without a message, even one that finds nothing.
        EXPECT_EQ(message, QString()) << c.name;
    }
}

TEST_F(FindFixture, RefusedRequests) {
    struct Case {
        FindRequest request;
        QString message;
    };
    auto coefficients = [](const char* low, const char* high) {
        FindRequest r = whole("ZGRM");
        r.minCoefficient = low;
        r.maxCoefficient = high;
        return r;
    };
    // A keyword needs two Chinese characters or four letters; a mix such as a中 is refused as too
    // short. A coefficient box that is not a plain number, one with a quote or inf included, is
    // refused before any query runs.
    const QList<Case> cases = {
        {whole("中"), kMsgKeywordTooShort},
        // Three letters: the initials need four, and the message says so.
        {whole("zgr"), kMsgInitialsTooShort},
        {whole("a中"), kMsgKeywordTooShort},
        {whole(""), kMsgKeywordTooShort},
        {coefficients("abc", "0.9"), kMsgCoefficientNotNumber},
        {coefficients("0.1", "0.9'"), kMsgCoefficientNotNumber},
        {coefficients("0.1", "inf"), kMsgCoefficientNotNumber},
    };
    // A refused request returns its message and no rows.
    for (const Case& c : cases) {
        const FindOutcome out = findQuestions(dm.ADOConnection1, c.request);
        EXPECT_EQ(out.message, c.message) << c.request.keyword.toStdString();
        EXPECT_TRUE(out.rows.isEmpty());
    }
    // Two Chinese characters or four letters are enough.
    EXPECT_EQ(checkFindRequest(whole("中国")), QString());
    EXPECT_EQ(checkFindRequest(whole("zgrm")), QString());
}

TEST_F(FindFixture, ResultRowsAndTypeItems) {
    // Each row carries the type name from the bank's types list, the question's leading text and
    // its id.
    const FindOutcome out = findQuestions(dm.ADOConnection1, whole("中国人民"));
    ASSERT_EQ(out.rows.size(), 3);
    // Ordered by grading kind (as the engine compares text: 判断, 单选, 填空), then position.
    EXPECT_EQ(out.rows[0].type, "判断题");
    EXPECT_EQ(out.rows[1].id, idOf["1"]);
    EXPECT_EQ(out.rows[1].type, "单项选择题");
    EXPECT_EQ(out.rows[1].leadingText, "中国人民银行是中央银行");
    EXPECT_EQ(out.rows[2].type, "填空题");

    // The type list follows the bank's own order. Against a database whose tk table has no rows,
    // findTypeItems falls back to defaultFindTypes().
    EXPECT_EQ(findTypeItems(dm.ADOConnection1), QStringList({"单项选择题", "判断题", "填空题", "问答题"}));
    dm.ADOConnection1.close();
    Database empty;
    ASSERT_TRUE(empty.open(dir.path() + "/empty.db", QString(), {.create = true}));
    empty.exec("create table tk(tx text)");
    EXPECT_EQ(findTypeItems(empty), defaultFindTypes());
    // The title wraps the keyword as typed, lower case kept, in 查询…试题.
    EXPECT_EQ(findPaperTitle("zgrm"), "查询zgrm试题");
}
