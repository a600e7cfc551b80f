// SPDX-License-Identifier: GPL-3.0-or-later
// Bank schema check: a bank as the authoring tool makes it passes; missing parts and code objects do not.
#include "dbfixture.h"
#include "testsupport.h"

#include <sqlcipher/sqlite3.h>

using namespace sj;

namespace {

TEST(BankSchema, FreshBankPasses) {
    QTemporaryDir tmp;
    sjtest::makeBank(tmp.filePath("b.gdb"), "pw");
    Database db;
    OpenOptions o;
    o.bankFile = true;
    ASSERT_TRUE(db.open(tmp.filePath("b.gdb"), "pw", o));
    // An empty string means the check found no problem.
    EXPECT_EQ(schema::checkBankSchema(db), QString());
    // bankTables must list exactly these tables in this order, because the comparison checks order
    // as well as names.
    const QStringList want{"tk",   "init", "nldata", "tx",    "sjtable", "sjzj",
                           "sjpy", "zsd",  "stuxx",  "usert", "ndtable"};
    QStringList names;
    for (const auto& t : schema::bankTables())
        names << t.name;
    EXPECT_EQ(names, want);
}

// Describes one way to spoil a bank: name labels the test case, change holds statements run after
// the full bank DDL, and mentions is text the refusal must contain.
struct BadBank {
    const char* name;
    QStringList change; // statements run on a complete bank
    const char* mentions;
};

class BankSchemaFailure : public ::testing::TestWithParam<BadBank> {};

TEST_P(BankSchemaFailure, IsRefusedWithAClearReason) {
    const BadBank& c = GetParam();
    QTemporaryDir tmp;
    const QString file = tmp.filePath("b.db");
    // The database gets the whole bank DDL plus the spoiling statements, with an empty password,
    // so only the schema differs from a good bank.
    sjtest::makePlainDb(file, "", schema::bankDdl() + c.change);
    Database db;
    ASSERT_TRUE(db.open(file, ""));
    const QString problem = schema::checkBankSchema(db);
    // Only a fragment of the message is checked, so the wording around it can change.
    EXPECT_TRUE(problem.contains(c.mentions)) << problem.toStdString();
}

// The cases cover a dropped table, init rebuilt without column nl, a trigger, a view, an extra
// table and an index on an expression. The lambda names each case after its name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, BankSchemaFailure,
    ::testing::Values(
        BadBank{"missingTable", {"DROP TABLE sjpy"}, "sjpy"},
        BadBank{
            "missingColumn", {"DROP TABLE init", "CREATE TABLE init(mark TEXT, saveman TEXT)"}, "column nl"},
        BadBank{"trigger", {"CREATE TRIGGER tr AFTER INSERT ON tk BEGIN DELETE FROM init; END"}, "trigger"},
        BadBank{"view", {"CREATE VIEW v AS SELECT * FROM tk"}, "view"},
        BadBank{"unknownTable", {"CREATE TABLE extra(x TEXT)"}, "table of no known kind (extra)"},
        BadBank{"indexOnAnExpression", {"CREATE INDEX e ON tk(lower(username))"}, "index that is not plain"}),
    [](const auto& info) { return std::string(info.param.name); });

// An object that runs statements, however its schema entry disguises it, is refused; the engine itself
// still sees it (the disguise is live).
class DisguisedBankObject : public ::testing::TestWithParam<sjtest::Disguise> {};

TEST_P(DisguisedBankObject, IsRefused) {
    const sjtest::Disguise& d = GetParam();
    QTemporaryDir tmp;
    const QString file = tmp.filePath("b.gdb");
    sjtest::makeBank(file, "pw");
    // plantDisguised writes the disguised object into the finished bank, opened with the same
    // password.
    sjtest::plantDisguised(file, "pw", true, d);
    Database db;
    OpenOptions o;
    o.bankFile = true;
    ASSERT_TRUE(db.open(file, "pw", o)) << db.lastError().toStdString();
    const QString problem = schema::checkBankSchema(db);
    // The refusal must name both the object's kind and its name.
    EXPECT_TRUE(problem.contains(d.kind + " (" + d.objectName + ")")) << problem.toStdString();
    // The reader's data module refuses the bank: nothing of it is opened.
    Tdm1 dm;
    dm.bankPath = file;
    // connectda1 returns 0 and sets bankRefused, so the reader opens nothing from this bank.
    EXPECT_EQ(dm.connectda1(file, "pw", 1), 0);
    EXPECT_TRUE(dm.bankRefused);
    // The engine built the object from the disguised text.
    const char* probe = d.kind == "trigger" ? "DROP TRIGGER tr" : d.kind == "view" ? "DROP VIEW vw" : nullptr;
    if (probe) {
        // The probe runs on a reopened connection, and the DROP succeeds only if the engine really
        // holds an object of that name.
        db.close();
        ASSERT_TRUE(db.open(file, "pw", o));
        EXPECT_NO_THROW(db.exec(QString::fromLatin1(probe)));
    }
}

// There is one case per disguise built for table tk, each named after its disguise.
INSTANTIATE_TEST_SUITE_P(Disguises, DisguisedBankObject, ::testing::ValuesIn(sjtest::disguises("tk")),
                         [](const auto& info) { return info.param.name; });

// The statement texts the builder and this program write are read as plain; anything that could run or
// change what is read is not.
TEST(PlainObject, ReadsOnlyPlainTablesAndIndexes) {
    // Every DDL text the program writes, for the bank, answer, statistics and working-paper
    // tables, must read as plain.
    for (const QString& ddl : schema::bankDdl() + schema::ddlOf(schema::answerTables()) +
                                  schema::ddlOf(schema::statsTables()) +
                                  QStringList{schema::workingPaperTable().ddl})
        EXPECT_TRUE(schema::readPlainObject(ddl)) << ddl.toStdString();
    const std::optional<schema::PlainObject> index =
        schema::readPlainObject("CREATE UNIQUE INDEX IF NOT EXISTS a ON Tk(JDDATA DESC, -- x\n stps)");
    ASSERT_TRUE(index);
    // The parser lowercases names and accepts UNIQUE, IF NOT EXISTS, DESC and a line comment
    // without keeping them.
    EXPECT_EQ(index->table, "tk");
    EXPECT_EQ(index->columns, QStringList({"jddata", "stps"}));
    const std::optional<schema::PlainObject> table = schema::readPlainObject(
        "create /* c */ TABLE\tT (a integer primary key autoincrement, b VARCHAR(10) not null)");
    ASSERT_TRUE(table);
    // Block comments, a tab, a sized type and primary key, autoincrement and not null clauses are
    // accepted, and only the column names are kept.
    EXPECT_EQ(table->columns, QStringList({"a", "b"}));

    // Everything else is refused: expression defaults, CHECK, COLLATE, REFERENCES, table
    // constraints, quoted or schema-qualified names, a second statement, AS SELECT, WITHOUT ROWID,
    // TEMP, expression, partial or collated indexes, views, virtual tables, triggers and non-ASCII
    // names.
    for (const char* sql : {
             "CREATE TABLE t(a TEXT DEFAULT (random()))",
             "CREATE TABLE t(a TEXT CHECK (a <> ''))",
             "CREATE TABLE t(a TEXT COLLATE nocase)",
             "CREATE TABLE t(a TEXT REFERENCES u(b))",
             "CREATE TABLE t(a TEXT, CONSTRAINT c UNIQUE (a))",
             "CREATE TABLE \"t\"(a TEXT)",
             "CREATE TABLE main.t(a TEXT)",
             "CREATE TABLE t(a TEXT); CREATE TRIGGER x AFTER INSERT ON t BEGIN SELECT 1; END",
             "CREATE TABLE t AS SELECT 1",
             "CREATE TABLE t(a TEXT) WITHOUT ROWID",
             "CREATE TEMP TABLE t(a TEXT)",
             "CREATE INDEX i ON t(lower(a))",
             "CREATE INDEX i ON t(a) WHERE a > 0",
             "CREATE INDEX i ON t(a COLLATE nocase)",
             "CREATE VIEW v AS SELECT 1",
             "CREATE VIRTUAL TABLE v USING rtree(id, a, b)",
             "CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; END",
             "CREATE TABLE t\u00e9(a TEXT)",
         })
        EXPECT_FALSE(schema::readPlainObject(QString::fromUtf8(sql))) << sql;
}

// The engine's optional surfaces are shut on every connection.
TEST(EngineSurfaces, ExtensionsFullTextAndRTreeAreDenied) {
    QTemporaryDir tmp;
    Database db;
    ASSERT_TRUE(db.open(tmp.filePath("s.db"), "", {.create = true}));
    // Extension loading, the fts3_tokenizer function, FTS4 and R-tree virtual tables, and an
    // R-tree function must each fail with SqlError on a new connection.
    for (const char* sql : {"SELECT load_extension('libc.so.6')", "SELECT fts3_tokenizer('simple')",
                            "CREATE VIRTUAL TABLE f USING fts4(x)",
                            "CREATE VIRTUAL TABLE r USING rtree(i, a, b)", "SELECT rtreenode(2, x'00')"})
        EXPECT_THROW(db.exec(QString::fromLatin1(sql)), SqlError) << sql;
    int enabled = -1;
    // Passing -1 asks SQLite for the current setting without changing it; 0 means extension
    // loading is off.
    sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, -1, &enabled);
    EXPECT_EQ(enabled, 0);
}

TEST(UserSchemas, KeepTheirColumnsInOrder) {
    QTemporaryDir tmp;
    Database db;
    OpenOptions o;
    o.create = true;
    ASSERT_TRUE(db.open(tmp.filePath("u.db"), "", o));
    QList<schema::TableDef> all = schema::answerTables();
    all << schema::workingPaperTable();
    // Each user table is created from its own DDL and must report its columns in the declared
    // order.
    for (const auto& t : all) {
        db.exec(t.ddl);
        EXPECT_EQ(schema::tableColumns(db, t.name), t.columns) << t.name.toStdString();
        // Every column listed as zero-length must be one of the table's columns.
        for (const QString& z : t.zeroLengthColumns)
            EXPECT_TRUE(t.columns.contains(z)) << z.toStdString();
    }
    // The first statistics table's column order is pinned explicitly.
    EXPECT_EQ(schema::statsTables().first().columns,
              QStringList({"id", "stucj", "stuname", "stuxh", "dttime", "savetime"}));
}

} // namespace
