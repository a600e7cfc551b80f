// SPDX-License-Identifier: GPL-3.0-or-later
// Per-bank user databases: paths, making sure of them, the rule for names with "1" appended, reset marker.
#include "dbfixture.h"
#include "store/answerdbs.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <functional>

using namespace sj;

namespace {

// Fixture for one bank, "BANK7": it derives that bank's answer and statistics paths under temp/,
// creates their folder, and points the inherited dm at both paths, so each test starts with dm
// aimed at files that do not exist yet.
class UserDbs : public sjtest::StoreFixture {
protected:
    void SetUp() override {
        // The base fixture's SetUp runs first, because path() and dm come from it.
        StoreFixture::SetUp();
        root = path("temp/");
        answer = userdb::answerPath(root, "BANK7");
        stats = userdb::statsPath(root, "BANK7");
        // The folder exists before any test body runs, so tests can drop plain, damaged or foreign
        // files straight into it.
        QDir().mkpath(userdb::answerFolder(root));
        dm.answerPath = answer;
        dm.statsPath = stats;
    }
    // Lists user tables in creation order (sqlite_master rowid) and skips SQLite's own sqlite_*
    // tables, so comparing with a fixed list checks the order too.
    QStringList tables(Database& db) {
        QStringList out;
        ResultSet rs =
            db.query("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite%' "
                     "ORDER BY rowid");
        for (rs.first(); !rs.eof(); rs.next())
            out << rs.asString("name");
        return out;
    }
    // The database holds every answer table, in any order.
    void expectEveryAnswerTable(Database& db) {
        QStringList expected;
        for (const auto& t : schema::answerTables())
            expected << t.name;
        // Both lists are sorted, so only the set of names is compared, unlike tables().
        QStringList got = tables(db);
        got.sort();
        expected.sort();
        EXPECT_EQ(got, expected);
    }
    // Every zero-length column of the tables takes the empty text and gives it back.
    void expectEmptyTextsAccepted(Database& db, const QList<schema::TableDef>& defs) {
        // For each table, one row binds "" to every zero-length column. It is read back through
        // lastInsertId, and each column must be neither NULL nor changed. The row stays, and later
        // tests count it.
        for (const auto& t : defs) {
            QStringList marks;
            QVariantList values;
            for (int i = 0; i < t.zeroLengthColumns.size(); ++i) {
                marks << "?";
                values << QString("");
            }
            db.exec(QString("INSERT INTO %1(%2) VALUES(%3)")
                        .arg(t.name, t.zeroLengthColumns.join(','), marks.join(',')),
                    values);
            ResultSet rs =
                db.query(QString("SELECT * FROM %1 WHERE rowid=?").arg(t.name), {db.lastInsertId()});
            for (const QString& c : t.zeroLengthColumns) {
                EXPECT_FALSE(rs.isNull(c)) << t.name.toStdString() << "." << c.toStdString();
                EXPECT_EQ(rs.asString(c), "");
            }
        }
    }

    QString root, answer, stats;
};

// For bank id "BANK7" the answer file is kysoftdb/BANK7.db1 and the statistics file is
// kysoftdb/BANK7tj.db, both under root.
TEST_F(UserDbs, PathsFollowTheBankId) {
    EXPECT_EQ(answer, root + "kysoftdb/BANK7.db1");
    EXPECT_EQ(stats, root + "kysoftdb/BANK7tj.db");
    EXPECT_NE(userdb::answerPath(root, "OTHER"), answer);
    EXPECT_EQ(userdb::workingPaperPath(work), work + "zjtable.xls");
    EXPECT_EQ(userdb::msgAnswerDbError(5), "组卷出错D5");
}

TEST_F(UserDbs, NewAnswerDatabaseHasAllTablesAndTakesEmptyTexts) {
    ASSERT_TRUE(createansit(dm, answer, secrets().answersDerived("BANK7")));
    EXPECT_TRUE(messages.isEmpty());
    ASSERT_TRUE(dm.answers().isOpen());
    EXPECT_EQ(tables(dm.answers()),
              QStringList({"sjxx", "sjda", "sjsc", "sjrecord", "stucj", "tjsj", "otherdb"}));
    expectEmptyTextsAccepted(dm.answers(), schema::answerTables());

    // Keyed with the answer password, whatever the caller passed.
    Database db;
    // Opening with secrets().answers succeeds although createansit was given the derived password.
    EXPECT_TRUE(db.open(answer, secrets().answers));
    // A second call finds and opens it.
    dm.closeAnswers();
    // After closeAnswers, createansit opens the existing file and does not recreate it; sjda keeps
    // the single row inserted by expectEmptyTextsAccepted.
    EXPECT_TRUE(createansit(dm, answer, "ignored"));
    EXPECT_EQ(dm.sel2Sql1("select * from sjda").rowCount(), 1); // the row written above
}

TEST_F(UserDbs, NameWithOneAppendedIsFoundAndBecomesCurrent) {
    // Only the name with "1" appended exists. connectdadata5 finds it, returns 1, and rewrites
    // dm.answerPath to that name.
    sjtest::makePlainDb(answer + "1", secrets().answers, schema::ddlOf(schema::answerTables()));
    EXPECT_EQ(connectdadata5(dm, answer, "x"), 1);
    EXPECT_TRUE(dm.answers().isOpen());
    EXPECT_EQ(dm.answerPath, answer + "1");

    dm.answerPath = answer;
    // With dm.answerPath reset, createansit still settles on the "1" name and never creates the
    // plain one.
    EXPECT_TRUE(createansit(dm, answer, "x"));
    EXPECT_EQ(dm.answerPath, answer + "1");
    EXPECT_FALSE(QFile::exists(answer));

    // The statistics "1" file is keyed with statsFallback, and connecttjdata accepts it the same
    // way.
    sjtest::makePlainDb(stats + "1", secrets().statsFallback, schema::ddlOf(schema::statsTables()));
    EXPECT_EQ(connecttjdata(dm, stats, "x"), 1);
    EXPECT_EQ(dm.statsPath, stats + "1");
    EXPECT_EQ(dm.sel3Sql1("select * from stucj").rowCount(), 0);

    // A bank with neither name gives 0.
    EXPECT_EQ(connectdadata(dm, path("temp/kysoftdb/NONE.db1"), "x"), 0);
}

TEST_F(UserDbs, UnreadableAnswerDatabaseIsKeptBesideAndAFreshOneStarted) {
    // Another key and a damaged file both read as "no database"; neither is replaced in place nor lost.
    const QList<std::function<void()>> damages = {
        [&] { sjtest::makePlainDb(answer, "someone-else", {"CREATE TABLE sjda(id)"}); },
        [&] { sjtest::writeFile(answer, QByteArray(4096, 'x')); },
    };
    // Each damage starts from an empty folder and no messages, so exactly one kept copy and one
    // message can be counted.
    for (const auto& damage : damages) {
        QDir(userdb::answerFolder(root)).removeRecursively();
        QDir().mkpath(userdb::answerFolder(root));
        messages.clear();
        damage();
        // The damaged bytes are captured so the kept copy can be checked as byte-identical.
        const QByteArray before = sjtest::readFile(answer);
        // An unreadable file still returns 1 (found), but leaves the database closed.
        EXPECT_EQ(connectdadata(dm, answer, "x"), 1);
        EXPECT_FALSE(dm.answers().isOpen());

        // createansit moves the unreadable file to a "BANK7.db1.damaged-*" name and starts an
        // empty database at the original path. It reports one message that names both files and
        // logs the path.
        ASSERT_TRUE(createansit(dm, answer, "x"));
        EXPECT_TRUE(dm.answers().isOpen());
        EXPECT_EQ(dm.answerPath, answer);
        EXPECT_EQ(dm.answers().query("select count(*) as n from sjda").asInt("n"), 0);
        dm.closeAnswers();
        const QStringList kept =
            QDir(userdb::answerFolder(root)).entryList({"BANK7.db1.damaged-*"}, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(sjtest::readFile(userdb::answerFolder(root) + kept[0]), before);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(answer)) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(kept[0])) << messages[0].toStdString();
        EXPECT_TRUE(logs.join('\n').contains(answer));
    }
}

TEST_F(UserDbs, StatisticsAndWorkingPaperDatabases) {
    // Statistics use the bank's own password, and the working paper has none.
    const QString statsPw = secrets().statsPassword("BANK7");
    ASSERT_TRUE(createtjdata(dm, stats, statsPw));
    EXPECT_EQ(tables(dm.stats()), QStringList({"stucj", "tjsj", "otherdb"}));
    expectEmptyTextsAccepted(dm.stats(), schema::statsTables());
    Database db;
    EXPECT_TRUE(db.open(stats, statsPw));
    dm.closeStats();
    EXPECT_TRUE(createtjdata(dm, stats, statsPw));
    EXPECT_EQ(dm.sel3Sql1("select * from stucj").rowCount(), 1);

    const QString zjt = userdb::workingPaperPath(work);
    ASSERT_TRUE(createzjt(dm, zjt));
    EXPECT_EQ(tables(dm.workingPaper()), QStringList{"zjt"});
    expectEmptyTextsAccepted(dm.workingPaper(), {schema::workingPaperTable()});
    EXPECT_TRUE(db.open(zjt, "")); // no password
}

// A reader killed after making the keyed file and before committing its tables leaves a database without
// them: the next open makes them, instead of failing on the first statement.
TEST_F(UserDbs, DatabaseLeftWithoutTablesIsCompletedWhenOpened) {
    {
        // The scope closes bare before createansit opens the same file.
        Database bare;
        // The keyed file is created with just one table, like a run interrupted partway.
        ASSERT_TRUE(bare.open(answer, Secrets::get().answers, {.create = true}));
        bare.exec("create table sjda(id INTEGER PRIMARY KEY)"); // one table of the set, as made so far
    }
    // Opening adds the missing answer tables, and they start empty.
    ASSERT_TRUE(createansit(dm, answer, "x"));
    expectEveryAnswerTable(dm.answers());
    EXPECT_EQ(dm.answers().query("select count(*) from stucj").valueAt(0, 0).toInt(), 0);

    const QString statsPw = secrets().statsPassword("BANK7");
    {
        Database bare;
        // A keyed statistics file with no tables at all gets its three tables when opened.
        ASSERT_TRUE(bare.open(stats, statsPw, {.create = true}));
    }
    ASSERT_TRUE(createtjdata(dm, stats, statsPw));
    EXPECT_EQ(tables(dm.stats()), QStringList({"stucj", "tjsj", "otherdb"}));
}

TEST_F(UserDbs, LookupIndexesAreMadeWhenADatabaseIsOpened) {
    // Index names, sorted, without SQLite's automatic sqlite_* indexes.
    auto indexes = [](Database& db) {
        QStringList out;
        ResultSet rs =
            db.query("SELECT name FROM sqlite_master WHERE type='index' AND name NOT LIKE 'sqlite%' "
                     "ORDER BY name");
        for (rs.first(); !rs.eof(); rs.next())
            out << rs.asString("name");
        return out;
    };
    // A database made before the indexes gets them on opening; its rows stay as they were.
    sjtest::makePlainDb(answer, secrets().answers,
                        schema::ddlOf(schema::answerTables()) +
                            QStringList{"INSERT INTO sjda(tmid,tmid1,anspg) VALUES(5,0,'对')"});
    ASSERT_TRUE(createansit(dm, answer, "x"));
    EXPECT_EQ(indexes(dm.answers()),
              QStringList({"otherdb_tmid", "sjda_tmid", "sjda_tmid1", "sjrecord_sjid", "tjsj_tmid"}));
    EXPECT_EQ(dm.sel2Sql1("select * from sjda where tmid=?", {5}).rowCount(), 1);
    // The per-question statements of the paper build and grading look rows up by them.
    const ResultSet plan =
        dm.answers().query("EXPLAIN QUERY PLAN select id from sjda where tmid=? or tmid1=?", {5, 5});
    QString steps;
    // The last column of each EXPLAIN QUERY PLAN row is its detail text; the rows are joined with
    // '|' so one contains() checks every step.
    for (int r = 0; r < plan.rowCount(); ++r)
        steps += plan.valueAt(r, plan.columnCount() - 1).toString() + '|';
    EXPECT_TRUE(steps.contains("sjda_tmid1")) << steps.toStdString();
    // Opening again adds nothing; a new statistics database has its own.
    dm.closeAnswers();
    ASSERT_TRUE(createansit(dm, answer, "x"));
    // Reopening leaves the count at five, so index creation tolerates existing indexes.
    EXPECT_EQ(indexes(dm.answers()).size(), 5);
    ASSERT_TRUE(createtjdata(dm, stats, secrets().statsPassword("BANK7")));
    // A statistics database gets only the two indexes on its own tables.
    EXPECT_EQ(indexes(dm.stats()), QStringList({"otherdb_tmid", "tjsj_tmid"}));
}

// marker puts a "deleteall" file in the program folder, and tildeExists puts "deleteall~1" beside
// it first. expectReset is what applyResetMarker should return and whether the bank's files go.
// markerStays is whether "deleteall" is still there afterwards.
struct MarkerCase {
    const char* name;
    bool marker;
    bool tildeExists;
    bool expectReset;
    bool markerStays;
};

class ResetMarker : public UserDbs, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(ResetMarker, DeletesTheBanksDatabasesOnce) {
    const MarkerCase& c = GetParam();
    const QString program = path("prog/");
    QDir().mkpath(program);
    if (c.marker) sjtest::writeFile(program + "deleteall", "");
    if (c.tildeExists) sjtest::writeFile(program + "deleteall~1", "older");
    const QString otherBank = userdb::answerPath(root, "OTHER");
    // BANK7's answer, statistics and statistics-"1" files, plus another bank's answer file, which
    // the reset must never touch.
    for (const QString& f : {answer, stats, stats + "1", otherBank})
        sjtest::writeFile(f, "db");

    // The call returns whether it deleted, and it deletes only the files of the paths it is given,
    // including the "1" form of the statistics path.
    EXPECT_EQ(userdb::applyResetMarker(program, answer, stats), c.expectReset);
    EXPECT_EQ(QFile::exists(answer), !c.expectReset);
    EXPECT_EQ(QFile::exists(stats), !c.expectReset);
    EXPECT_EQ(QFile::exists(stats + "1"), !c.expectReset);
    EXPECT_TRUE(QFile::exists(otherBank));
    EXPECT_EQ(QFile::exists(program + "deleteall"), c.markerStays);

    // The next start: a reset repeats only while the marker stays.
    sjtest::writeFile(answer, "db");
    EXPECT_EQ(userdb::applyResetMarker(program, answer, stats), c.markerStays);
    EXPECT_EQ(QFile::exists(answer), !c.markerStays);
}

// In the renameFails case "deleteall~1" already exists: the reset still happens, but the marker
// stays, so it happens again on the next call. Each case's name becomes the test's suffix.
INSTANTIATE_TEST_SUITE_P(Cases, ResetMarker,
                         ::testing::Values(MarkerCase{"noMarker", false, false, false, false},
                                           MarkerCase{"marker", true, false, true, false},
                                           MarkerCase{"renameFails", true, true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

// Journals no database needs are removed at open; those a database (or a live commit) still needs stay.
TEST(StaleJournals, OnlyThoseNoDatabaseNeedsAreRemoved) {
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    // Writes a file in the temporary folder; when old is set, it dates the file an hour back so it
    // counts as stale.
    const auto file = [&](const QString& name, const QByteArray& bytes, bool old) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.flush(); // the write must not touch the time set below
        if (old) {
            ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                      QFileDevice::FileModificationTime));
        }
    };
    file("BANK.db1", "database", true);
    // The journal's text embeds a master-journal path, "/x/BANK.db1-mj0A1B2C3D". Its folder is not
    // this one, yet the file with that name here is expected to be kept.
    file("BANK.db1-journal", QByteArray(600, 'j') + "/x/BANK.db1-mj0A1B2C3D" + QByteArray(20, 'z'), true);
    file("BANK.db1-mj0A1B2C3D", "named by a journal", true);
    file("BANKtj.db-mjDEADBEEF", "named by no journal", true);
    file("BANK.db1-mj12345678", "a live commit's, fresh", false);
    file("gone.db1-journal", "its database is gone", true);
    file("notes-mj.txt", "not a journal", true);
    // A symbolic link whose name ends in -journal but points at the database itself; it is
    // expected to stay.
    ASSERT_TRUE(QFile::link(dir.filePath("BANK.db1"), dir.filePath("link.db1-journal")));

    // Two files go: "BANKtj.db-mjDEADBEEF", which is old and named by no journal, and
    // "gone.db1-journal", whose database is missing. The fresh -mj file stays, and so does
    // "notes-mj.txt", which has no journal form.
    EXPECT_EQ(userdb::removeStaleJournals(tmp.path()), 2);
    EXPECT_EQ(dir.entryList(QDir::Files | QDir::System, QDir::Name),
              (QStringList{"BANK.db1", "BANK.db1-journal", "BANK.db1-mj0A1B2C3D", "BANK.db1-mj12345678",
                           "link.db1-journal", "notes-mj.txt"}));
}
