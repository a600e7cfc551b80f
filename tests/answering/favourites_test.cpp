// SPDX-License-Identifier: GPL-3.0-or-later
// Favourites in a real answer database: replacing a question's favourite, what a failing insert keeps,
// the list and its filter, deleting, and edits of the grid.
#include "answering/favourites.h"
#include "store/datamodule.h"
#include "store/schema.h"
#include "store/sqlengine.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace sj;

namespace {

struct FavouritesFixture : ::testing::Test {
    QTemporaryDir dir;
    Database db;
    std::unique_ptr<Favourites> favourites;

    void SetUp() override {
        ASSERT_TRUE(db.open(dir.path() + "/answers.db1", QString(), {.create = true}));
        for (const QString& ddl : schema::ddlOf(schema::answerTables()))
            db.exec(ddl);
        favourites = std::make_unique<Favourites>(db);
    }

    QString add(qlonglong id, const QString& category) {
        return favourites->add({id, "c1", QString("题目%1").arg(id), "单选", category});
    }
    // (tmid, sjfl) of every row, by id.
    QStringList rows() {
        const ResultSet rs = db.query("select tmid,sjfl from sjsc order by id");
        QStringList out;
        for (int r = 0; r < rs.rowCount(); ++r)
            out << rs.valueAt(r, 0).toString() + "/" + rs.valueAt(r, 1).toString();
        return out;
    }
};

} // namespace

TEST_F(FavouritesFixture, AddingAgainReplacesTheEarlierFavourite) {
    EXPECT_EQ(add(7, "精华试题"), QString());
    EXPECT_EQ(add(8, "难点试题"), QString());
    EXPECT_EQ(add(7, "易错试题"), QString());
    EXPECT_EQ(rows(), QStringList({"8/难点试题", "7/易错试题"}));
    const ResultSet rs = db.query("select treeid,gjz,tx from sjsc where tmid=7");
    EXPECT_EQ(rs.asString("treeid"), "c1");
    EXPECT_EQ(rs.asString("gjz"), "题目7");
    EXPECT_EQ(rs.asString("tx"), "单选");

    // A quote is an ordinary character of a category.
    EXPECT_EQ(add(8, "it's"), QString());
    EXPECT_EQ(rows(), QStringList({"7/易错试题", "8/it's"}));

    // Deleting a question that is no favourite changes nothing.
    favourites->remove(99);
    EXPECT_EQ(rows().size(), 2);
    favourites->remove(7);
    EXPECT_EQ(rows(), QStringList({"8/it's"}));
}

TEST_F(FavouritesFixture, FailingInsertKeepsTheEarlierFavourite) {
    ASSERT_EQ(add(7, "精华试题"), QString());
    // Longer than the column: refused before anything is written.
    EXPECT_EQ(add(7, "一二三四五六七八九十一"), "分类最多10个字");
    EXPECT_EQ(rows(), QStringList({"7/精华试题"}));
    EXPECT_EQ(add(7, "一二三四五六七八九十"), QString());
    EXPECT_EQ(rows(), QStringList({"7/一二三四五六七八九十"}));

    // An insert the engine refuses: the delete before it is rolled back.
    db.exec("create trigger refuse before insert on sjsc begin select raise(abort, 'disk full'); end");
    const QString message = add(7, "难点试题");
    EXPECT_TRUE(message.startsWith(kMsgFavouriteFailed)) << message.toStdString();
    EXPECT_TRUE(message.contains("disk full"));
    EXPECT_EQ(rows(), QStringList({"7/一二三四五六七八九十"}));
    EXPECT_FALSE(db.inTransaction());
}

TEST_F(FavouritesFixture, ListFilterAndRemoveAll) {
    add(1, "易错试题");
    add(2, "精华试题");
    add(3, "易错试题");
    db.exec("update sjsc set sjfl=' 难点试题 ' where tmid=3");
    EXPECT_EQ(favourites->categories().size(), 3);
    EXPECT_TRUE(favourites->categories().contains("难点试题"));

    QStringList all;
    for (const Favourite& f : favourites->list({}))
        all << QString::number(f.questionId);
    EXPECT_EQ(all, QStringList({"3", "1", "2"})); // by category
    ASSERT_EQ(favourites->list("易错试题").size(), 1);
    EXPECT_EQ(favourites->list("易错试题")[0].text, "题目1");
    EXPECT_TRUE(favourites->list("没有").isEmpty());

    favourites->removeAll();
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(FavouritesFixture, GridEditsAreSavedOrRefused) {
    add(1, "易错试题");
    const qlonglong row = favourites->list({})[0].rowId;
    EXPECT_EQ(favourites->update(row, FavouriteColumn::Category, "重点"), QString());
    EXPECT_EQ(favourites->update(row, FavouriteColumn::Text, "新的题目's"), QString());
    EXPECT_EQ(favourites->update(row, FavouriteColumn::Type, QString(21, 'x')), "题型最多20个字");
    const Favourite f = favourites->list({})[0];
    EXPECT_EQ(f.category, "重点");
    EXPECT_EQ(f.text, "新的题目's");
    EXPECT_EQ(f.type, "单选");
}
