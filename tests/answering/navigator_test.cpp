// SPDX-License-Identifier: GPL-3.0-or-later
// The navigator's cells from the page's inputs and the grading marks, and its "已答 x/n".
#include "answering/answerreading.h"
#include "answering/navigator.h"

#include <gtest/gtest.h>

using namespace sj;

namespace {

// Builds a question whose option count is always 4; glid "0" and xtnum 0 by default make it an
// ordinary top-level question.
PaperQuestion question(const char* id, const char* kind, const char* correct, const char* glid = "0",
                       int xtnum = 0) {
    PaperQuestion q;
    q.id = QString::fromUtf8(id);
    q.glid = QString::fromUtf8(glid);
    q.txmark = QString::fromUtf8(kind);
    q.answerText = QString::fromUtf8(correct);
    q.xtnum = xtnum;
    q.danum = 4;
    return q;
}

} // namespace

TEST(Navigator, CellsFollowTheInputsAndAfterGradingTheMarks) {
    // Question 2 is a "其它" row with xtnum 2 and question 3 has glid "2", so question 3 belongs to
    // question 2; the five cells are questions 1, 3, 4, 5 and 6.
    PaperQuestions qs{question("1", "单选", "A"),       question("2", "其它", "", "0", 2),
                      question("3", "判断", "对", "2"), question("4", "填空", "x"),
                      question("5", "多选", "AB"),      question("6", "简答", "")};
    QHash<QString, InputState> inputs;
    for (const QString& id : inputIds(qs))
        inputs.insert(id, InputState{true, false, {}});
    inputs[QStringLiteral("1_B")].checked = true;
    inputs[QStringLiteral("3_A")].checked = true;
    // Only whitespace in a text input leaves question 4 Unanswered.
    inputs[QStringLiteral("4_text")].value = QStringLiteral("  ");
    inputs[QStringLiteral("6_text")].value = QStringLiteral("答了");
    inputs.remove(QStringLiteral("5_A")); // an element missing from the page: unanswered, not a failure
    // Marks are set only on questions 1 and 3, so once graded only those cells become Wrong and
    // Right; question 6 stays Answered.
    qs[0].mark = QStringLiteral("错");
    qs[2].mark = QStringLiteral("对");

    struct Case {
        bool graded;
        QVector<CellState> states;
    };
    using S = CellState;
    for (const Case& c : {Case{false, {S::Answered, S::Answered, S::Unanswered, S::Unanswered, S::Answered}},
                          Case{true, {S::Wrong, S::Right, S::Unanswered, S::Unanswered, S::Answered}}}) {
        SCOPED_TRACE(c.graded);
        const QVector<NavigatorCell> cells = navigatorCells(qs, inputs, c.graded);
        ASSERT_EQ(cells.size(), 5); // the compound question has no cell
        QVector<CellState> states;
        for (const NavigatorCell& cell : cells)
            states.append(cell.state);
        EXPECT_EQ(states, c.states);
        EXPECT_EQ(cells[1].id, QStringLiteral("3"));
        EXPECT_EQ(cells[1].number, 2);
        // Answered, Right and Wrong cells all count as answered: 1, 3 and 6 give 3 of 5 in both
        // cases.
        EXPECT_EQ(answeredCaption(cells), QStringLiteral("已答 3/5"));
    }
}
