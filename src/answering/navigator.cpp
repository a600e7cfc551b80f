// SPDX-License-Identifier: GPL-3.0-or-later
#include "answering/navigator.h"

#include "answering/answerreading.h"

namespace sj {

// Cells are numbered by their position among answerable questions only, as cells.size() + 1, so an
// unanswerable question in between does not leave a gap: the third answerable question is numbered
// 3 wherever it stands in the page.
QVector<NavigatorCell> navigatorCells(const PaperQuestions& questions,
                                      const QHash<QString, InputState>& inputs, bool graded) {
    QVector<NavigatorCell> cells;
    for (const PaperQuestion& q : questions) {
        if (!q.answerable()) continue;
        NavigatorCell c{q.id, int(cells.size()) + 1, CellState::Unanswered};
        QString answer;
        try {
            answer = readAnswer(q, inputs);
        } catch (const PageError&) {
            answer.clear();
        }
        // A blank or whitespace-only answer leaves the cell Unanswered.
        if (!answer.trimmed().isEmpty()) {
            c.state = CellState::Answered;
            // Right and Wrong replace Answered only after grading and only for questions with a
            // correct answer; any mark other than exactly "对" counts as Wrong.
            if (graded && !q.answerText.isEmpty())
                c.state = q.mark == QStringLiteral("对") ? CellState::Right : CellState::Wrong;
        }
        cells.append(c);
    }
    return cells;
}

// Right and Wrong cells count as answered as well, since every state except Unanswered is counted.
int answeredCount(const QVector<NavigatorCell>& cells) {
    int n = 0;
    for (const NavigatorCell& c : cells)
        if (c.state != CellState::Unanswered) ++n;
    return n;
}

QString answeredCaption(const QVector<NavigatorCell>& cells) {
    // For example, 3 answered cells out of 5 give "已答 3/5".
    return QStringLiteral("已答 %1/%2").arg(answeredCount(cells)).arg(cells.size());
}

QString cellStateText(CellState state) {
    switch (state) {
    case CellState::Unanswered:
        return QStringLiteral("未答");
    case CellState::Answered:
        return QStringLiteral("已答");
    case CellState::Right:
        return QStringLiteral("答对");
    case CellState::Wrong:
        return QStringLiteral("答错");
    }
    // Reached only for a value outside the four enumerators; it yields an empty text.
    return {};
}

QString jumpScript(const QString& id) {
    // Quotes and backslashes are removed so the id cannot end the quoted script string early; if
    // no element has the resulting id, the script does nothing.
    QString safe = id;
    safe.remove(QLatin1Char('\'')).remove(QLatin1Char('\\'));
    return QStringLiteral("(function(e){if(e)e.scrollIntoView();})(document.getElementById('%1'));")
        .arg(safe);
}

} // namespace sj
