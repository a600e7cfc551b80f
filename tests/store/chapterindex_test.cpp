// The chapter index against the chapter query it stands in for.
#include "dbfixture.h"
#include "store/chapterindex.h"
#include "testsupport.h"

using namespace sj;

namespace {

const char* kChapterQuery =
    "select id from tk where glid=0 and jddata=? and id=fsdi order by stps,username,id";

QList<qlonglong> byQuery(Database& db, const QString& chapter, int cap) {
    ResultSet rs = db.query(
        QString::fromLatin1(kChapterQuery) + (cap > 0 ? QString(" limit %1").arg(cap) : ""), {chapter});
    QList<qlonglong> out;
    for (rs.first(); !rs.eof(); rs.next())
        out << rs.asInt("id");
    return out;
}

// Rows out of order, ties on stps and username, sub-questions, rows whose id is not their fsdi, a NULL
// chapter, and keys that differ only in case or by a trailing space.
const QStringList kRows = {
    "INSERT INTO tk VALUES(7,0,'a','7',2,'003')",    "INSERT INTO tk VALUES(3,0,'a','3',1,'009')",
    "INSERT INTO tk VALUES(5,0,'a','5',1,'002')",    "INSERT INTO tk VALUES(4,0,'a','4',1,'002')",
    "INSERT INTO tk VALUES(9,7,'a','9',0,'001')",    "INSERT INTO tk VALUES(6,0,'a','60',0,'001')",
    "INSERT INTO tk VALUES(8,0,'A','8',0,'001')",    "INSERT INTO tk VALUES(10,0,'a ','10',0,'001')",
    "INSERT INTO tk VALUES(11,0,NULL,'11',0,'001')", "INSERT INTO tk VALUES(12,0,'第一章','12',5,'001')",
};

TEST(ChapterIndex, GivesWhatTheQueryGivesForEveryChapter) {
    QTemporaryDir tmp;
    const QString file = tmp.filePath("bank.db");
    QStringList ddl = {"CREATE TABLE tk(id INTEGER, glid INTEGER, jddata TEXT, fsdi TEXT, stps INTEGER, "
                       "username VARCHAR(20))"};
    sjtest::makePlainDb(file, "", ddl + kRows);
    Database db;
    ASSERT_TRUE(db.open(file, ""));
    const ChapterIndex::Lists lists = ChapterIndex::read(db);
    ASSERT_TRUE(lists.usable) << lists.error.toStdString();
    for (const QString chapter : {"a", "A", "a ", "第一章", "", "b"}) {
        const QList<qlonglong> expected = byQuery(db, chapter, 0);
        EXPECT_EQ(lists.byChapter.value(chapter), expected) << chapter.toStdString();
    }
    // The fixture does hold ties and rows left out.
    EXPECT_EQ(lists.byChapter.value("a"), (QList<qlonglong>{4, 5, 3, 7}));
}

// Where the column does not compare as plain text, a hash of its texts is not the query's test.
TEST(ChapterIndex, NotUsableWhereTheColumnIsNotPlainText) {
    struct Case {
        const char* name;
        const char* column;
        const char* row;
    };
    const Case cases[] = {
        {"case-blind collation", "jddata TEXT COLLATE NOCASE", "INSERT INTO tk VALUES(1,0,'a','1',0,'1')"},
        {"number column", "jddata INTEGER", "INSERT INTO tk VALUES(1,0,'12','1',0,'1')"},
        {"blob value", "jddata TEXT", "INSERT INTO tk VALUES(1,0,x'61','1',0,'1')"},
        {"not UTF-8", "jddata TEXT", "INSERT INTO tk VALUES(1,0,CAST(x'ff61' AS TEXT),'1',0,'1')"},
    };
    for (const Case& c : cases) {
        QTemporaryDir tmp;
        const QString file = tmp.filePath("bank.db");
        sjtest::makePlainDb(file, "",
                            {QString("CREATE TABLE tk(id INTEGER, glid INTEGER, %1, fsdi TEXT, stps INTEGER, "
                                     "username TEXT)")
                                 .arg(c.column),
                             c.row});
        Database db;
        ASSERT_TRUE(db.open(file, ""));
        const ChapterIndex::Lists lists = ChapterIndex::read(db);
        EXPECT_FALSE(lists.usable) << c.name;
        EXPECT_TRUE(lists.byChapter.isEmpty()) << c.name;
        EXPECT_FALSE(lists.error.isEmpty()) << c.name;
    }
}

// An index of the bank that the chapter query looks chapters up in makes the pass needless; one the query
// cannot use does not.
TEST(ChapterIndex, NotMadeWhereTheBanksIndexFindsTheChapter) {
    struct Case {
        const char* name;
        const char* index;
        bool bankIndexed;
    };
    const Case cases[] = {
        {"chapter index", "CREATE INDEX tk_jddata ON tk(jddata)", true},
        {"chapter first of two", "CREATE INDEX tk_jddata_stps ON tk(jddata,stps)", true},
        {"case-blind index on a binary column", "CREATE INDEX tk_nocase ON tk(jddata COLLATE NOCASE)", false},
        {"index of another column", "CREATE INDEX tk_username ON tk(username)", false},
        {"chapter second of two", "CREATE INDEX tk_stps_jddata ON tk(stps,jddata)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        const QString file = tmp.filePath("bank.db");
        sjtest::makePlainDb(file, "",
                            QStringList{"CREATE TABLE tk(id INTEGER, glid INTEGER, jddata TEXT, fsdi TEXT, "
                                        "stps INTEGER, username VARCHAR(20))",
                                        c.index} +
                                kRows);
        Database db;
        ASSERT_TRUE(db.open(file, ""));
        const ChapterIndex::Lists lists = ChapterIndex::read(db);
        EXPECT_EQ(lists.bankIndexed, c.bankIndexed);
        EXPECT_EQ(lists.usable, !c.bankIndexed);
        EXPECT_TRUE(lists.error.isEmpty()) << lists.error.toStdString();
    }
}

} // namespace
