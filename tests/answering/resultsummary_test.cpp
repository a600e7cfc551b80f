// SPDX-License-Identifier: GPL-3.0-or-later
// The result summary read from the marks of a graded paper: points out of the full mark, the percentage,
// right / wrong / unanswered apart, per kind, and the missed questions with their main questions.
#include "answering/resultsummary.h"

#include <gtest/gtest.h>

using namespace sj;

namespace {

// The correct answer defaults to "A"; an empty one makes a row with no answer key.
PaperQuestion row(const char* id, const char* kind, double fz, const char* mark, const char* answer,
                  const char* glid = "0", int xtnum = 0, const char* correct = "A") {
    PaperQuestion q;
    q.id = QString::fromUtf8(id);
    q.glid = QString::fromUtf8(glid);
    q.txmark = QString::fromUtf8(kind);
    q.fz = fz;
    q.mark = QString::fromUtf8(mark);
    q.userAnswer = QString::fromUtf8(answer);
    q.xtnum = xtnum;
    q.answerText = QString::fromUtf8(correct);
    return q;
}

struct Case {
    const char* name;
    PaperQuestions questions;
    double points, total, percent;
    int right, wrong, unanswered;
    QVector<qlonglong> missedMain;
};

} // namespace

TEST(ResultSummary, CountsPointsAndMissedQuestionsFromTheMarks) {
    // In the third case points are 2 of 6, and 2 / 6 = 33.33 gives 33.3; the answer "  " with mark
    // 错 counts as unanswered. In the fourth case the compound row 10 and row 13, which has no key,
    // add nothing to the total, so the total is 2 from rows 11 and 12: 11 is wrong, 12 unanswered,
    // and both lead to main question 10, which is listed once.
    const Case cases[] = {
        {"empty paper", {}, 0, 0, 0, 0, 0, 0, {}},
        {"all right",
         {row("1", "单选", 2, "对", "A"), row("2", "判断", 1, "对", "B")},
         3,
         3,
         100,
         2,
         0,
         0,
         {}},
        {"an empty answer is unanswered, not wrong",
         {row("1", "单选", 2, "对", "A"), row("2", "单选", 2, "错", "C"), row("3", "填空", 2, "错", "  ")},
         2,
         6,
         33.3,
         1,
         1,
         1,
         {2, 3}},
        {"a compound question and a row without answer are not graded; a sub-question leads to its main",
         {row("10", "其它", 0, "错", "", "0", 2), row("11", "单选", 1, "错", "B", "10"),
          row("12", "单选", 1, "错", "", "10"), row("13", "简答", 5, "错", "", "0", 0, "")},
         0,
         2,
         0,
         0,
         1,
         1,
         {10}},
        {"two-thirds rounds to one decimal",
         {row("1", "多选", 1, "对", "AB"), row("2", "多选", 1, "对", "AC"), row("3", "多选", 1, "错", "A")},
         2,
         3,
         66.7,
         2,
         1,
         0,
         {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The elapsed-time string is only passed through to the summary.
        const ResultSummary s = summarize(c.questions, QStringLiteral("00:01:02"));
        EXPECT_DOUBLE_EQ(s.points, c.points);
        EXPECT_DOUBLE_EQ(s.total, c.total);
        EXPECT_DOUBLE_EQ(s.percent, c.percent);
        EXPECT_EQ(s.right, c.right);
        EXPECT_EQ(s.wrong, c.wrong);
        EXPECT_EQ(s.unanswered, c.unanswered);
        EXPECT_EQ(s.missedMainIds(), c.missedMain);
    }
}

TEST(ResultSummary, TalliesEachKindAndNumbersTheMissedLinks) {
    // Row 3 has an empty answer, so it is unanswered; the points are 2 of 4.
    const ResultSummary s = summarize({row("1", "单选", 1, "对", "A"), row("2", "判断", 1, "错", "A"),
                                       row("3", "单选", 1, "错", ""), row("4", "单选", 1, "对", "D")},
                                      QStringLiteral("00:05:00"));
    // Kinds follow the order they first appear in. 单选 has rows 1, 3 and 4, and 2 right of 3 gives
    // 66.7, so an unanswered row still counts in the accuracy's denominator.
    ASSERT_EQ(s.kinds.size(), 2);
    EXPECT_EQ(s.kinds[0].kind, QStringLiteral("单选"));
    EXPECT_EQ(s.kinds[0].count(), 3);
    EXPECT_DOUBLE_EQ(s.kinds[0].accuracy(), 66.7);
    EXPECT_EQ(s.kinds[1].kind, QStringLiteral("判断"));
    EXPECT_DOUBLE_EQ(s.kinds[1].accuracy(), 0);
    // Missed entries carry the question's position on the paper: row 2 is wrong and row 3 is
    // unanswered.
    ASSERT_EQ(s.missed.size(), 2);
    EXPECT_EQ(s.missed[0].number, 2);
    EXPECT_FALSE(s.missed[0].unanswered);
    EXPECT_EQ(s.missed[1].number, 3);
    EXPECT_TRUE(s.missed[1].unanswered);

    const QString html = summaryHtml(s);
    // A whole percentage is shown without a decimal.
    EXPECT_TRUE(html.contains(QStringLiteral("得分：2 / 4 分（50%）")));
    EXPECT_TRUE(html.contains(QStringLiteral("用时：00:05:00")));
    EXPECT_TRUE(html.contains(QStringLiteral("答对 2 题　答错 1 题　未答 1 题")));
    // Each missed question gets a link to its number.
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"#2\"")));
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"#3\"")));
    EXPECT_TRUE(html.contains(kPractiseMissedLink));
    // Nothing missed: no practice link, the other action stays.
    const QString clean = summaryHtml(summarize({row("1", "单选", 1, "对", "A")}, {}));
    EXPECT_FALSE(clean.contains(kPractiseMissedLink));
    EXPECT_TRUE(clean.contains(kAgainLink));
}

TEST(ResultSummary, ScriptCarriesMarkupThatWouldBreakAStringLiteral) {
    PaperQuestions qs{row("1", "单选", 1, "错", "x")};
    // A quote, a closing script tag, a double quote and a newline in the kind, plus a lone quote
    // as the time, must still leave a script with no raw newline.
    qs[0].txmark = QStringLiteral("it's </script> \"q\"\n");
    const QString script = summaryScript(summarize(qs, QStringLiteral("'")));
    EXPECT_FALSE(script.contains(QStringLiteral("\n")));
    EXPECT_TRUE(script.contains(QStringLiteral("getElementById('sjresult')")));
}
