// SPDX-License-Identifier: GPL-3.0-or-later
// Engine adapter: opening with and without password, failures, bound parameters, result sets, transactions.
#include "dbfixture.h"
#include "testsupport.h"

#include <sqlcipher/sqlite3.h>

using namespace sj;

namespace {

struct OpenCase {
    const char* name;
    const char* createPassword;
    const char* openPassword;
    bool expectOpen;
};

class OpenTest : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenTest, OpensOnlyWithTheRightPassword) {
    const OpenCase& c = GetParam();
    QTemporaryDir tmp;
    const QString file = tmp.filePath("a.db");
    sjtest::makePlainDb(file, c.createPassword, {"CREATE TABLE t(x)", "INSERT INTO t VALUES(42)"});
    Database db;
    EXPECT_EQ(db.open(file, c.openPassword), c.expectOpen) << c.name;
    if (c.expectOpen) {
        EXPECT_EQ(db.query("SELECT x FROM t").value(0).toInt(), 42);
    } else {
        EXPECT_FALSE(db.isOpen());
        EXPECT_FALSE(db.lastError().isEmpty());
        EXPECT_THROW(db.query("SELECT 1"), SqlError);
    }
}

INSTANTIATE_TEST_SUITE_P(Passwords, OpenTest,
                         ::testing::Values(OpenCase{"plain", "", "", true},
                                           OpenCase{"keyed", "s3cr'et\"", "s3cr'et\"", true},
                                           OpenCase{"wrong", "right", "wrong", false},
                                           OpenCase{"missing key", "right", "", false},
                                           OpenCase{"key on plain file", "", "any", false}),
                         [](const auto& info) {
                             QString n = info.param.name;
                             return n.replace(' ', '_').toStdString();
                         });

TEST(SqlEngine, FileThatIsNoDatabaseFailsCleanly) {
    QTemporaryDir tmp;
    const QString file = tmp.filePath("junk.db");
    sjtest::writeFile(file, QByteArray(5000, 'x'));
    for (const char* pw : {"", "pw"}) {
        for (bool bank : {false, true}) {
            Database db;
            OpenOptions o;
            o.bankFile = bank;
            EXPECT_FALSE(db.open(file, pw, o)) << pw << bank;
        }
    }
    EXPECT_EQ(sjtest::readFile(file), QByteArray(5000, 'x'));
}

TEST(SqlEngine, MissingFileIsCreatedOnlyWhenAsked) {
    QTemporaryDir tmp;
    const QString file = tmp.filePath("new.db");
    Database db;
    EXPECT_FALSE(db.open(file, ""));
    EXPECT_FALSE(QFile::exists(file));
    OpenOptions o;
    o.create = true;
    EXPECT_TRUE(db.open(file, "pw", o));
}

// A file without a salt yet (missing or empty) is keyed by the cipher; a file with one gets the key the
// reader derives from it: both must give the same database back under the same password only.
TEST(SqlEngine, NewAndExistingKeyedFilesAgreeOnTheKey) {
    QTemporaryDir tmp;
    for (const bool emptyFirst : {false, true}) {
        const QString file = tmp.filePath(emptyFirst ? "empty.db" : "new.db");
        if (emptyFirst) sjtest::writeFile(file, {});
        {
            Database db;
            OpenOptions o;
            o.create = true;
            ASSERT_TRUE(db.open(file, "pw", o)) << db.lastError().toStdString();
            db.exec("CREATE TABLE t(x)");
            db.exec("INSERT INTO t VALUES(5)");
        }
        Database again;
        ASSERT_TRUE(again.open(file, "pw")) << again.lastError().toStdString();
        EXPECT_EQ(again.query("SELECT x FROM t").value(0).toInt(), 5);
        Database wrong;
        EXPECT_FALSE(wrong.open(file, "pW"));
    }
}

// A read transaction keeps the shared lock from its first read to its end (a writer elsewhere cannot commit
// meanwhile), and leaves alone a transaction already open and a closed connection.
TEST(SqlEngine, ReadTransactionHoldsOneLockForItsReads) {
    QTemporaryDir tmp;
    const QString file = tmp.filePath("r.db");
    sjtest::makePlainDb(file, "", {"CREATE TABLE t(x)", "INSERT INTO t VALUES(1)"});
    Database db;
    ASSERT_TRUE(db.open(file, ""));
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &writer, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    {
        ReadTransaction reading(db);
        EXPECT_TRUE(db.inTransaction());
        EXPECT_EQ(db.query("SELECT count(*) FROM t").value(0).toInt(), 1);
        EXPECT_EQ(sqlite3_exec(writer, "INSERT INTO t VALUES(2)", nullptr, nullptr, nullptr), SQLITE_BUSY);
        EXPECT_EQ(db.query("SELECT count(*) FROM t").value(0).toInt(), 1);
    }
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(sqlite3_exec(writer, "INSERT INTO t VALUES(2)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close_v2(writer);
    {
        Transaction t(db);
        {
            ReadTransaction reading(db);
            db.exec("INSERT INTO t VALUES(3)");
        }
        EXPECT_TRUE(db.inTransaction());
        t.commit();
    }
    EXPECT_EQ(db.query("SELECT count(*) FROM t").value(0).toInt(), 3);
    db.close();
    ReadTransaction onClosed(db);
}

// An attached file is reached and written under its schema name at every attach, also when it is made anew
// under the same password (a new salt).
TEST(SqlEngine, AttachedFileIsKeyedAtEveryAttach) {
    for (const char* password : {"", "pw", "x'not-a-raw-key'"}) {
        QTemporaryDir tmp;
        const QString mainFile = tmp.filePath("main.db");
        const QString otherFile = tmp.filePath("other.db");
        sjtest::makePlainDb(mainFile, "main-pw", {"CREATE TABLE m(x)"});
        Database main;
        ASSERT_TRUE(main.open(mainFile, "main-pw"));
        for (int round = 0; round < 2; ++round) {
            sjtest::makePlainDb(otherFile, password, {"CREATE TABLE o(x)"});
            Database other;
            ASSERT_TRUE(other.open(otherFile, password)) << password;
            for (int i = 1; i <= 3; ++i) {
                main.attach(other, "tj");
                {
                    Transaction t(main);
                    main.exec("INSERT INTO tj.o VALUES(?)", {i});
                    t.commit();
                }
                main.detach("tj");
                EXPECT_EQ(other.query("SELECT count(*) FROM o").value(0).toInt(), i) << password;
            }
            other.close();
            QFile::remove(otherFile);
        }
    }
}

// The key worked out at an earlier attach is checked before it is used: a file put in the place of the one it
// was worked out for (a restore, a reset) is attached with its password and read.
TEST(SqlEngine, AttachReachesAFileReplacedUnderAnOpenConnection) {
    QTemporaryDir tmp;
    const QString mainFile = tmp.filePath("main.db");
    const QString otherFile = tmp.filePath("other.db");
    const QString nextFile = tmp.filePath("next.db");
    sjtest::makePlainDb(mainFile, "main-pw", {"CREATE TABLE m(x)"});
    sjtest::makePlainDb(otherFile, "pw", {"CREATE TABLE o(x)"});
    Database main;
    ASSERT_TRUE(main.open(mainFile, "main-pw"));
    Database other;
    ASSERT_TRUE(other.open(otherFile, "pw"));
    main.attach(other, "tj");
    main.detach("tj");
    // Same password, a new salt, and a table of its own.
    sjtest::makePlainDb(nextFile, "pw", {"CREATE TABLE n(x)", "INSERT INTO n VALUES(7)"});
    ASSERT_TRUE(QFile::remove(otherFile));
    ASSERT_TRUE(QFile::rename(nextFile, otherFile));
    for (int i = 0; i < 2; ++i) {
        main.attach(other, "tj");
        EXPECT_EQ(main.query("SELECT x FROM tj.n").value(0).toInt(), 7);
        main.detach("tj");
    }
}

class SqlEngineData : public ::testing::Test {
protected:
    void SetUp() override {
        OpenOptions o;
        o.create = true;
        ASSERT_TRUE(db.open(tmp.filePath("d.db"), "pw", o));
        db.exec("CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, n INTEGER, r REAL, b BLOB)");
    }
    QTemporaryDir tmp;
    Database db;
};

TEST_F(SqlEngineData, BoundTextKeepsQuotesAndNeverBecomesSql) {
    const QString nasty = "O'Brien \"x\"; DROP TABLE t; -- 试卷";
    db.exec("INSERT INTO t(name, n) VALUES(?, ?)", {nasty, 1});
    db.exec("INSERT INTO t(name, n) VALUES(?, ?)", {"plain", 2});
    ResultSet rs = db.query("SELECT name FROM t WHERE name = ?", {nasty});
    ASSERT_EQ(rs.rowCount(), 1);
    EXPECT_EQ(rs.asString("NAME"), nasty); // field names are case-insensitive
    EXPECT_EQ(db.query("SELECT * FROM t WHERE name LIKE ?", {QString("O'Br%")}).rowCount(), 1);
    EXPECT_EQ(db.query("SELECT count(*) FROM t").value(0).toInt(), 2);
}

TEST_F(SqlEngineData, ResultSetHasExactCountsNavigationAndTypes) {
    for (int i = 1; i <= 5; ++i)
        db.exec("INSERT INTO t(name, n, r, b) VALUES(?, ?, ?, ?)",
                {QString("row%1").arg(i), i, i + 0.5, QByteArray(i, char(i))});
    db.exec("INSERT INTO t(name) VALUES(NULL)");
    db.exec("INSERT INTO t(name, b) VALUES('', ?)", {QByteArray()});

    ResultSet rs = db.query("SELECT * FROM t ORDER BY id");
    EXPECT_EQ(rs.rowCount(), 7);
    EXPECT_EQ(rs.columns(), QStringList({"id", "name", "n", "r", "b"}));
    int seen = 0;
    for (rs.first(); !rs.eof(); rs.next())
        ++seen;
    EXPECT_EQ(seen, 7);
    EXPECT_TRUE(rs.isNull(0)); // no current row past the end

    rs.seek(2);
    EXPECT_EQ(rs.value("n").typeId(), QMetaType::LongLong);
    EXPECT_EQ(rs.asInt("n"), 3);
    EXPECT_DOUBLE_EQ(rs.asDouble("r"), 3.5);
    EXPECT_EQ(rs.asBytes("b"), QByteArray(3, char(3)));

    rs.seek(5);
    EXPECT_TRUE(rs.isNull("name"));
    EXPECT_TRUE(rs.isNull("b"));
    rs.last();
    EXPECT_FALSE(rs.isNull("name"));
    EXPECT_FALSE(rs.isNull("b")); // an empty blob is not NULL
    EXPECT_TRUE(rs.asBytes("b").isEmpty());
    EXPECT_THROW(rs.value("nosuch"), SqlError);

    EXPECT_EQ(db.query("SELECT * FROM t WHERE id < 0").rowCount(), 0);
}

TEST_F(SqlEngineData, StatementFailuresThrow) {
    EXPECT_THROW(db.exec("INSERT INTO nosuch VALUES(1)"), SqlError);
    EXPECT_THROW(db.query("SELECT * FROM t WHERE id = ?"), SqlError); // parameter missing
    EXPECT_THROW(db.exec("DELETE FROM t; DROP TABLE t"), SqlError);   // two statements
    EXPECT_NO_THROW(db.query("SELECT * FROM t"));
}

TEST_F(SqlEngineData, TransactionCommitsOrRollsBack) {
    {
        Transaction tr(db);
        db.exec("INSERT INTO t(name) VALUES('gone')");
    }
    {
        Transaction tr(db);
        db.exec("INSERT INTO t(name) VALUES('kept')");
        tr.commit();
    }
    EXPECT_FALSE(db.inTransaction());
    ResultSet rs = db.query("SELECT name FROM t");
    ASSERT_EQ(rs.rowCount(), 1);
    EXPECT_EQ(rs.asString("name"), "kept");
}

TEST_F(SqlEngineData, ReadOnlyConnectionRefusesWrites) {
    db.exec("INSERT INTO t(name) VALUES('x')");
    Database ro;
    OpenOptions o;
    o.readOnly = true;
    ASSERT_TRUE(ro.open(db.path(), "pw", o));
    EXPECT_TRUE(ro.isReadOnly());
    EXPECT_EQ(ro.query("SELECT * FROM t").rowCount(), 1);
    EXPECT_THROW(ro.exec("DELETE FROM t"), SqlError);
}

// Statements are kept prepared between calls: each run binds its own values, a wrong count of values leaves
// the statement usable, a kept statement holds no lock against another connection and none against a change
// of the table it reads.
TEST_F(SqlEngineData, KeptStatementsBindAfreshAndHoldNoLocks) {
    const QString insert = "INSERT INTO t(name, n) VALUES(?, ?)";
    const QString byN = "SELECT name FROM t WHERE n = ?";
    for (int i = 0; i < 40; ++i)
        db.exec(insert, {QString("row%1").arg(i), i});
    for (int i : {3, 39, 0})
        EXPECT_EQ(db.query(byN, {i}).asString("name"), QString("row%1").arg(i));
    EXPECT_THROW(db.query(byN, {1, 2}), SqlError);
    EXPECT_EQ(db.query(byN, {7}).asString("name"), "row7");
    EXPECT_THROW(db.query(byN, {}), SqlError);
    EXPECT_EQ(db.query(byN, {8}).asString("name"), "row8");

    Database other;
    ASSERT_TRUE(other.open(db.path(), "pw"));
    db.query("SELECT * FROM t");
    other.exec("DELETE FROM t WHERE n > 30"); // no read transaction left open by the kept statement
    EXPECT_EQ(db.query("SELECT count(*) FROM t").value(0).toInt(), 31);

    db.exec("DROP TABLE t");
    db.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, n INTEGER)");
    db.exec(insert, {"again", 5});
    EXPECT_EQ(db.query(byN, {5}).asString("name"), "again");
    db.close();
    EXPECT_THROW(db.query(byN, {5}), SqlError);
}

} // namespace
