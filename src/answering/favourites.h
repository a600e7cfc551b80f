// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Favourites: questions kept under a category of the user's choosing, as rows of `sjsc` in the bank's answer
// database. A question has at most one favourite; adding it again replaces the earlier row in the same
// transaction, so a failing insert keeps the earlier favourite.
#include <QString>
#include <QStringList>
#include <QVector>

namespace sj {

class Database;
class Tdm1;

inline const QString kMsgNoFavourites = QStringLiteral("还没有收藏试题");
inline const QString kMsgQueryFavouritesFirst = QStringLiteral("先查询到收藏试题再操作");
inline const QString kAskRemoveAllFavourites = QStringLiteral("确定要取消全部收藏试题吗？");
inline const QString kFavouritesPaperTitle = QStringLiteral("收藏试题");
inline const QString kMsgFavouriteFailed = QStringLiteral("收藏失败：");
inline const QString kMsgSaveFailed = QStringLiteral("保存失败：");
inline const QString kMsgFavouriteNotInPaper = QStringLiteral("这道试题不在当前试卷中");
// The caption a question's "收藏本题" link turns into once it was added under `category`.
inline QString favouriteDoneCaption(const QString& category) {
    return category.isEmpty() ? QStringLiteral("已收藏") : QStringLiteral("已收藏（%1）").arg(category);
}
// A script that turns the question's "收藏本题" link into favouriteDoneCaption (the link stays, for 删除).
QString favouriteDoneScript(const QString& questionId, const QString& category);

// The proposed categories; the first is the panel's initial text.
const QStringList& proposedCategories();

// Editable columns of the favourites grid and their stored lengths (characters).
enum class FavouriteColumn { Category, Type, Text };
QString columnName(FavouriteColumn column); // sjfl, tx, gjz
int columnLength(FavouriteColumn column);   // 10, 20, 255
// "分类最多10个字" and the like: the message for a value longer than its column.
QString msgTooLong(FavouriteColumn column);

struct Favourite {
    qlonglong rowId = 0;      // sjsc.id
    qlonglong questionId = 0; // tmid
    QString nodeKey;          // treeid
    QString text;             // gjz
    QString type;             // tx
    QString category;         // sjfl
};

// What a favourite is made of (the link's question and the paper question table's row).
struct NewFavourite {
    qlonglong questionId = 0;
    QString nodeKey;  // the current chapter's key
    QString summary;  // the question's summary in the paper question table
    QString txmark;   // its grading kind, stored in tx
    QString category; // as typed
};

// Operations on `sjsc` of an open answer database. Statement failures throw SqlError unless said otherwise.
class Favourites {
public:
    explicit Favourites(Database& answers) : db_(answers) {}

    // Replaces the question's favourite in one transaction. Empty on success, else the message shown (a
    // value longer than its column, or the engine's error after "收藏失败："); the earlier favourite stays.
    QString add(const NewFavourite& favourite);
    // Deletes the question's favourite (nothing when it has none).
    void remove(qlonglong questionId);
    void removeAll();
    // Distinct categories, trimmed, in the order returned.
    QStringList categories();
    // The list: every favourite, or those of one category, ordered by category.
    QVector<Favourite> list(const QString& category);
    // Saves an edit of one cell. Empty on success, else the message; the stored row is then unchanged.
    QString update(qlonglong rowId, FavouriteColumn column, const QString& value);

private:
    Database& db_;
};

// Makes sure the data module's answers hold the answer database at `path` (or its "1" variant),
// reusing an open connection on it. False when the file does not exist or cannot be opened.
bool openFavouritesDatabase(Tdm1& dm, const QString& path);
// True when the answer database (or its "1" variant) exists.
bool favouritesDatabaseExists(const QString& path);

} // namespace sj
