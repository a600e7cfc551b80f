// SPDX-License-Identifier: GPL-3.0-or-later
// Content file names, GBK byte replacement, copying, and the bank checksum.
#include "base/gbk.h"
#include "store/packing.h"
#include "testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace sj::pack;
using sjtest::readFile;
using sjtest::writeFile;

TEST(ContentNames, CompanionFolderAndBareNames) {
    struct Case {
        const char* path;
        int kind;
        const char* expected;
    };
    // Kinds 0 and 1 keep the folder, and kinds 2 and 5 return the bare name. Kinds 1 and 2 add
    // .files after dropping _ltmpf, and a dot in a folder name such as a.b or w.d is never taken
    // for an extension.
    const Case cases[] = {
        {"/w/page.htm", 1, "/w/page.files"},
        {"/w/page_ltmpf.htm", 1, "/w/page.files"},
        {"C:\\w\\a.b\\page.htm", 1, "C:\\w\\a.b\\page.files"},
        {"/w/page_ltmpf.htm", 2, "page.files"},
        {"/w.d/page", 2, "page.files"},
        {"/w/page.tar.htm", 5, "page.tar"},
        {"/w.d/page", 5, "page"},
        {"/w/page.htm", 0, "/w/page"},
        {"/w.d/page", 3, "/w.d/page"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getnoextfile(QString::fromUtf8(c.path), c.kind), QString::fromUtf8(c.expected))
            << c.path << " kind " << c.kind;
}

TEST(ReplSubstr, CaseInsensitiveGbkAwareAndAtMostFivePasses) {
    const QByteArray zhong = sj::gbk::encode(QStringLiteral("中")); // D6 D0
    const QByteArray wen = sj::gbk::encode(QStringLiteral("文"));   // CE C4
    const QByteArray lead("\xB0", 1);
    struct Case {
        QByteArray pattern, replacement, text, expected;
    };
    // Each pass removes the one ab joined by the previous removal. Six of each letter leave one
    // pair after five passes, and five of each leave nothing.
    const Case cases[] = {
        {"ab", "", "aaaaaabbbbbb", "ab"}, // one pair per pass, five passes
        {"ab", "", "aaaaabbbbb", ""},
        {"Font", "span", "<FONT>x</font>", "<span>x</span>"},
        {"x", "y", "abc", "abc"},
        {"", "y", "abc", "abc"},
        {"abc", "", "ab" + lead, "ab"}, // a trailing lead byte is dropped
        {"@", "", zhong + "@" + wen, zhong + wen},
        // "@" (0x40) is also a possible second byte of a double-byte character: not a match there.
        {"@", "-", QByteArray("\x81\x40@", 3), QByteArray("\x81\x40-", 3)},
        {"a", "b",
         QByteArray("\x81"
                    "a",
                    2),
         QByteArray("\x81"
                    "a",
                    2)},
        {wen, "W", zhong + wen + zhong, zhong + "W" + zhong},
    };
    // Matching ignores case, as FONT and font show, and an empty pattern changes nothing. A byte
    // that ends a double-byte GBK character is never taken as the start of a match.
    for (const Case& c : cases)
        EXPECT_EQ(repl_substr(c.pattern, c.replacement, c.text), c.expected) << c.text.toHex().toStdString();
}

TEST(CopyFiles, FilesAndTrees) {
    QTemporaryDir dir;
    // A small tree with one nested folder is built as the copy source.
    writeFile(dir.filePath("src/a.txt"), "a");
    writeFile(dir.filePath("src/sub/b.txt"), "b");

    copyfiles(dir.filePath("src/a.txt"), dir.filePath("copy.txt"));
    EXPECT_EQ(readFile(dir.filePath("copy.txt")), QByteArray("a"));
    writeFile(dir.filePath("src/a.txt"), "a2");
    copyfiles(dir.filePath("src/a.txt"), dir.filePath("copy.txt")); // replaces without asking
    EXPECT_EQ(readFile(dir.filePath("copy.txt")), QByteArray("a2"));

    copyfiles(dir.filePath("src"), dir.filePath("tree")); // new name: the copy takes it
    EXPECT_EQ(readFile(dir.filePath("tree/sub/b.txt")), QByteArray("b"));
    copyfiles(dir.filePath("src"), dir.filePath("tree")); // existing folder: copied into it
    EXPECT_EQ(readFile(dir.filePath("tree/src/sub/b.txt")), QByteArray("b"));

    // Errors throw std::runtime_error: a missing source, copying a folder into its own subfolder,
    // and a destination whose folder does not exist.
    EXPECT_THROW(copyfiles(dir.filePath("missing"), dir.filePath("x")), std::runtime_error);
    EXPECT_THROW(copyfiles(dir.filePath("src"), dir.filePath("src/sub/inner")), std::runtime_error);
    EXPECT_THROW(copyfiles(dir.filePath("src/a.txt"), dir.filePath("no/such/folder/x")), std::runtime_error);
}

TEST(BankChecksum, StampThenCheckDetectsAnyChangeInTheSummedBlocks) {
    QTemporaryDir dir;
    const QString bank = dir.filePath("kydata.gdb");
    // The 2 MiB of varied bytes is larger than the summed region, so bytes beyond it can be tested
    // too.
    QByteArray bytes(2 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 131 + i / 7) & 0xFF);
    writeFile(bank, bytes);

    // Mode 0 checks and returns 0 while no matching stamp is present. Mode 1 computes the sum,
    // writes it at kChecksumStampPosition and returns it.
    EXPECT_EQ(dbtototal(bank, kChecksumStampPosition, 0), 0u); // not stamped yet
    const quint32 stamp = dbtototal(bank, kChecksumStampPosition, 1);
    // The stamp is stored as the four bytes of the quint32 in host byte order.
    EXPECT_EQ(readFile(bank).mid(kChecksumStampPosition, 4),
              QByteArray::fromRawData(reinterpret_cast<const char*>(&stamp), 4));
    EXPECT_NE(dbtototal(bank, kChecksumStampPosition, 0), 0u);

    // 800 blocks of 2048 bytes are summed: 1,638,400 bytes.
    struct Case {
        qint64 position;
        bool detected;
    };
    // Bytes around the stamp, the first and last summed bytes and one byte mid-file are caught.
    // Bytes from 1,638,400 on lie outside the sum.
    const Case cases[] = {{0, true},       {164, true},     {165, true},      {168, true},     {169, true},
                          {1000000, true}, {1638399, true}, {1638400, false}, {2000000, false}};
    for (const Case& c : cases) {
        const QByteArray stamped = readFile(bank);
        QByteArray changed = stamped;
        // Adding one changes the byte even at 255, which wraps to 0.
        changed[c.position] = char(changed[c.position] + 1);
        writeFile(bank, changed);
        EXPECT_EQ(dbtototal(bank, kChecksumStampPosition, 0) == 0, c.detected) << c.position;
        // The stamped file is restored, so each case sees only its own change.
        writeFile(bank, stamped);
    }
}

TEST(BankChecksum, SmallAndMissingFiles) {
    QTemporaryDir dir;
    EXPECT_EQ(dbtototal(dir.filePath("missing"), kChecksumStampPosition, 0), 0u);
    writeFile(dir.filePath("short"), QByteArray(170, 'x')); // shorter than the stamp position + 6
    // Stamping a file this short returns 0 and leaves the file unchanged.
    EXPECT_EQ(dbtototal(dir.filePath("short"), kChecksumStampPosition, 1), 0u);
    EXPECT_EQ(readFile(dir.filePath("short")), QByteArray(170, 'x'));
    writeFile(dir.filePath("small"), QByteArray(500, 'y')); // one short block
    // A 500-byte file forms one partial block, yet it can still be stamped and then passes the
    // check.
    dbtototal(dir.filePath("small"), kChecksumStampPosition, 1);
    EXPECT_NE(dbtototal(dir.filePath("small"), kChecksumStampPosition, 0), 0u);
}
