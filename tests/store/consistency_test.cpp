// SPDX-License-Identifier: GPL-3.0-or-later
// Consistency record: stored highest ids against the bank's, within one of each other.
#include "dbfixture.h"
#include "store/consistency.h"

using namespace sj;

namespace {

class Consistency : public sjtest::StoreFixture {
protected:
    // The bank gets five tk rows and two nldata rows, so the bank's highest ids are 5 and 2, which
    // every test here compares against; openBank(0) must return 1 (connected) before any test
    // runs.
    void SetUp() override {
        StoreFixture::SetUp();
        sjtest::makeBank(dm.bankPath, secrets().bank, [](Database& db) {
            for (int i = 0; i < 5; ++i)
                db.exec("INSERT INTO tk(glid, fsdi) VALUES(0, '')");
            for (int i = 0; i < 2; ++i)
                db.exec("INSERT INTO nldata(jdid) VALUES('n')");
        });
        ASSERT_EQ(dm.openBank(0), 1);
    }
};

TEST_F(Consistency, RecordWrittenByTheAuthoringSidePasses) {
    ConsistencyRecord rec;
    QByteArray custom = rec.bytes();
    // The record starts as 196 bytes of one repeated value; the two setters then record the bank's
    // highest ids, and the read-back below shows that every other byte survives storing.
    rec = ConsistencyRecord(QByteArray(196, '\x5A'));
    ASSERT_TRUE(setfiletojy(dm, rec));
    ASSERT_TRUE(setfiletojynd(dm, rec));
    // After both setters the record carries the bank's values, 5 tk and 2 nldata.
    EXPECT_EQ(rec.maxTkId(), 5);
    EXPECT_EQ(rec.maxNlId(), 2);

    ConsistencyRecord read;
    EXPECT_TRUE(filetojy(dm, &read));
    EXPECT_EQ(read.bytes(), rec.bytes()); // uninterpreted bytes kept
    EXPECT_EQ(read.bytes().at(0), '\x5A');
    // Nothing may be left in the work folder once the record has been stored and read.
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(',').toStdString();
}

struct StepCase {
    qint32 storedTk, storedNl;
    bool ok;
};

TEST_F(Consistency, OutOfStepByMoreThanOneFails) {
    // Against a bank of 5/2, each stored id may differ by at most one: 4/3 and 6/1 pass, while 3
    // (two below 5), 4 (two above 2) and 7 (two above 5) fail, and so does an all-zero record.
    const StepCase cases[] = {{5, 2, true},  {4, 3, true},  {6, 1, true}, {3, 2, false},
                              {5, 4, false}, {7, 2, false}, {0, 0, false}};
    for (const StepCase& c : cases) {
        ConsistencyRecord rec;
        rec.setMaxTkId(c.storedTk);
        rec.setMaxNlId(c.storedNl);
        const QString file = work + "filetmp";
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(rec.bytes());
        }
        // Writes the record file into the nl blob of the init row whose mark is 'fien', which is
        // the row filetojy reads.
        ASSERT_TRUE(dm.DiskToDB1("'", "init", file, "nl", "fien", "mark"));
        QFile::remove(file);
        EXPECT_EQ(filetojy(dm), c.ok) << c.storedTk << "/" << c.storedNl;
    }
}

TEST_F(Consistency, MissingOrShortRecordFails) {
    EXPECT_FALSE(filetojy(dm));
    // A row that exists but holds only four zero bytes in nl still fails, just as a missing row
    // does.
    dm.exeSql("INSERT INTO init(mark, nl) VALUES('fien', X'00000000')"); // no packed page
    EXPECT_FALSE(filetojy(dm));
    EXPECT_TRUE(workFiles().isEmpty());
}

TEST_F(Consistency, EmptyBankPassesAnyRecord) {
    // With both tables empty, a stored tk id of 40 is far from the bank's but still passes.
    dm.exeSql("DELETE FROM tk");
    dm.exeSql("DELETE FROM nldata");
    ConsistencyRecord rec;
    rec.setMaxTkId(40);
    ASSERT_TRUE(setfiletojynd(dm, rec));
    EXPECT_TRUE(filetojy(dm));
}

} // namespace
