// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finding main questions of the bank by a keyword matched against each question's leading text (tk.gjz) or
// its pinyin initials (tk.gjzpy), optionally limited to the current chapter or subject, a type, a
// difficulty and a range of the difficulty coefficient. Every value goes into the query as a bound
// parameter, so a keyword holding a quote is an ordinary search.
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

namespace sj {

class Database;

inline const QString kMsgKeywordTooShort = QStringLiteral("关键字至少输入两个字");
// Fewer than four letters: the initials of two characters are not enough to search by.
inline const QString kMsgInitialsTooShort = QStringLiteral("按拼音首字母查询时至少输入四个字母");
inline const QString kMsgCoefficientNotNumber = QStringLiteral("难度系数请输入数字，例如0.1");
// The keyword needs at least this many GBK bytes (two Chinese characters, or four letters).
constexpr int kMinKeywordBytes = 4;

enum class FindScope { CurrentChapter, CurrentSubject, WholeBank };

struct FindRequest {
    FindScope scope = FindScope::CurrentChapter;
    QString nodeKey;    // key of the current chapter (scope CurrentChapter)
    QString rootName;   // text of the current chapter's top-level chapter (scope CurrentSubject)
    QString type;       // tk.tx; empty: any type
    QString difficulty; // tk.nd; empty: any difficulty
    QString keyword;    // as typed
    QString minCoefficient = QStringLiteral("0.1"); // texts of the coefficient boxes; empty: no bound
    QString maxCoefficient = QStringLiteral("0.9");
};

struct FoundQuestion {
    qlonglong id = 0;
    QString type;        // tk.tx
    QString leadingText; // tk.gjz
};

struct FindStatement {
    QString sql;
    QVariantList params;
};

// The message that stops the search (keyword too short, a coefficient that is not a number), else empty.
QString checkFindRequest(const FindRequest& request);
// The query of a request that passed checkFindRequest.
FindStatement findStatement(const FindRequest& request);

struct FindOutcome {
    QString message; // set when the request was refused; rows are then empty
    QVector<FoundQuestion> rows;
};

// Checks the request and runs its query on the bank; a failing statement throws SqlError.
FindOutcome findQuestions(Database& bank, const FindRequest& request);

// The types of the bank in the order returned ("select distinct tx from tk"); the designed items when the
// bank returns none.
QStringList findTypeItems(Database& bank);
const QStringList& defaultFindTypes();
const QStringList& findDifficulties(); // 很难, 难, 中, 易

// Caption of the paper made from a result: "查询" + keyword + "试题".
QString findPaperTitle(const QString& keyword);

} // namespace sj
