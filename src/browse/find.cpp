// SPDX-License-Identifier: GPL-3.0-or-later
#include "browse/find.h"

#include "base/gbk.h"
#include "store/sqlengine.h"

#include <cmath>
#include <optional>

namespace sj {

namespace {

// A coefficient box: nothing when empty, the number when it holds one.
std::optional<double> coefficientOf(const QString& text, bool* bad) {
    // Blanks around the text are ignored, so " 0.5 " reads as 0.5, and a box holding only blanks
    // means no bound rather than an error.
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // A text that parses to infinity or NaN is refused like a non-number. The flag is only ever
    // set and never cleared, so one flag gathers the failures of both boxes.
    if (!ok || !std::isfinite(v)) {
        *bad = true;
        return std::nullopt;
    }
    return v;
}

// A text matched literally inside a `like` pattern: the wildcards and the escape character itself are
// escaped with a backslash (the statement names it as the escape), so "____" finds blanks, not any four
// characters.
QString likeLiteral(const QString& text) {
    QString out;
    out.reserve(text.size() + 4);
    for (const QChar c : text) {
        // Example: "50%_a" becomes "50\%\_a", so each of the three characters matches only itself.
        if (c == u'\\' || c == u'%' || c == u'_') out += u'\\';
        out += c;
    }
    return out;
}

// Only ASCII letters count. An empty text gives false, so an empty keyword gets the general
// too-short message.
bool isLetters(const QString& text) {
    for (const QChar c : text)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) return false;
    return !text.isEmpty();
}

} // namespace

QString checkFindRequest(const FindRequest& request) {
    // Example: "ab" (2 bytes, all letters) gets the initials message; "a数" is not all letters, so
    // it gets the keyword message.
    if (gbk::byteLength(request.keyword) < kMinKeywordBytes)
        return isLetters(request.keyword) ? kMsgInitialsTooShort : kMsgKeywordTooShort;
    bool bad = false;
    // The values are discarded; only the shared flag decides the answer.
    coefficientOf(request.minCoefficient, &bad);
    coefficientOf(request.maxCoefficient, &bad);
    return bad ? kMsgCoefficientNotNumber : QString();
}

// Each clause's parameters are appended in the same order as its placeholders, so the list lines
// up with the `?` marks from left to right. Reordering a clause without its parameters would bind
// values to the wrong columns.
FindStatement findStatement(const FindRequest& request) {
    // Only the columns the result shows: the full row would read every question's contents.
    FindStatement s;
    s.sql = QStringLiteral("select id,tx,gjz from tk where glid=0");
    switch (request.scope) {
    case FindScope::CurrentChapter:
        // Exact match on the chapter key.
        s.sql += QStringLiteral(" and jddata=?");
        s.params << request.nodeKey;
        break;
    case FindScope::CurrentSubject:
        s.sql += QStringLiteral(" and treedata like ? escape '\\'");
        // Prefix match: the root name is escaped and only the trailing `%` is a wildcard. For
        // example, "第1_章" becomes "第1\_章%".
        s.params << likeLiteral(request.rootName) + u'%';
        break;
    case FindScope::WholeBank:
        break;
    }
    if (!request.type.isEmpty()) {
        s.sql += QStringLiteral(" and tx=?");
        s.params << request.type;
    }
    // The same keyword is tried against the text and its initials; `like` ignores the case of letters.
    const QString pattern = u'%' + likeLiteral(request.keyword) + u'%';
    s.sql += QStringLiteral(" and (gjz like ? escape '\\' or gjzpy like ? escape '\\')");
    // The pattern is bound twice because the clause holds two placeholders.
    s.params << pattern << pattern;
    if (!request.difficulty.isEmpty()) {
        s.sql += QStringLiteral(" and nd=?");
        s.params << request.difficulty;
    }
    // The flag is not read here: a box that does not parse simply adds no bound, as for an empty
    // box.
    bool bad = false;
    if (const auto low = coefficientOf(request.minCoefficient, &bad)) {
        s.sql += QStringLiteral(" and ndxs>=?");
        s.params << *low;
    }
    if (const auto high = coefficientOf(request.maxCoefficient, &bad)) {
        s.sql += QStringLiteral(" and ndxs<=?");
        s.params << *high;
    }
    // Only completely stored questions.
    s.sql += QStringLiteral(" and id=fsdi order by txmark,stps,id");
    return s;
}

FindOutcome findQuestions(Database& bank, const FindRequest& request) {
    FindOutcome out;
    out.message = checkFindRequest(request);
    // A refused request returns before any query runs, so its rows stay empty.
    if (!out.message.isEmpty()) return out;
    const FindStatement s = findStatement(request);
    const ResultSet rs = bank.query(s.sql, s.params);
    out.rows.reserve(rs.rowCount());
    // Columns 0, 1 and 2 follow the select list `id,tx,gjz`; rows keep the query's order.
    for (int r = 0; r < rs.rowCount(); ++r)
        out.rows.append(FoundQuestion{rs.valueAt(r, 0).toLongLong(), rs.valueAt(r, 1).toString(),
                                      rs.valueAt(r, 2).toString()});
    return out;
}

// The list is built once, on the first call, and the returned reference stays valid for the rest
// of the run.
const QStringList& defaultFindTypes() {
    static const QStringList types = {QStringLiteral("单项选择题"), QStringLiteral("多项选择题"),
                                      QStringLiteral("完形填空题"), QStringLiteral("阅读理解题"),
                                      QStringLiteral("填空题"),     QStringLiteral("判断题"),
                                      QStringLiteral("简答题"),     QStringLiteral("问答题")};
    return types;
}

const QStringList& findDifficulties() {
    static const QStringList items = {QStringLiteral("很难"), QStringLiteral("难"), QStringLiteral("中"),
                                      QStringLiteral("易")};
    return items;
}

QStringList findTypeItems(Database& bank) {
    const ResultSet rs = bank.query(QStringLiteral("select distinct tx from tk"));
    // When the query returns rows but every `tx` is empty, the result is an empty list, not the
    // defaults.
    if (rs.isEmpty()) return defaultFindTypes();
    QStringList items;
    for (int r = 0; r < rs.rowCount(); ++r)
        if (const QString t = rs.valueAt(r, 0).toString(); !t.isEmpty()) items << t;
    return items;
}

QString findPaperTitle(const QString& keyword) {
    // The keyword is inserted exactly as given, without trimming.
    return QStringLiteral("查询") + keyword + QStringLiteral("试题");
}

} // namespace sj
