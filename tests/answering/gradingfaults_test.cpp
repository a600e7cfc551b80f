// SPDX-License-Identifier: GPL-3.0-or-later
// Fault sweep of the writes to a bank's answer database (grading with its statistics, favourites, a restore,
// clearing the answer sheet): the databases' file operations fail at the Nth call, for every N until a run
// completes untouched. After every failed run both databases open, pass their integrity check and hold all
// of the operation or none of it.
#include "answering/answerclock.h"
#include "answering/answerfile.h"
#include "answering/favourites.h"
#include "answering/grading.h"
#include "answeringfakes.h"
#include "faultvfs.h"
#include "recordingprompter.h"
#include "store/answerdbs.h"
#include "store/datamodule.h"
#include "store/secrets.h"
#include "store/sqlengine.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>
#include <string>

using namespace sj;
namespace faults = sjtest::faults;

namespace {

const char* kBank = R"(
bank:
  id: FAULT01
tree:
  - text: 第一章
    key: c1
remarks:
  - {below: 60, text: 还需努力}
)";

PaperQuestion row(const QString& id, const QString& kind, const QString& answer, double fz, int danum = 4) {
    PaperQuestion q;
    q.id = id;
    q.glid = "0";
    q.txmark = kind;
    q.answerText = answer;
    q.fz = fz;
    q.danum = danum;
    q.xtnum = 1;
    return q;
}

// Every row of every table, sorted: equal fingerprints mean equal contents.
QString fingerprint(const QString& path, const QString& password) {
    Database db;
    if (!db.open(path, password)) return QStringLiteral("cannot open: ") + db.lastError();
    const ResultSet check = db.query("PRAGMA integrity_check");
    if (check.valueAt(0, 0).toString() != QLatin1String("ok"))
        return QStringLiteral("integrity: ") + check.valueAt(0, 0).toString();
    QStringList out;
    const ResultSet tables = db.query("select name from sqlite_master where type='table' order by name");
    for (int t = 0; t < tables.rowCount(); ++t) {
        const QString table = tables.valueAt(t, 0).toString();
        const ResultSet rows = db.query("select * from \"" + table + "\"");
        QStringList lines;
        for (int r = 0; r < rows.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < rows.columnCount(); ++c)
                cells << rows.valueAt(r, c).toString();
            lines << cells.join(u'|');
        }
        lines.sort();
        out << table + u':' + lines.join(u';');
    }
    return out.join(u'\n');
}

void copyOver(const QString& from, const QString& to) {
    QFile::remove(to);
    QFile::remove(to + "-journal");
    ASSERT_TRUE(QFile::copy(from, to)) << to.toStdString();
}

// The cipher's iteration count for keys of new connections, a setting of the whole process: changed for the
// life of the object, then put back, so that no later test meets it.
class CipherIterations {
public:
    explicit CipherIterations(int iterations) : before_(pragma("PRAGMA cipher_default_kdf_iter")) {
        pragma("PRAGMA cipher_default_kdf_iter = " + std::to_string(iterations));
    }
    ~CipherIterations() {
        if (before_ > 0) pragma("PRAGMA cipher_default_kdf_iter = " + std::to_string(before_));
    }
    CipherIterations(const CipherIterations&) = delete;
    CipherIterations& operator=(const CipherIterations&) = delete;
    static int current() { return pragma("PRAGMA cipher_default_kdf_iter"); }

private:
    static int pragma(const std::string& sql) {
        sqlite3* mem = nullptr;
        sqlite3_stmt* st = nullptr;
        int value = 0;
        if (sqlite3_open(":memory:", &mem) == SQLITE_OK &&
            sqlite3_prepare_v2(mem, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            value = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(mem);
        return value;
    }
    int before_;
};

// A keyed database is keyed by the cipher alone, with the cipher's setting of the moment: after the setting
// changed in the process, a database made then is never taken for damaged when a file operation of its open
// fails once (the open's second try must not meet another key).
TEST(KeyedDatabase, OpensAtAFaultAfterTheCiphersSettingChanged) {
    QTemporaryDir tmp;
    faults::install();
    {
        // Whatever a first keyed open of the process sets up happens before the change.
        Database first;
        OpenOptions create;
        create.create = true;
        ASSERT_TRUE(first.open(tmp.filePath("first.db"), "pw", create));
        first.exec("CREATE TABLE t(x)");
    }
    const int before = CipherIterations::current();
    {
        const CipherIterations changed(before == 3000 ? 4000 : 3000);
        const QString file = tmp.filePath("after.db");
        {
            Database db;
            OpenOptions create;
            create.create = true;
            ASSERT_TRUE(db.open(file, "pw", create));
            db.exec("CREATE TABLE t(x)");
            db.exec("INSERT INTO t VALUES(42)");
        }
        // Every fault point of the open: it opens, or fails without calling the sound file no database (a
        // file taken for damaged is set aside); the next open reads it.
        for (long failAt = 1;; ++failAt) {
            SCOPED_TRACE(failAt);
            faults::arm(QDir(tmp.path()).absolutePath() + u'/', failAt, faults::Mode::Transient);
            Database db;
            const bool opened = db.open(file, "pw");
            faults::disarm();
            EXPECT_TRUE(opened || !db.lastOpenFoundNoDatabase()) << db.lastError().toStdString();
            if (!opened) ASSERT_TRUE(db.open(file, "pw")) << db.lastError().toStdString();
            EXPECT_EQ(db.query("SELECT x FROM t").value(0).toInt(), 42);
            if (!faults::injected()) break;
            ASSERT_LT(failAt, 100) << "the sweep does not end";
        }
    }
    EXPECT_EQ(CipherIterations::current(), before);
}

class GradingFaults : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        faults::install();

        bankPath = sjtest::buildFixtureBank(kBank, tmp.filePath("bank"));
        ASSERT_FALSE(bankPath.isEmpty());
        QDir().mkpath(userdb::answerFolder(tmp.path()));
        answerPath = userdb::answerPath(tmp.path(), "FAULT01");
        statsPath = userdb::statsPath(tmp.path(), "FAULT01");
        answerPassword = Secrets::get().answers;
        statsPassword = Secrets::get().statsPassword("FAULT01");

        // The state a paper build leaves: both databases made, one sheet row per question.
        Tdm1 dm;
        dm.setWorkFolder(tmp.filePath("work/"));
        ASSERT_TRUE(createansit(dm, answerPath, answerPassword));
        ASSERT_TRUE(createtjdata(dm, statsPath, statsPassword));
        for (const PaperQuestion& q : paper())
            dm.exeSql2("Insert Into sjda(tmid,tmid1,treeid,ttbz,userans1) Values(?,0,'c1','1','A')",
                       {q.id.toLongLong()});
        // A statistics row that grading updates rather than inserts.
        dm.exeSql3("Insert Into tjsj(tmid,tmid1,tm,dtnum,ddnum,dcnum) Values(1,0,'x',3,2,1)");
        dm.closeConnection2();
        dm.closeConnection3();
        {
            Database db;
            ASSERT_TRUE(db.open(answerPath, answerPassword));
            ASSERT_EQ(Favourites(db).add(favourite(2, "旧分类")), QString());
        }
        // The answer file a restore puts back: the same database with one more favourite.
        ASSERT_TRUE(QFile::copy(answerPath, tmp.filePath("other.db")));
        {
            Database db;
            ASSERT_TRUE(db.open(tmp.filePath("other.db"), answerPassword));
            ASSERT_EQ(Favourites(db).add(favourite(5, "备份")), QString());
        }
        AnswerFileHeader header;
        header.bankId = "FAULT01";
        backupFile = tmp.filePath("answers.bak");
        ASSERT_TRUE(writeAnswerFile(backupFile, tmp.filePath("other.db"), answerPassword, header,
                                    tmp.filePath("scratch"))
                        .ok);
        ASSERT_TRUE(QFile::copy(answerPath, tmp.filePath("answer.pristine")));
        ASSERT_TRUE(QFile::copy(statsPath, tmp.filePath("stats.pristine")));
        before = state();
    }

    static PaperQuestions paper() {
        return {row("1", "单选", "A", 2), row("2", "多选", "BD", 2), row("3", "判断", "错", 1, 2),
                row("4", "填空", "北京", 1, 0), row("5", "简答", "好", 1, 0)};
    }

    static NewFavourite favourite(qlonglong id, const QString& category) {
        NewFavourite f;
        f.questionId = id;
        f.nodeKey = "c1";
        f.summary = "第" + QString::number(id) + "题";
        f.txmark = "单选";
        f.category = category;
        return f;
    }

    QString state() {
        return fingerprint(answerPath, answerPassword) + "\n--\n" + fingerprint(statsPath, statsPassword);
    }

    // An operation arms the shim (arm()) right before its writes and reports whether it succeeded.
    using Operation = std::function<bool()>;

    void arm() { faults::arm(QDir(tmp.path()).absolutePath() + u'/', failAt_, mode_); }

    // One run from the pristine databases with the shim set to fail at failAt (0: no fault).
    bool runOnce(const Operation& operation, long failAt, faults::Mode mode) {
        copyOver(tmp.filePath("answer.pristine"), answerPath);
        copyOver(tmp.filePath("stats.pristine"), statsPath);
        failAt_ = failAt;
        mode_ = mode;
        bool ok = false;
        try {
            ok = operation();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the operation threw at fault " << failAt << ": " << e.what();
        }
        faults::disarm();
        return ok;
    }

    // Every fault point of the operation, transient and persistent; returns how many were tried.
    int sweep(const char* name, const Operation& operation) {
        const bool clean = runOnce(operation, 0, faults::Mode::Transient);
        EXPECT_TRUE(clean) << name << " fails without a fault";
        const long operations = faults::operations();
        const QString after = state();
        EXPECT_NE(after, before) << name << " changes nothing";
        int points = 0;
        for (faults::Mode mode : {faults::Mode::Transient, faults::Mode::Persistent}) {
            for (long n = 1;; ++n) {
                const bool ok = runOnce(operation, n, mode);
                const bool hit = faults::injected();
                const QString now = state();
                SCOPED_TRACE(std::string(name) + ": fault at operation " + std::to_string(n) +
                             (mode == faults::Mode::Persistent ? " (persistent)" : " (transient)"));
                EXPECT_TRUE(now == before || now == after) << now.left(400).toStdString();
                // Success reported is success kept.
                if (ok) {
                    EXPECT_EQ(now, after);
                }
                if (!hit) break; // the run completed before the Nth operation: every point was tried
                ++points;
                if (n >= 20 * std::max(operations, 10L)) {
                    ADD_FAILURE() << "the sweep does not end";
                    break;
                }
            }
        }
        std::printf("%s fault sweep: %d fault points (%ld file operations in a clean run)\n", name, points,
                    operations);
        return points;
    }

    bool grade() {
        Tdm1 dm;
        dm.setWorkFolder(tmp.filePath("work/"));
        dm.bankPath = bankPath;
        EXPECT_EQ(dm.openBank(1), 1);
        sjtest::FakeView view;
        sjtest::RecordingPrompter prompter(true); // statistics are written
        sjtest::FakeClock clock;
        AnswerClock ac{clock};
        PaperQuestions questions = paper();
        PaperGrading g{dm, view, prompter, questions, clock};
        g.answerDbPath = answerPath;
        g.answerDbPassword = answerPassword;
        g.statsDbPath = statsPath;
        g.statsDbPassword = statsPassword;
        g.paperTitle = "测验";
        g.answerClock = &ac;
        ac.startAttempt();
        view.check("1_A");
        view.check("2_B");
        view.check("3_B");
        view.type("4_text", "北京");
        view.type("5_text", "好");
        arm();
        const GradingResult r = g.BitBtn1Click();
        faults::disarm();
        dm.closeConnection2();
        dm.closeConnection3();
        // A score shown is a grading kept.
        return r.graded && !r.failed;
    }

    // Runs a favourites change on an answer database opened before the fault is armed.
    bool onFavourites(const std::function<bool(Favourites&)>& change) {
        Database db;
        if (!db.open(answerPath, answerPassword)) return false;
        Favourites favourites(db);
        arm();
        try {
            return change(favourites);
        } catch (const SqlError&) {
            return false;
        }
    }

    // Key derivation made cheap for this program: the sweep opens the keyed databases hundreds of times.
    const CipherIterations cheapKeys_{2000};
    QTemporaryDir tmp;
    QString bankPath, answerPath, statsPath, answerPassword, statsPassword;
    QString before;
    QString backupFile;
    long failAt_ = 0;
    faults::Mode mode_ = faults::Mode::Transient;
};

TEST_F(GradingFaults, GradingKeepsAllOrNothing) {
    const int points = sweep("grading", [this] { return grade(); });
    EXPECT_GT(points, 10);
    RecordProperty("fault_points", points);
}

TEST_F(GradingFaults, FavouritesKeepAllOrNothing) {
    // A favourite added again replaces the earlier one: a delete and an insert.
    EXPECT_GT(sweep("favourite",
                    [this] {
                        return onFavourites(
                            [](Favourites& f) { return f.add(favourite(2, "新分类")).isEmpty(); });
                    }),
              0);
    EXPECT_GT(sweep("remove all favourites",
                    [this] {
                        return onFavourites([](Favourites& f) {
                            f.removeAll();
                            return true;
                        });
                    }),
              0);
}

TEST_F(GradingFaults, RestoreAndClearingKeepAllOrNothing) {
    EXPECT_GT(sweep("restore",
                    [this] {
                        arm();
                        return restoreAnswerFile(backupFile, "FAULT01", answerPath, answerPassword, {}).ok;
                    }),
              0);
    EXPECT_GT(sweep("clear answer sheet",
                    [this] {
                        arm();
                        return clearAnswerSheet(answerPath, answerPassword);
                    }),
              0);
}

} // namespace
