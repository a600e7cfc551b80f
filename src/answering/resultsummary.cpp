// SPDX-License-Identifier: GPL-3.0-or-later
#include "answering/resultsummary.h"

#include "answering/grading.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QSet>

namespace sj {

namespace {

// The ratio is scaled to per mille, rounded half to even and divided by ten, which keeps one
// decimal: 2 of 3 gives 666.67, then 667, then 66.7. A zero or negative whole gives 0 instead of
// dividing.
double oneDecimalPercent(double part, double whole) {
    if (whole <= 0) return 0;
    return roundHalfEven(part / whole * 1000) / 10;
}

QString number(double value) {
    // Fifteen significant digits in 'g' format drop trailing zeros, so 5 prints as "5" and 66.7 as
    // "66.7".
    return QString::number(value, 'g', 15);
}

QString esc(const QString& text) {
    return text.toHtmlEscaped();
}

} // namespace

double KindTally::accuracy() const {
    // The kind's right answers over all its counted questions, so an empty tally gives 0.
    return oneDecimalPercent(right, count());
}

// Ids keep the order in which they were first seen, and repeats are dropped, so several missed
// sub-questions of one main question give its id once.
QVector<qlonglong> ResultSummary::missedMainIds() const {
    QVector<qlonglong> ids;
    QSet<qlonglong> seen;
    for (const MissedQuestion& m : missed) {
        const qlonglong id = m.mainId.toLongLong();
        if (seen.contains(id)) continue;
        seen.insert(id);
        ids.append(id);
    }
    return ids;
}

// Only answerable questions that have a correct answer are counted. Their fz values add up to
// total, and kinds are listed in the order their txmark first appears.
ResultSummary summarize(const PaperQuestions& questions, const QString& timeUsed) {
    ResultSummary s;
    s.timeUsed = timeUsed;
    for (const PaperQuestion& q : questions) {
        if (!q.answerable() || q.answerText.isEmpty()) continue;
        s.total += q.fz;
        auto kind = std::find_if(s.kinds.begin(), s.kinds.end(),
                                 [&](const KindTally& k) { return k.kind == q.txmark; });
        if (kind == s.kinds.end()) {
            s.kinds.append(KindTally{q.txmark});
            kind = s.kinds.end() - 1;
        }
        const bool right = q.mark == QStringLiteral("对");
        // A question counts as right only with the mark "对". A question that is not right and has
        // a blank user answer counts as unanswered; any other question counts as wrong.
        const bool unanswered = !right && q.userAnswer.trimmed().isEmpty();
        if (right) {
            s.points += q.fz;
            ++s.right;
            ++kind->right;
        } else if (unanswered) {
            ++s.unanswered;
            ++kind->unanswered;
        } else {
            ++s.wrong;
            ++kind->wrong;
        }
        // A sub-question records its glid as the main id, so missedMainIds groups it under its
        // main question.
        if (!right)
            s.missed.append(MissedQuestion{s.graded(), q.id, q.isSubQuestion() ? q.glid : q.id, unanswered});
    }
    // For example, 7 points out of 10 give 70.
    s.percent = oneDecimalPercent(s.points, s.total);
    return s;
}

// The time used, kind names and ids are HTML-escaped; the numbers are inserted as they are.
QString summaryHtml(const ResultSummary& s) {
    QString h = QStringLiteral("<div id=\"") + kSummaryElement +
                QStringLiteral("\" class=\"ResultSummary\" style=\"border:1px solid #999;padding:6px;"
                               "margin:6px auto;width:93%\">\n");
    h += QStringLiteral("<p><b>得分：%1 / %2 分（%3%）</b>　用时：%4</p>\n")
             .arg(number(s.points), number(s.total), number(s.percent), esc(s.timeUsed));
    h += QStringLiteral("<p id=\"sjresult_counts\">答对 %1 题　答错 %2 题　未答 %3 题</p>\n")
             .arg(s.right)
             .arg(s.wrong)
             .arg(s.unanswered);
    if (!s.kinds.isEmpty()) {
        h += QStringLiteral("<table id=\"sjresult_kinds\" border=\"1\" cellpadding=\"3\" "
                            "style=\"border-collapse:collapse\">\n<tr><th>题型</th><th>答对</th><th>答错</th>"
                            "<th>未答</th><th>正确率</th></tr>\n");
        for (const KindTally& k : s.kinds)
            h += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5%</td></tr>\n")
                     .arg(esc(k.kind))
                     .arg(k.right)
                     .arg(k.wrong)
                     .arg(k.unanswered)
                     .arg(number(k.accuracy()));
        h += QStringLiteral("</table>\n");
    }
    if (!s.missed.isEmpty()) {
        h += QStringLiteral("<p id=\"sjresult_missed\">错题与未答：");
        // Each entry links to its question's anchor, and its class and title tell a wrong answer
        // from an unanswered one.
        for (const MissedQuestion& m : s.missed)
            h += QStringLiteral("<a class=\"%1\" href=\"#%2\" title=\"%3\">%4</a> ")
                     .arg(m.unanswered ? QStringLiteral("unanswered") : QStringLiteral("wrong"), esc(m.id),
                          m.unanswered ? QStringLiteral("未答") : QStringLiteral("答错"))
                     .arg(m.number);
        h += QStringLiteral("</p>\n");
    }
    h += QStringLiteral("<p>");
    // The practise link appears only when something was missed; the link to answer again is always
    // present.
    if (!s.missed.isEmpty())
        h += QStringLiteral("<a id=\"sjresult_practise\" href=\"") + kPractiseMissedLink +
             QStringLiteral("\">") + kPractiseMissed + QStringLiteral("</a>　");
    h += QStringLiteral("<a id=\"sjresult_again\" href=\"") + kAgainLink + QStringLiteral("\">") + kAgain +
         QStringLiteral("</a></p>\n</div>\n");
    return h;
}

QString summaryScript(const ResultSummary& s) {
    // Wrapping the HTML in a JSON array produces a correctly quoted and escaped script literal,
    // and [0] in the script takes the string back out.
    const QString html = QString::fromUtf8(
        QJsonDocument::fromVariant(QVariantList{summaryHtml(s)}).toJson(QJsonDocument::Compact));
    // html is a one-element JSON array: [ "..." ]
    return QStringLiteral("(function(){var old=document.getElementById('%1');if(old)old.remove();"
                          "var box=document.createElement('div');box.innerHTML=%2[0];"
                          "var top=document.getElementById('zoom')||document.body;"
                          "top.insertBefore(box.firstElementChild,top.firstChild);})();")
        .arg(kSummaryElement, html);
}

// Removes the summary the same way summaryScript does before inserting, and does nothing when none
// is shown.
QString removeSummaryScript() {
    return QStringLiteral("(function(){var old=document.getElementById('%1');if(old)old.remove();})();")
        .arg(kSummaryElement);
}

} // namespace sj
