// SPDX-License-Identifier: GPL-3.0-or-later
#include "answering/favourites.h"

#include "store/answerdbs.h"
#include "store/datamodule.h"
#include "store/sqlengine.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace sj {

namespace {

// Characters are counted as code points, so a character stored as a surrogate pair counts once
// against a column's length.
qsizetype characters(const QString& text) {
    return text.toUcs4().size();
}

} // namespace

const QStringList& proposedCategories() {
    static const QStringList items = {QStringLiteral("精华试题"), QStringLiteral("易错试题"),
                                      QStringLiteral("难点试题")};
    return items;
}

// Text falls out of the switch to "gjz". The return after the switch is reached by Text and by any
// value outside the enum.
QString columnName(FavouriteColumn column) {
    switch (column) {
    case FavouriteColumn::Category:
        return QStringLiteral("sjfl");
    case FavouriteColumn::Type:
        return QStringLiteral("tx");
    case FavouriteColumn::Text:
        break;
    }
    return QStringLiteral("gjz");
}

int columnLength(FavouriteColumn column) {
    switch (column) {
    case FavouriteColumn::Category:
        return 10;
    case FavouriteColumn::Type:
        return 20;
    case FavouriteColumn::Text:
        break;
    }
    return 255;
}

QString msgTooLong(FavouriteColumn column) {
    // The captions are indexed by the enum's order: Category, Type, Text. msgTooLong(Type) gives
    // "题型最多20个字".
    static const QString captions[] = {QStringLiteral("分类"), QStringLiteral("题型"),
                                       QStringLiteral("题目")};
    return captions[int(column)] + QStringLiteral("最多") + QString::number(columnLength(column)) +
           QStringLiteral("个字");
}

QString Favourites::add(const NewFavourite& f) {
    // Columns keep their declared lengths (the engine would store longer text).
    const struct {
        FavouriteColumn column;
        const QString& value;
    } values[] = {{FavouriteColumn::Category, f.category},
                  {FavouriteColumn::Type, f.txmark},
                  {FavouriteColumn::Text, f.summary}};
    for (const auto& v : values)
        if (characters(v.value) > columnLength(v.column)) return msgTooLong(v.column);
    try {
        // A SqlError from either statement skips the commit and returns the engine's text after
        // "收藏失败：".
        Transaction tx(db_);
        db_.exec(QStringLiteral("Delete from sjsc where tmid=?"), {f.questionId});
        db_.exec(QStringLiteral("Insert Into sjsc(tmid,treeid,gjz,tx,sjfl) Values(?,?,?,?,?)"),
                 {f.questionId, f.nodeKey, f.summary, f.txmark, f.category});
        tx.commit();
    } catch (const SqlError& e) {
        return kMsgFavouriteFailed + e.message();
    }
    return {};
}

void Favourites::remove(qlonglong questionId) {
    db_.exec(QStringLiteral("Delete from sjsc where tmid=?"), {questionId});
}

void Favourites::removeAll() {
    db_.exec(QStringLiteral("Delete from sjsc"));
}

QStringList Favourites::categories() {
    // DISTINCT works on the stored values and the trimming comes after it. Two categories that
    // differ only in surrounding spaces therefore appear twice in the list.
    const ResultSet rs = db_.query(QStringLiteral("select distinct sjfl from sjsc"));
    QStringList out;
    for (int r = 0; r < rs.rowCount(); ++r)
        out << rs.valueAt(r, 0).toString().trimmed();
    return out;
}

QVector<Favourite> Favourites::list(const QString& category) {
    QString sql = QStringLiteral("select id,tmid,treeid,gjz,tx,sjfl from sjsc");
    QVariantList params;
    // An empty category adds no filter and lists every row.
    if (!category.isEmpty()) {
        sql += QStringLiteral(" where sjfl=?");
        params << category;
    }
    sql += QStringLiteral(" order by sjfl,id");
    const ResultSet rs = db_.query(sql, params);
    QVector<Favourite> out;
    out.reserve(rs.rowCount());
    for (int r = 0; r < rs.rowCount(); ++r)
        out.append(Favourite{rs.valueAt(r, 0).toLongLong(), rs.valueAt(r, 1).toLongLong(),
                             rs.valueAt(r, 2).toString(), rs.valueAt(r, 3).toString(),
                             rs.valueAt(r, 4).toString(), rs.valueAt(r, 5).toString()});
    return out;
}

QString Favourites::update(qlonglong rowId, FavouriteColumn column, const QString& value) {
    if (characters(value) > columnLength(column)) return msgTooLong(column);
    try {
        // Only the column name is spliced into the statement, and it comes from the fixed set in
        // columnName. The value and the row id are bound.
        db_.exec(QStringLiteral("update sjsc set ") + columnName(column) + QStringLiteral("=? where id=?"),
                 {value, rowId});
    } catch (const SqlError& e) {
        return kMsgSaveFailed + e.message();
    }
    return {};
}

bool favouritesDatabaseExists(const QString& path) {
    return !path.isEmpty() && (QFileInfo::exists(path) || QFileInfo::exists(path + u'1'));
}

bool openFavouritesDatabase(Tdm1& dm, const QString& path) {
    if (path.isEmpty()) return false;
    const Database& db = dm.answers();
    const QString open = QDir::cleanPath(db.path());
    // The paths are compared after cleanPath, so "a/./b.db" matches "a/b.db". An open connection
    // on either the path or its "1" variant is kept as it is.
    if (db.isOpen() && (open == QDir::cleanPath(path) || open == QDir::cleanPath(path + u'1'))) return true;
    // The open counts as success only when connectdadata returns 1 and the answers connection is
    // open afterwards.
    return connectdadata(dm, path, QString()) == 1 && dm.answers().isOpen();
}

QString favouriteDoneScript(const QString& questionId, const QString& category) {
    // The id and the caption travel as JSON strings: nothing of them is read as script.
    const auto quoted = [](const QString& text) {
        // Each text is serialised as a one-element JSON array and the brackets are removed. This
        // leaves a double-quoted, escaped literal: the id 12 becomes "12".
        return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact))
            .mid(1)
            .chopped(1);
    };
    // The script looks for links whose href holds opermark=collection and &tmid=<id>&end. It sets
    // the text of the span inside each such link, or of the link itself when there is no span.
    return QStringLiteral(
               "(function(id,c){var a=document.querySelectorAll('a[href*=\"opermark=collection\"]');"
               "for(var i=0;i<a.length;i++){if(a[i].getAttribute('href').indexOf('&tmid='+id+'&end')<0)"
               "continue;var s=a[i].querySelector('span')||a[i];s.textContent=c;}})(") +
           quoted(questionId) + QStringLiteral(",") + quoted(favouriteDoneCaption(category)) +
           QStringLiteral(");\r\n");
}

} // namespace sj
