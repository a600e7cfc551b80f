// SPDX-License-Identifier: GPL-3.0-or-later
// Bank file form: our header in front of the database, kept through writes, reopen and VACUUM.
#include "dbfixture.h"
#include "store/bankvfs.h"
#include "testsupport.h"

#include <QFile>
#include <QtEndian>

using namespace sj;

namespace {

constexpr qint64 kStampPos = 165;

OpenOptions bankOptions(bool create = false) {
    OpenOptions o;
    o.bankFile = true;
    o.create = create;
    return o;
}

void writeStamp(const QString& file, const QByteArray& stamp) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(kStampPos));
    ASSERT_EQ(f.write(stamp), stamp.size());
}

class BankVfs : public ::testing::Test {
protected:
    void SetUp() override {
        file = tmp.filePath("kydata.gdb");
        sjtest::makeBank(file, "bankpw", [](Database& db) {
            Transaction tr(db);
            for (int i = 0; i < 300; ++i)
                db.exec("INSERT INTO tk(glid, fsdi, gjz, tm) VALUES(0, '', ?, ?)",
                        {QString("题目%1").arg(i), QByteArray(2000, char('a' + i % 26))});
            tr.commit();
        });
    }
    QByteArray header() const { return sjtest::readFile(file).left(kBankHeaderSize); }
    QTemporaryDir tmp;
    QString file;
};

TEST_F(BankVfs, NewFileStartsWithOurHeaderAndReopens) {
    EXPECT_TRUE(isBankFile(file));
    const QByteArray h = header();
    EXPECT_EQ(h.left(kBankSignatureSize), QByteArray(kBankSignature, kBankSignatureSize));
    EXPECT_EQ(qFromLittleEndian<qint32>(h.constData() + kBankVersionOffset), kBankFormatVersion);
    EXPECT_EQ(h.mid(kStampPos, 4), QByteArray(4, '\0'));
    EXPECT_EQ(h, bankHeader());
    // The database after the header is a whole number of (1024-byte) pages.
    EXPECT_EQ((QFileInfo(file).size() - kBankHeaderSize) % 1024, 0);

    Database db;
    ASSERT_TRUE(db.open(file, "bankpw", bankOptions())) << db.lastError().toStdString();
    EXPECT_EQ(db.query("SELECT * FROM tk").rowCount(), 300);
    EXPECT_EQ(db.query("SELECT gjz FROM tk WHERE id=7").asString("gjz"), "题目6");
}

TEST_F(BankVfs, WrongFormOrPasswordFailsCleanly) {
    Database db;
    EXPECT_FALSE(db.open(file, "bankpw"));               // not a plain database
    EXPECT_FALSE(db.open(file, "wrong", bankOptions())); // wrong password

    const QString plain = tmp.filePath("plain.db");
    sjtest::makePlainDb(plain, "bankpw", {"CREATE TABLE t(x)"});
    EXPECT_FALSE(isBankFile(plain));
    EXPECT_FALSE(db.open(plain, "bankpw", bankOptions())); // no header

    const QString empty = tmp.filePath("empty.gdb");
    sjtest::writeFile(empty, {});
    OpenOptions ro = bankOptions();
    ro.readOnly = true;
    EXPECT_FALSE(db.open(empty, "bankpw", ro)); // read-only: no header can be written
    EXPECT_EQ(QFileInfo(empty).size(), 0);
}

TEST_F(BankVfs, StampSurvivesWritesRollbackAndVacuum) {
    const QByteArray stamp("\x12\x34\x56\x78", 4);
    writeStamp(file, stamp);
    const qint64 before = QFileInfo(file).size();
    {
        Database db;
        ASSERT_TRUE(db.open(file, "bankpw", bankOptions()));
        {
            Transaction tr(db); // a rolled-back change goes through the journal
            db.exec("DELETE FROM tk");
        }
        EXPECT_EQ(db.query("SELECT * FROM tk").rowCount(), 300);
        db.exec("DELETE FROM tk WHERE id > 10");
        db.exec("VACUUM");
        EXPECT_EQ(db.query("SELECT * FROM tk").rowCount(), 10);
    }
    EXPECT_LT(QFileInfo(file).size(), before / 4);
    const QByteArray h = header();
    EXPECT_EQ(h.mid(kStampPos, 4), stamp);
    EXPECT_EQ(h.left(kBankSignatureSize), QByteArray(kBankSignature, kBankSignatureSize));

    Database db;
    ASSERT_TRUE(db.open(file, "bankpw", bankOptions()));
    ResultSet rs = db.query("SELECT tm FROM tk WHERE id = 3");
    EXPECT_EQ(rs.asBytes("tm"), QByteArray(2000, 'c'));
}

// Reads of a scan are served from a block read ahead: a change made by another connection between two
// reads must still be seen, and so must the reader's own writes and rollbacks. The bank is smaller than
// one block, so that a stale block would serve the whole scan.
TEST_F(BankVfs, ScansSeeEveryChangeToTheFile) {
    const QString small = tmp.filePath("small.gdb");
    sjtest::makeBank(small, "bankpw", [](Database& db) {
        Transaction tr(db);
        for (int i = 0; i < 20; ++i)
            db.exec("INSERT INTO tk(glid, fsdi, tm) VALUES(0, '', ?)", {QByteArray(900, 'a')});
        tr.commit();
    });
    ASSERT_LT(QFileInfo(small).size(), kBankHeaderSize + 48 * 1024);
    const auto contents = [](Database& db) {
        QList<QByteArray> out;
        ResultSet rs = db.query("SELECT tm FROM tk ORDER BY id");
        for (rs.first(); !rs.eof(); rs.next())
            out << rs.asBytes("tm");
        return out;
    };
    const auto filled = [](int rows, char c) { return QList<QByteArray>(rows, QByteArray(900, c)); };
    Database reader, writer;
    ASSERT_TRUE(reader.open(small, "bankpw", bankOptions()));
    ASSERT_TRUE(writer.open(small, "bankpw", bankOptions()));
    EXPECT_EQ(contents(reader), filled(20, 'a'));

    writer.exec("UPDATE tk SET tm=?", {QByteArray(900, 'x')});
    EXPECT_EQ(contents(reader), filled(20, 'x'));
    {
        Transaction tr(reader);
        reader.exec("UPDATE tk SET tm=?", {QByteArray(900, 'y')});
        EXPECT_EQ(contents(reader), filled(20, 'y'));
    } // rolled back
    EXPECT_EQ(contents(reader), filled(20, 'x'));
    writer.exec("DELETE FROM tk WHERE id > 10");
    EXPECT_EQ(contents(reader), filled(10, 'x'));
}

} // namespace
