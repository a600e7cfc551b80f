// SPDX-License-Identifier: GPL-3.0-or-later
// Answer files: the header bytes, backup and restore of the answer database, every refused restore leaving
// the live file as it was, the answer sheet cleared on close, and the daily automatic copies.
#include "answering/answerfile.h"
#include "store/packing.h"
#include "store/schema.h"
#include "store/sqlengine.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace sj;

namespace {

// Keys every answer database made here, so a restore opened with it can read them; other passwords
// make files a restore must refuse.
const QString kPassword = QStringLiteral("answer-test-password");
// The bank id written into header() and the one restoreAnswerFile expects; "another bank" uses
// BANK02 to be refused.
const QString kBank = QStringLiteral("BANK01");

// Gives empty bytes when the file cannot be opened, so comparing a missing file yields empty
// rather than failing.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT in a void helper only leaves the helper; the calling test goes on running.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Field order matches the slots checked in HeaderBytes: version, clock text, bank id, date, then
// the last slot "1.4".
AnswerFileHeader header(const QString& bank = kBank) {
    return AnswerFileHeader{QStringLiteral("4.7.1"), QStringLiteral("0:12:5"), bank,
                            QStringLiteral("2026-12-13"), QStringLiteral("1.4")};
}

// An answer database with every answer table and the sheet rows given as (tmid, anspg).
void makeAnswerDb(const QString& path, const QList<QPair<int, QString>>& rows,
                  const QString& password = kPassword) {
    // Folder::live sits under app/kysoftdb, which the temporary folder does not yet have.
    QDir().mkpath(QFileInfo(path).absolutePath());
    Database db;
    ASSERT_TRUE(db.open(path, password, {.create = true}));
    for (const QString& ddl : schema::ddlOf(schema::answerTables()))
        db.exec(ddl);
    // Every row gets userans1 'A' and ttbz '3', so ClearingTheSheet can tell a cleared row by its
    // changed values.
    for (const auto& [tmid, outcome] : rows)
        db.exec(QStringLiteral("insert into sjda(tmid,userans1,anspg,ttbz) values(?,?,?,'3')"),
                {tmid, QStringLiteral("A"), outcome});
}

// The tmids marked '错', sorted, as text: which sheet is live after a backup or restore can be read
// from this list.
QStringList wrongIds(const QString& path) {
    Database db;
    EXPECT_TRUE(db.open(path, kPassword));
    ResultSet r = db.query(QStringLiteral("select tmid from sjda where anspg='错' order by tmid"));
    QStringList ids;
    for (r.first(); !r.eof(); r.next())
        ids << r.value(0).toString();
    return ids;
}

// All paths live in one temporary folder removed with the Folder. live is the answer database,
// scratch the folder writeAnswerFile may use for its snapshot; both initialisers use dir, declared
// first.
struct Folder {
    QTemporaryDir dir;
    QString live = dir.filePath(QStringLiteral("app/kysoftdb/BANK01.db1"));
    QString scratch = dir.filePath(QStringLiteral("work"));
    QString file(const QString& name) const { return dir.filePath(name); }
};

} // namespace

// The header is 140 bytes: a 4-byte little-endian length of 136 (140 minus those 4), then slots,
// each a length byte followed by that many text bytes. slot(at) reads the byte at `at` as a count,
// e.g. slot(15) reads 6 and returns "0:12:5".
TEST(AnswerFile, HeaderBytes) {
    const QByteArray h = header().encode();
    ASSERT_EQ(h.size(), 140);
    EXPECT_EQ(h.left(4), QByteArray("\x88\x00\x00\x00", 4)); // 136, little-endian
    const auto slot = [&](int at) { return h.mid(at + 1, static_cast<unsigned char>(h[at])); };
    EXPECT_EQ(slot(4), QByteArray("4.7.1"));
    EXPECT_EQ(slot(15), QByteArray("0:12:5"));
    EXPECT_EQ(slot(36), QByteArray("BANK01"));
    EXPECT_EQ(slot(57), QByteArray("2026-12-13"));
    EXPECT_EQ(h[78], '\0'); // the unused slot is written empty
    EXPECT_EQ(slot(129), QByteArray("1.4"));

    qint32 length = 0;
    // decode hands back the length read from the prefix as well as the fields.
    const auto back = AnswerFileHeader::decode(h, &length);
    ASSERT_TRUE(back);
    EXPECT_EQ(length, 136);
    EXPECT_EQ(back->bankId, kBank);
    EXPECT_EQ(back->clockText, QStringLiteral("0:12:5"));
}

TEST(AnswerFile, BackupThenRestoreBringsBackTheEarlierSheet) {
    Folder f;
    makeAnswerDb(f.live, {{1, QStringLiteral("错")}, {2, QStringLiteral("对")}});
    {
        Database db;
        ASSERT_TRUE(db.open(f.live, kPassword));
        for (const char* paper : {"第一章", "模拟考试"})
            db.exec(QStringLiteral("insert into stucj(sjname,stucj) values(?,80)"),
                    {QString::fromUtf8(paper)});
    }
    const QString backup = f.file(QStringLiteral("mine.db"));
    // The backup is the encoded header followed by the compressed database: inflating everything
    // after byte 140 gives exactly as many bytes as the live file.
    ASSERT_TRUE(writeAnswerFile(backup, f.live, kPassword, header(), f.scratch).ok);

    const QByteArray file = readAll(backup);
    EXPECT_EQ(file.left(140), header().encode());
    EXPECT_EQ(pack::inflateSource(file.mid(140)).size(), QFileInfo(f.live).size());
    EXPECT_TRUE(QDir(f.scratch).isEmpty()); // the snapshot does not stay behind

    // Answer more: question 1 now right, question 3 wrong.
    {
        Database db;
        ASSERT_TRUE(db.open(f.live, kPassword));
        db.exec(QStringLiteral("update sjda set anspg='对' where tmid=1"));
        db.exec(QStringLiteral("insert into sjda(tmid,anspg) values(3,'错')"));
    }
    ASSERT_EQ(wrongIds(f.live), QStringList{QStringLiteral("3")});

    // The student is asked with what the file holds; "no" leaves everything as it was.
    int released = 0;
    QList<AnswerFileContents> asked;
    // answer(yes) builds the confirmation callback: it records the contents shown and returns yes;
    // it captures asked by reference, which outlives every call.
    const auto answer = [&](bool yes) {
        return [&asked, yes](const AnswerFileContents& c) {
            asked << c;
            return yes;
        };
    };
    const QByteArray before = readAll(f.live);
    // Declining gives a failure with an empty message, never calls the release callback, leaves
    // the live bytes as they were and no extra file beside the live one.
    AnswerFileResult r = restoreAnswerFile(
        backup, kBank, f.live, kPassword, [&] { ++released; }, answer(false));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.isEmpty());
    EXPECT_EQ(released, 0);
    EXPECT_EQ(readAll(f.live), before);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].date, QStringLiteral("2026-12-13"));
    EXPECT_EQ(asked[0].gradedPapers, 2);
    EXPECT_EQ(QDir(QFileInfo(f.live).absolutePath()).entryList(QDir::Files),
              QStringList{QStringLiteral("BANK01.db1")});

    AnswerFileContents contents;
    // Accepting calls release exactly once and brings back the backed-up sheet, where question 1
    // is wrong and question 3 is absent.
    r = restoreAnswerFile(
        backup, kBank, f.live, kPassword, [&] { ++released; }, answer(true), &contents);
    ASSERT_TRUE(r.ok) << r.cause.toStdString();
    EXPECT_EQ(released, 1);
    EXPECT_EQ(contents.gradedPapers, 2);
    EXPECT_EQ(wrongIds(f.live), QStringList{QStringLiteral("1")});
}

TEST(AnswerFile, BackupNameIsTheBankTitleAndTheDay) {
    const QDate day(2026, 12, 14);
    const struct {
        const char* title;
        const char* name;
    } cases[] = {
        {"高等数学", "高等数学-2026-12-14.db"},
        {" a/b\\c:d*e?f\"g<h>i|j ", "a_b_c_d_e_f_g_h_i_j-2026-12-14.db"},
        {"..隐藏", "隐藏-2026-12-14.db"},
        {"", "答案-2026-12-14.db"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(backupFileName(QString::fromUtf8(c.title), day), QString::fromUtf8(c.name)) << c.title;
}

// A second connection holds an uncommitted change while the backup runs; the file must hold the
// committed state, so after restore question 1 is wrong again even though the writer later
// committed it right.
TEST(AnswerFile, BackupTakesOnlyCommittedAnswers) {
    Folder f;
    makeAnswerDb(f.live, {{1, QStringLiteral("错")}});
    Database writer;
    ASSERT_TRUE(writer.open(f.live, kPassword));
    Transaction t(writer);
    writer.exec(QStringLiteral("update sjda set anspg='对' where tmid=1"));
    // The transaction is still open while the backup runs.
    const QString backup = f.file(QStringLiteral("mid.db"));
    ASSERT_TRUE(writeAnswerFile(backup, f.live, kPassword, header(), f.scratch).ok);
    t.rollback();
    writer.exec(QStringLiteral("update sjda set anspg='对' where tmid=1"));

    // The release callback closes the writer so the restore can replace the file it has open.
    ASSERT_TRUE(restoreAnswerFile(backup, kBank, f.live, kPassword, [&] { writer.close(); }).ok);
    EXPECT_EQ(wrongIds(f.live), QStringList{QStringLiteral("1")});
}

TEST(AnswerFile, RefusedRestoresLeaveTheLiveAnswers) {
    Folder f;
    makeAnswerDb(f.live, {{7, QStringLiteral("错")}});
    // Kept to prove that each refused case leaves the live file byte for byte as it was.
    const QByteArray live = readAll(f.live);

    const QString good = f.file(QStringLiteral("good.db"));
    ASSERT_TRUE(writeAnswerFile(good, f.live, kPassword, header(), f.scratch).ok);
    const QByteArray goodBytes = readAll(good);

    // Payloads that inflate but are no sound answer database.
    const auto withPayload = [&](const QByteArray& db) {
        return header().encode() + pack::compressSource(db);
    };
    const QString other = f.file(QStringLiteral("other.db1"));
    makeAnswerDb(other, {{1, QStringLiteral("对")}}, QStringLiteral("another password"));
    const QString bare = f.file(QStringLiteral("bare.db1"));
    {
        Database db;
        ASSERT_TRUE(db.open(bare, kPassword, {.create = true}));
        db.exec(QStringLiteral("create table sjda(id integer)"));
    }
    // XOR every 37th byte from offset 200, past the 140-byte header, sparing the last 20 bytes:
    // the header stays intact while the payload is damaged.
    QByteArray flipped = goodBytes;
    for (qsizetype i = 200; i < flipped.size() - 20; i += 37)
        flipped[i] = char(flipped[i] ^ 0x5A);

    struct Case {
        const char* name;
        QByteArray bytes;
        QString message;
    };
    QByteArray longerHeader = goodBytes;
    // A first byte of 200 changes the prefix length from 136 to 200.
    longerHeader[0] = char(200);
    // Each case pairs bytes with the expected message: too short or cut header -> version message,
    // other header length or bank -> not this paper, any payload fault -> damaged.
    const QList<Case> cases = {
        {"shorter than 4 bytes", QByteArray("\x88\x00\x00", 3), kMsgAnswerFileVersion},
        {"header cut short", goodBytes.left(100), kMsgAnswerFileVersion},
        {"another header length", longerHeader, kMsgNotThisPaper},
        {"another bank", header(QStringLiteral("BANK02")).encode() + goodBytes.mid(140), kMsgNotThisPaper},
        {"damaged payload", flipped, kMsgAnswerFileDamaged},
        {"truncated payload", goodBytes.left(goodBytes.size() - 50), kMsgAnswerFileDamaged},
        {"no payload", goodBytes.left(140), kMsgAnswerFileDamaged},
        {"not a database", withPayload(QByteArray(4096, 'x')), kMsgAnswerFileDamaged},
        {"another password", withPayload(readAll(other)), kMsgAnswerFileDamaged},
        {"without the answer tables", withPayload(readAll(bare)), kMsgAnswerFileDamaged},
    };
    // For every case: no success, the expected message, release never called, live bytes unchanged
    // and no ".restoring" file left beside the live one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = f.file(QStringLiteral("case.db"));
        writeAll(path, c.bytes);
        bool released = false;
        const AnswerFileResult r =
            restoreAnswerFile(path, kBank, f.live, kPassword, [&] { released = true; });
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, c.message);
        EXPECT_FALSE(released);
        EXPECT_EQ(readAll(f.live), live);
        EXPECT_FALSE(QFile::exists(f.live + QStringLiteral(".restoring")));
    }
}

// A restore keeps only data: an answer file whose database holds an object that runs statements, however
// disguised, restores its rows into a database of this program's own schema, and the object is gone.
class RestoreOfADisguisedObject : public ::testing::TestWithParam<sjtest::Disguise> {};

// The crafted database holds rows in sjda, sjsc and stucj plus the planted object. After restore
// the wrong ids are the file's (1 and 4), scanSchema over the answer table names finds no problem,
// and sqlite_master has no entry named as the planted object.
TEST_P(RestoreOfADisguisedObject, KeepsTheRowsAndNothingThatRuns) {
    const sjtest::Disguise& d = GetParam();
    Folder f;
    makeAnswerDb(f.live, {{9, QStringLiteral("错")}});
    const QString crafted = f.file(QStringLiteral("crafted.db1"));
    makeAnswerDb(crafted, {{1, QStringLiteral("错")}, {2, QStringLiteral("对")}, {4, QStringLiteral("错")}});
    {
        Database db;
        ASSERT_TRUE(db.open(crafted, kPassword));
        db.exec(QStringLiteral("insert into sjsc(tmid,gjz) values(5,'收藏')"));
        db.exec(QStringLiteral("insert into stucj(sjname,stucj,savetime) values('卷一',66.5,'2026-01-02')"));
    }
    sjtest::plantDisguised(crafted, kPassword, false, d);
    const QString file = f.file(QStringLiteral("crafted.db"));
    // The answer file is built by hand (header plus compressed database), so the planted object is
    // not touched by writeAnswerFile.
    writeAll(file, header().encode() + pack::compressSource(readAll(crafted)));

    // An empty release callback is accepted.
    const AnswerFileResult r = restoreAnswerFile(file, kBank, f.live, kPassword, {});
    ASSERT_TRUE(r.ok) << r.cause.toStdString();
    EXPECT_EQ(wrongIds(f.live), QStringList({QStringLiteral("1"), QStringLiteral("4")}));
    Database db;
    ASSERT_TRUE(db.open(f.live, kPassword));
    QSet<QString> names;
    for (const schema::TableDef& t : schema::answerTables())
        names << t.name;
    EXPECT_EQ(schema::scanSchema(db, names).problem, QString());
    EXPECT_TRUE(
        db.query(QStringLiteral("select 1 from sqlite_master where name=?"), {d.objectName}).isEmpty());
    // Values keep their types.
    ResultSet score = db.query(QStringLiteral("select typeof(stucj), stucj, sjname from stucj"));
    ASSERT_EQ(score.rowCount(), 1);
    EXPECT_EQ(score.valueAt(0, 0).toString(), QStringLiteral("real"));
    EXPECT_EQ(score.valueAt(0, 1).toDouble(), 66.5);
    EXPECT_EQ(score.valueAt(0, 2).toString(), QStringLiteral("卷一"));
    // A write that the planted trigger would answer by emptying the sheet keeps every row.
    db.exec(QStringLiteral("insert into sjda(tmid,anspg) values(8,'对')"));
    EXPECT_EQ(db.query(QStringLiteral("select count(*) from sjda")).valueAt(0, 0).toInt(), 4);
}

INSTANTIATE_TEST_SUITE_P(Disguises, RestoreOfADisguisedObject, ::testing::ValuesIn(sjtest::disguises("sjda")),
                         [](const auto& info) { return info.param.name; });

// The outbox of gradings not yet sent to a class belongs to the machine: a restore keeps the live rows,
// adds those the file brings (each id once) and refuses a file whose outbox is not the known table.
TEST(AnswerFile, RestoreKeepsTheRowsStillToBeSent) {
    // The outbox must be among the tables a restore keeps from the live file.
    const schema::TableDef& outbox = schema::classOutboxTable();
    ASSERT_TRUE(
        std::any_of(schema::keptAnswerTables().cbegin(), schema::keptAnswerTables().cend(),
                    [](const schema::TableDef& t) { return t.name == QLatin1String("classoutbox"); }));
    // Creates the outbox only when tableColumns finds no such table, then inserts each id with
    // fixed class code and payload.
    const auto addRows = [&](const QString& path, const QStringList& ids) {
        Database db;
        ASSERT_TRUE(db.open(path, kPassword));
        if (schema::tableColumns(db, outbox.name).isEmpty()) db.exec(outbox.ddl);
        for (const QString& id : ids)
            db.exec(QStringLiteral("insert into classoutbox(id,classcode,payload) values(?,'k1','{}')"),
                    {id});
    };
    // A missing outbox reads as an empty list; rows come back in seq order.
    const auto ids = [&](const QString& path) {
        Database db;
        EXPECT_TRUE(db.open(path, kPassword));
        QStringList out;
        if (schema::tableColumns(db, outbox.name).isEmpty()) return out;
        ResultSet r = db.query(QStringLiteral("select id from classoutbox order by seq"));
        for (r.first(); !r.eof(); r.next())
            out << r.value(0).toString();
        return out;
    };
    struct Case {
        const char* name;
        QStringList inFile, live, after;
    };
    // Expected result: the file's rows first, then each live row whose id the file did not already
    // bring.
    const QList<Case> cases = {
        {"a file from before class mode", {}, {"b", "c"}, {"b", "c"}},
        {"the file's own rows first, each id once", {"a", "b"}, {"b", "c"}, {"a", "b", "c"}},
        {"nothing live", {"a"}, {}, {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        makeAnswerDb(f.live, {{1, QStringLiteral("错")}});
        if (!c.inFile.isEmpty()) addRows(f.live, c.inFile);
        const QString backup = f.file(QStringLiteral("mine.db"));
        ASSERT_TRUE(writeAnswerFile(backup, f.live, kPassword, header(), f.scratch).ok);
        // The live file is swapped for a new database where only question 2 is wrong, built beside
        // it and renamed in, so the restored answers can be told from the live ones.
        makeAnswerDb(f.live + QStringLiteral(".new"), {{2, QStringLiteral("错")}});
        ASSERT_TRUE(QFile::remove(f.live));
        ASSERT_TRUE(QFile::rename(f.live + QStringLiteral(".new"), f.live));
        if (!c.live.isEmpty()) addRows(f.live, c.live);

        const AnswerFileResult r = restoreAnswerFile(backup, kBank, f.live, kPassword, {});
        ASSERT_TRUE(r.ok) << r.cause.toStdString();
        // Question 1 wrong means the sheet came from the file, while the outbox rows merged as the
        // case expects.
        EXPECT_EQ(wrongIds(f.live), QStringList{QStringLiteral("1")}); // the answers are the file's
        EXPECT_EQ(ids(f.live), c.after);
    }

    // A file whose outbox has other columns is refused, and the live rows stay.
    Folder f;
    makeAnswerDb(f.live, {});
    {
        Database db;
        ASSERT_TRUE(db.open(f.live, kPassword));
        // An outbox with columns seq and body, not the known table; the backup carries it and the
        // restore must refuse it with a message, keeping the live row x.
        db.exec(QStringLiteral("create table classoutbox(seq integer primary key, body text)"));
    }
    const QString odd = f.file(QStringLiteral("odd.db"));
    ASSERT_TRUE(writeAnswerFile(odd, f.live, kPassword, header(), f.scratch).ok);
    ASSERT_TRUE(QFile::remove(f.live));
    makeAnswerDb(f.live, {});
    addRows(f.live, {QStringLiteral("x")});
    const AnswerFileResult r = restoreAnswerFile(odd, kBank, f.live, kPassword, {});
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.message.isEmpty());
    EXPECT_EQ(ids(f.live), QStringList{QStringLiteral("x")});
}

// With no live database the backup fails without a message and creates no target file.
TEST(AnswerFile, NothingToBackUpWithoutAnAnswerDatabase) {
    Folder f;
    const QString target = f.file(QStringLiteral("none.db"));
    const AnswerFileResult r = writeAnswerFile(target, f.live, kPassword, header(), f.scratch);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.isEmpty());
    EXPECT_FALSE(QFile::exists(target));
}

TEST(AnswerFile, ClearingTheSheetEmptiesEveryRow) {
    Folder f;
    makeAnswerDb(f.live, {{1, QStringLiteral("错")}, {2, QStringLiteral("对")}});
    QString error;
    // Clearing keeps both rows but empties userans1 and anspg and sets ttbz from '3' to '1'.
    ASSERT_TRUE(clearAnswerSheet(f.live, kPassword, &error)) << error.toStdString();
    Database db;
    ASSERT_TRUE(db.open(f.live, kPassword));
    EXPECT_EQ(db.query(QStringLiteral("select * from sjda")).rowCount(), 2);
    EXPECT_EQ(
        db.query(QStringLiteral("select * from sjda where userans1='' and anspg='' and ttbz='1'")).rowCount(),
        2);
    // Without an answer database there is nothing to clear.
    EXPECT_TRUE(clearAnswerSheet(f.file(QStringLiteral("none.db1")), kPassword));
}

// Keep count 5 over seven days, each written twice: only the last five dates remain, the same-day
// rerun replaces its copy, and readme.txt, not a dated copy, stays.
TEST(AnswerFile, DailyCopiesKeepTheLastFiveDays) {
    Folder f;
    makeAnswerDb(f.live, {{1, QStringLiteral("错")}});
    const QString folder = f.file(QStringLiteral("backups/BANK01"));
    QDir().mkpath(folder);
    writeAll(folder + QStringLiteral("/readme.txt"), "not ours"); // other files stay
    const QDate first(2026, 12, 1);
    for (int day = 0; day < 7; ++day) {
        ASSERT_TRUE(
            keepDailyBackup(folder, first.addDays(day), 5, f.live, kPassword, header(), f.scratch).ok);
        // A second close on the same day replaces that day's copy.
        ASSERT_TRUE(
            keepDailyBackup(folder, first.addDays(day), 5, f.live, kPassword, header(), f.scratch).ok);
    }
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files, (QStringList{"2026-12-03.db", "2026-12-04.db", "2026-12-05.db", "2026-12-06.db",
                                  "2026-12-07.db", "readme.txt"}));
    // Each copy is an answer file of the bank that restores.
    ASSERT_TRUE(
        restoreAnswerFile(folder + QStringLiteral("/2026-12-07.db"), kBank, f.live, kPassword, {}).ok);
    qint32 length = 0;
    // Each copy carries its own day in the header date, not the "2026-12-13" of header().
    EXPECT_EQ(AnswerFileHeader::decode(readAll(folder + QStringLiteral("/2026-12-05.db")), &length)->date,
              QStringLiteral("2026-12-05"));
}

// The automatic copies never go through a link nor into a folder of another user: nothing is written or
// removed there, and the refusal comes with its message.
TEST(AnswerFile, DailyCopiesRefuseALinkedOrForeignFolder) {
    // Each case places the backup folder where a write would reach another folder, through a link
    // or into one another user owns.
    struct Case {
        const char* name;
        const char* linkAt; // a link at this folder (relative to the temporary folder) to the outside one
        bool foreign;       // the bank's folder belongs to another user
    };
    const Case cases[] = {
        {"backups folder is a link", "backups", false},
        {"bank's folder is a link", "backups/BANK01", false},
        {"bank's folder of another user", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        makeAnswerDb(f.live, {{1, QStringLiteral("错")}});
        const QString outside = f.file(QStringLiteral("outside"));
        QDir().mkpath(outside);
        QStringList old;
        // Seven dated files, more than the five kept, so any pruning through the link would show
        // as a missing or changed file.
        for (int day = 1; day <= 7; ++day) {
            old << QStringLiteral("2026-11-0%1.db").arg(day);
            writeAll(outside + u'/' + old.last(), "someone's file");
        }
        const QString folder = f.file(QStringLiteral("backups/BANK01"));
        if (c.linkAt) {
            QDir().mkpath(QFileInfo(f.file(QString::fromLatin1(c.linkAt))).absolutePath());
            ASSERT_TRUE(QFile::link(outside, f.file(QString::fromLatin1(c.linkAt))));
        } else {
            QDir().mkpath(folder);
            for (const QString& name : old)
                writeAll(folder + u'/' + name, "someone's file");
            // Handing the folder to another user needs root; when chown fails the case is skipped.
            if (::chown(QFile::encodeName(folder).constData(), 65534, 65534) != 0) {
                std::printf("skipped: needs root to hand a folder to another user\n");
                continue;
            }
        }
        const AnswerFileResult r =
            keepDailyBackup(folder, QDate(2026, 12, 13), 5, f.live, kPassword, header(), f.scratch);
        EXPECT_FALSE(r.ok);
        // The message names the folder cleaned and with native separators.
        EXPECT_EQ(r.message, msgBackupFolderRefused(QDir::toNativeSeparators(QDir::cleanPath(folder))));
        // With a link the files that could be reached sit in outside; otherwise in the bank's
        // folder itself.
        const QString looked = c.linkAt ? outside : folder;
        EXPECT_EQ(QDir(looked).entryList(QDir::Files, QDir::Name), old);
        for (const QString& name : old)
            EXPECT_EQ(readAll(looked + u'/' + name), QByteArray("someone's file"));
        // Its rights stay as they were (no narrowing through the link).
        EXPECT_TRUE(QFileInfo(outside).permissions() & QFileDevice::ExeOther);
    }
}
