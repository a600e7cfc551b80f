// SPDX-License-Identifier: GPL-3.0-or-later
// Data module: connections and their results, queries, field reading, blobs to files and back, createdb.
#include "dbfixture.h"
#include "testsupport.h"

#include <QFile>
#include <cstdlib>

using namespace sj;

namespace {

class DataModule : public sjtest::StoreFixture {
protected:
    // Three tk rows (ids 1 to 3): row 1 has a padded gjz and fz 2.5, row 2 has a NULL gjz, and row
    // 3 has glid 1; the init row 'tree' carries saveman and savetime so the blob tests can show
    // those columns are kept.
    void makeTestBank() {
        sjtest::makeBank(dm.bankPath, secrets().bank, [](Database& db) {
            db.exec(
                "INSERT INTO tk(glid, fsdi, gjz, username, fz) VALUES(0, '1', '  第一题  ', '00001', 2.5)");
            db.exec("INSERT INTO tk(glid, fsdi, gjz, username) VALUES(0, '2', NULL, '00002')");
            db.exec("INSERT INTO tk(glid, fsdi, gjz, username) VALUES(1, '3', 'sub', '00003')");
            db.exec(
                "INSERT INTO init(mark, nl, saveman, savetime) VALUES('tree', X'00', 'maker', '2020-01-02')");
            db.exec("INSERT INTO nldata(jdid, nl) VALUES('n1', X'01')");
        });
    }
    void connectBank() {
        makeTestBank();
        ASSERT_EQ(dm.openBank(0), 1);
    }
    // A content file with a companion folder in the work folder.
    QString makePage(const QByteArray& body) {
        const QString page = work + "page.htm";
        sjtest::writeFile(page, body);
        // The companion folder takes the page's base name plus ".files", which is the form
        // DBToDisk recreates on read-back.
        QDir().mkpath(work + "page.files");
        sjtest::writeFile(work + "page.files/pic.gif", "GIF89a-picture");
        return page;
    }
};

TEST_F(DataModule, ConnectBankResults) {
    QString message;
    // Before any bank file exists, openBank returns 2, sets bankMissing and gives a message with a
    // fixed prefix.
    EXPECT_EQ(dm.openBank(0, &message), 2);
    EXPECT_TRUE(dm.bankMissing);
    EXPECT_TRUE(message.startsWith("不存在数据文件-"));

    makeTestBank();
    // A wrong password returns 0 and leaves the connection closed.
    EXPECT_EQ(dm.connectda1(dm.bankPath, "wrong", 0), 0);
    EXPECT_FALSE(dm.ADOConnection1.isOpen());
    EXPECT_EQ(dm.openBank(0, &message), 1);
    EXPECT_FALSE(dm.bankMissing);
    EXPECT_TRUE(message.isEmpty());
    // Rows 1 and 2 have glid 0 and fsdi equal to their id; row 3 has glid 1, so the count is 2.
    EXPECT_EQ(dm.selectSql("select * from tk where glid=0 and id=fsdi order by username,id"), 2);
}

TEST_F(DataModule, ShareFlagDecidesWritability) {
    makeTestBank();
    // Removing write permission on disk checks that a share-1 open stays read-only: writes throw
    // and the file stays unwritable.
    QFile::setPermissions(dm.bankPath, QFile::ReadOwner | QFile::ReadGroup);
    ASSERT_EQ(dm.connectda1(dm.bankPath, secrets().bank, 1), 1);
    EXPECT_TRUE(dm.ADOConnection1.isReadOnly());
    EXPECT_THROW(dm.exeSql("DELETE FROM tk"), SqlError);
    EXPECT_FALSE(QFile::permissions(dm.bankPath) & QFile::WriteOwner);

    // A share-0 open gives the owner write permission back, and parameterised updates then
    // succeed.
    ASSERT_EQ(dm.connectda1(dm.bankPath, secrets().bank, 0), 1);
    EXPECT_TRUE(QFile::permissions(dm.bankPath) & QFile::WriteOwner);
    EXPECT_NO_THROW(dm.exeSql("UPDATE tk SET nd=? WHERE id=?", {"易", 1}));
}

// A bank opened ahead in the background serves the next read-only open of the same file only; every
// other open runs as usual, and the results are those of an open without preparation.
TEST_F(DataModule, PreparedBankServesOnlyItsOwnRequest) {
    // The password is nullptr for the bank password; readOnly is checked only when the expected
    // result is 1 (connected).
    struct Case {
        const char* name;
        bool bankExists;
        const char* password; // nullptr: the bank password
        int share;
        int expected;
        bool readOnly;
    } cases[] = {
        {"taken", true, nullptr, 1, 1, true},
        {"missing file", false, nullptr, 1, 2, false},
        {"read-write request", true, nullptr, 0, 1, false},
        {"other password", true, "wrong", 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bank is removed on every round so the "missing file" case finds none, and
        // prepareBank runs before each connect.
        QFile::remove(dm.bankPath);
        if (c.bankExists) makeTestBank();
        dm.prepareBank();
        const QString password = c.password ? QString::fromUtf8(c.password) : secrets().bank;
        ASSERT_EQ(dm.connectda1(dm.bankPath, password, c.share), c.expected);
        EXPECT_EQ(dm.ADOConnection1.isOpen(), c.expected == 1);
        if (c.expected != 1) continue;
        EXPECT_EQ(dm.ADOConnection1.isReadOnly(), c.readOnly);
        // Three rows show the connection that was served is the real bank, whether or not it came
        // from the prepared open.
        EXPECT_EQ(dm.selectSql("select * from tk"), 3);
        dm.closeConnection1();
    }
}

TEST_F(DataModule, BankFailingTheSchemaCheckIsNotConnected) {
    makeTestBank();
    {
        Database db;
        OpenOptions o;
        o.bankFile = true;
        ASSERT_TRUE(db.open(dm.bankPath, secrets().bank, o));
        // An extra view is enough to make the bank fail the schema check, so openBank returns 0.
        db.exec("CREATE VIEW v AS SELECT * FROM tk");
    }
    EXPECT_EQ(dm.openBank(0), 0);
    EXPECT_FALSE(dm.ADOConnection1.isOpen());
    dm.prepareBank(); // refused when opened in the background too
    EXPECT_EQ(dm.openBank(1), 0);
}

TEST_F(DataModule, QueriesCountRowsAndStatementsThrow) {
    connectBank();
    EXPECT_EQ(dm.selectSql("select * from tk"), 3);
    // selectSql2 fills select2 only; selectSql1 still holds the three rows of the previous query.
    EXPECT_EQ(dm.selectSql2("select * from tk where gjz like ?", {QString("%第一%")}), 1);
    EXPECT_EQ(dm.selectSql1.rowCount(), 3); // each query object keeps its own rows
    EXPECT_EQ(dm.select2.asString("username"), "00001");
    EXPECT_THROW(dm.exeSql("update nosuch set x=1"), SqlError);
    // Connection 2 was never opened, so a query through it throws instead of returning a count.
    EXPECT_THROW(dm.sel2Sql1("select 1"), SqlError); // connection 2 is not open
}

struct FieldCase {
    const char* sql;
    int kind;
    const char* expected;
};

TEST_F(DataModule, GetQueryValueNullAndBlankRules) {
    connectBank();
    // Kind 1 trims and turns NULL or blank into ""; kind 2 keeps padding and turns NULL, or a
    // query with no current row, into "0"; numbers come back as their text.
    const FieldCase cases[] = {
        {"select gjz as v from tk where id=1", 1, "第一题"},
        {"select gjz as v from tk where id=1", 2, "  第一题  "},
        {"select gjz as v from tk where id=2", 1, ""},
        {"select gjz as v from tk where id=2", 2, "0"},
        {"select stps as v from tk where id=2", 2, "0"},
        {"select '   ' as v", 1, ""},
        {"select fz as v from tk where id=1", 1, "2.5"},
        {"select id as v from tk where id=3", 2, "3"},
        {"select gjz as v from tk where id=99", 2, "0"}, // no current row
    };
    for (const FieldCase& c : cases) {
        dm.selectSql(c.sql);
        EXPECT_EQ(Tdm1::getqueryvalue(dm.selectSql1, "v", c.kind), QString(c.expected)) << c.sql << c.kind;
    }
    // An unknown field name throws whatever the kind.
    EXPECT_THROW(Tdm1::getqueryvalue(dm.selectSql1, "nosuch", 1), SqlError);
}

TEST_F(DataModule, DiskToDBReplacesBlobKeepsOtherFieldsAndDBToDiskReadsItBack) {
    connectBank();
    const QString page = makePage("<html>页面</html>");
    // Arguments are the quote character, table, file, blob field, key value and key field; the
    // 'tree' row's nl is replaced by the packed page, and the intermediate "-1" file is removed.
    ASSERT_TRUE(dm.DiskToDB1("'", "init", page, "nl", "tree", "mark"));
    EXPECT_EQ(dm.selectSql("select * from init where mark=?", {"tree"}), 1);
    EXPECT_EQ(dm.selectSql1.asString("saveman"), "maker");
    EXPECT_EQ(dm.selectSql1.asString("savetime"), "2020-01-02");
    EXPECT_GT(dm.selectSql1.asBytes("nl").size(), 4);
    EXPECT_FALSE(QFile::exists(work + "page.htm-1"));

    // A new key gets a row of its own.
    ASSERT_TRUE(dm.DiskToDB1("'", "init", page, "nl", "btse", "mark"));
    EXPECT_EQ(dm.selectSql("select * from init"), 2);

    // Read back into another folder: main file and companion folder.
    QDir(work).removeRecursively();
    const QString out = tmp.filePath("out/htmtmp");
    // The main file takes its stored name, page.htm, in the folder of the output path rather than
    // the name htmtmp; the intermediate htmtmp-1 is removed.
    const QString main = dm.DBToDisk("select * from init where mark='tree'", "nl", out);
    EXPECT_EQ(QDir::cleanPath(main), QDir::cleanPath(tmp.filePath("out/page.htm")));
    EXPECT_EQ(sjtest::readFile(main), QByteArray("<html>页面</html>"));
    EXPECT_EQ(sjtest::readFile(tmp.filePath("out/page.files/pic.gif")), QByteArray("GIF89a-picture"));
    EXPECT_FALSE(QFile::exists(tmp.filePath("out/htmtmp-1")));
}

TEST_F(DataModule, NumericKeyUpdatesTheMatchingRow) {
    connectBank();
    const QString page = makePage("outline");
    // An empty quote character matches id=1 as a number; the nldata row keeps its jdid, and only
    // nl changes from its single 0x01 byte.
    ASSERT_TRUE(dm.DiskToDB1("", "nldata", page, "nl", "1", "id"));
    EXPECT_EQ(dm.selectSql("select * from nldata"), 1);
    EXPECT_EQ(dm.selectSql1.asString("jdid"), "n1");
    EXPECT_NE(dm.selectSql1.asBytes("nl"), QByteArray(1, '\1'));
}

TEST_F(DataModule, BlobOperationsFailCleanly) {
    connectBank();
    // A missing row, a bad table and a bad field each give an empty path and leave no file behind.
    EXPECT_EQ(dm.DBToDisk("select * from init where mark='none'", "nl", "tmp.rtf"), QString());
    EXPECT_EQ(dm.DBToDisk("select * from nosuch", "nl", "tmp.rtf"), QString());
    EXPECT_EQ(dm.DBToDisk("select * from init", "nosuchfield", "tmp.rtf"), QString());
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(',').toStdString();

    EXPECT_FALSE(dm.DiskToDB1("'", "init", work + "missing.htm", "nl", "x", "mark"));
    const QString page = makePage("x");
    // A table name with a second statement appended is refused; tk still has its three rows
    // afterwards, and only page.htm remains in the work folder.
    EXPECT_FALSE(dm.DiskToDB1("'", "init; drop table tk", page, "nl", "x", "mark"));
    EXPECT_FALSE(dm.DiskToDB1("'", "init", page, "nosuchfield", "x", "mark"));
    EXPECT_EQ(workFiles(), QStringList{"page.htm"});
    EXPECT_EQ(dm.selectSql("select * from tk"), 3);
}

TEST_F(DataModule, UnchangedBlobsBothWays) {
    connectBank();
    const QString src = work + "raw.bin";
    sjtest::writeFile(src, "raw bytes");
    EXPECT_FALSE(dm.DiskToDB8("'", "init", work + "missing", "nl", "raw", "mark"));
    // DiskToDB8 stores the file's bytes unchanged and deletes the source file afterwards.
    ASSERT_TRUE(dm.DiskToDB8("'", "init", src, "nl", "raw", "mark"));
    EXPECT_FALSE(QFile::exists(src));
    dm.selectSql("select nl from init where mark='raw'");
    EXPECT_EQ(dm.selectSql1.asBytes("nl"), QByteArray("raw bytes"));

    const QString db2 = path("two.db");
    sjtest::makePlainDb(db2, "", {"CREATE TABLE f(k TEXT, b BLOB)", "INSERT INTO f VALUES('a', X'414243')"});
    ASSERT_TRUE(dm.connectda2(db2, ""));
    // DBToDisk8 reads through connection 2 and writes the blob unchanged to the work folder under
    // the given name plus "-1".
    const QString got = dm.DBToDisk8("select b from f where k='a'", "b", "answer.db");
    EXPECT_EQ(got, work + "answer.db-1");
    EXPECT_EQ(sjtest::readFile(got), QByteArray("ABC"));
    // No matching row gives an empty path.
    EXPECT_EQ(dm.DBToDisk8("select b from f where k='z'", "b", "none.db"), QString());
}

TEST_F(DataModule, CreateDbMakesKeyedEmptyDatabasesAndLeavesExistingOnes) {
    const QString existing = path("old.db");
    sjtest::writeFile(existing, "not touched");
    // An existing file is reported as Existed and its contents are not touched.
    EXPECT_EQ(dm.createdb(existing, "pw"), Tdm1::Creation::Existed);
    EXPECT_EQ(sjtest::readFile(existing), QByteArray("not touched"));

    const QString fresh = path("sub/new.db");
    // The missing folder "sub" is created; the new database opens only with its password and holds
    // no schema objects.
    EXPECT_EQ(dm.createdb(fresh, "pw"), Tdm1::Creation::Created);
    EXPECT_GT(QFileInfo(fresh).size(), 0);
    Database db;
    EXPECT_FALSE(db.open(fresh, ""));
    EXPECT_TRUE(db.open(fresh, "pw"));
    EXPECT_EQ(db.query("SELECT * FROM sqlite_master").rowCount(), 0);

    // The current answer database is always made and opened with the answer password.
    dm.answerPath = path("kysoftdb/b1.db1");
    EXPECT_EQ(dm.createdb(dm.answerPath, "callerpw"), Tdm1::Creation::Created);
    EXPECT_TRUE(db.open(dm.answerPath, secrets().answers));
    EXPECT_TRUE(dm.connectda2(dm.answerPath, "anything"));
    // Connecting to an answer file that does not exist fails.
    EXPECT_FALSE(dm.connectda2(path("kysoftdb/missing.db1"), "anything"));
    EXPECT_TRUE(messages.isEmpty());

    // A folder that cannot be made (a file stands in its place) is a failure, not an existing database.
    EXPECT_EQ(dm.createdb(path("old.db/inner.db"), "pw"), Tdm1::Creation::Failed);
    // The failure is reported once through messageSink.
    EXPECT_EQ(messages, QStringList{kMsgCreateFailed});
}

TEST_F(DataModule, CreateTablesRunWholeOrNotAtAll) {
    const QString file = path("t.db");
    ASSERT_EQ(dm.createdb(file, ""), Tdm1::Creation::Created);
    // A batch with a broken statement throws and leaves connection 2 closed; the table count of 2
    // below shows that table a from the failed batch was not kept.
    EXPECT_THROW(dm.lzcreatetable(file, "", {"CREATE TABLE a(x)", "CREATE TABLE broken("}), SqlError);
    EXPECT_FALSE(dm.ADOConnection2.isOpen());
    ASSERT_TRUE(dm.lzcreatetable3(file, "", {"CREATE TABLE a(x)", "CREATE TABLE b(y)"}));
    EXPECT_EQ(dm.sel3Sql1("select name from sqlite_master where type='table'"), 2);
    EXPECT_TRUE(dm.setzdnull(file, "a", "", "x"));
}

TEST(Secrets, OverrideFileReplacesOnlyItsKeys) {
    const Secrets builtIn = Secrets::load();
    EXPECT_FALSE(builtIn.bank.isEmpty());
    EXPECT_FALSE(builtIn.answers.isEmpty());
    // statsPassword appends statsSuffix to the name it is given.
    EXPECT_EQ(builtIn.statsPassword("B7"), "B7" + builtIn.statsSuffix);

    QTemporaryDir tmp;
    const QString file = tmp.filePath("secrets.ini");
    // Only keys under [passwords] override; the answers key in another section and the ';' comment
    // line are ignored.
    sjtest::writeFile(file, "; local\n[passwords]\nbank = other-bank\n[else]\nanswers=ignored\n");
    qputenv("SHIJUAN_SECRETS", file.toUtf8());
    const Secrets s = Secrets::load();
    // The variable is cleared straight away so later loads get the built-in values.
    qunsetenv("SHIJUAN_SECRETS");
    EXPECT_EQ(s.bank, "other-bank");
    EXPECT_EQ(s.answers, builtIn.answers);
}

} // namespace
