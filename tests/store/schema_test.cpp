// Bank schema check: a bank as the authoring tool makes it passes; missing parts and code objects do not.
#include "dbfixture.h"

using namespace sj;

namespace {

TEST(BankSchema, FreshBankPasses) {
    QTemporaryDir tmp;
    sjtest::makeBank(tmp.filePath("b.gdb"), "pw");
    Database db;
    OpenOptions o;
    o.bankFile = true;
    ASSERT_TRUE(db.open(tmp.filePath("b.gdb"), "pw", o));
    EXPECT_EQ(schema::checkBankSchema(db), QString());
    const QStringList want{"tk",   "init", "nldata", "tx",    "sjtable", "sjzj",
                           "sjpy", "zsd",  "stuxx",  "usert", "ndtable"};
    QStringList names;
    for (const auto& t : schema::bankTables())
        names << t.name;
    EXPECT_EQ(names, want);
}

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
    sjtest::makePlainDb(file, "", schema::bankDdl() + c.change);
    Database db;
    ASSERT_TRUE(db.open(file, ""));
    const QString problem = schema::checkBankSchema(db);
    EXPECT_TRUE(problem.contains(c.mentions)) << problem.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BankSchemaFailure,
    ::testing::Values(
        BadBank{"missingTable", {"DROP TABLE sjpy"}, "sjpy"},
        BadBank{
            "missingColumn", {"DROP TABLE init", "CREATE TABLE init(mark TEXT, saveman TEXT)"}, "column nl"},
        BadBank{"trigger", {"CREATE TRIGGER tr AFTER INSERT ON tk BEGIN DELETE FROM init; END"}, "trigger"},
        BadBank{"view", {"CREATE VIEW v AS SELECT * FROM tk"}, "view"},
        BadBank{"virtualTable", {"CREATE VIRTUAL TABLE v USING fts4(x)"}, "virtual table"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UserSchemas, KeepTheirColumnsInOrder) {
    QTemporaryDir tmp;
    Database db;
    OpenOptions o;
    o.create = true;
    ASSERT_TRUE(db.open(tmp.filePath("u.db"), "", o));
    QList<schema::TableDef> all = schema::answerTables();
    all << schema::workingPaperTable();
    for (const auto& t : all) {
        db.exec(t.ddl);
        EXPECT_EQ(schema::tableColumns(db, t.name), t.columns) << t.name.toStdString();
        for (const QString& z : t.zeroLengthColumns)
            EXPECT_TRUE(t.columns.contains(z)) << z.toStdString();
    }
    EXPECT_EQ(schema::statsTables().first().columns,
              QStringList({"id", "stucj", "stuname", "stuxh", "dttime", "savetime"}));
}

} // namespace
