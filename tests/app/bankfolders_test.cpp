// SPDX-License-Identifier: GPL-3.0-or-later
// The recently opened banks and the sample's private copy: any path comes back as it was written, a
// damaged list never stops the start, and the copy never goes through a link.
#include "app/bankfolders.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace sj;

TEST(RecentBanks, AnyPathComesBackAsItWas) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("config/recent-banks"));
    const QStringList paths = {
        dir.filePath(QStringLiteral("a\nb")),             // would split into two entries
        dir.filePath(QStringLiteral(" spaced ")),         // would be trimmed
        dir.filePath(QStringLiteral("100%25 题库")),      // looks encoded already
        dir.filePath(QStringLiteral("tab\tcr\rdel\x7f")), // other control characters
        dir.filePath(QStringLiteral("plain")),
    };
    {
        RecentBanks recent(file);
        for (const QString& p : paths)
            ASSERT_TRUE(recent.add(p));
    }
    QStringList newestFirst;
    for (const QString& p : paths)
        newestFirst.prepend(p);
    EXPECT_EQ(RecentBanks(file).folders(), newestFirst);
    // One line an entry, after the header.
    EXPECT_EQ(sjtest::readFile(file).count('\n'), paths.size() + 1);
}

TEST(RecentBanks, ADamagedListNeverStopsTheStart) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("recent-banks"));
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList folders;
    };
    const QByteArray header("shijuan recent banks 2\n");
    const QList<Case> cases = {
        {"an earlier version's list", "/a/one\n/b/two\n\n", {"/a/one", "/b/two"}},
        {"relative, empty, doubled and bad entries skipped",
         header + "relative\n\n/x\n/x\n/nul%00here\n/bad\xff\n/ok%0Aline\n",
         {"/x", "/ok\nline"}},
        {"more entries than kept",
         header + QByteArray("/e\n").repeated(3) + "/f\n/g\n/h\n/i\n/j\n/k\n/l\n/m\n/n\n/o\n/p\n",
         {"/e", "/f", "/g", "/h", "/i", "/j", "/k", "/l", "/m", "/n"}},
        {"larger than read",
         header + "/first\n" + QByteArray(RecentBanks::kMaxFileBytes, 'x') + "\n/late\n",
         {"/first"}},
        {"binary garbage", QByteArray(5000, '\0') + "\x01\x02", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sjtest::writeFile(file, c.bytes);
        EXPECT_EQ(RecentBanks(file).folders(), c.folders);
    }
    // A list that is not a plain file (a pipe would block the read) is an empty list.
    QFile::remove(file);
    ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    EXPECT_TRUE(RecentBanks(file).folders().isEmpty());
}

// A link at the copy or at its temporary folder is refused; nothing behind it is emptied or written.
TEST(SampleCopy, NeverGoesThroughALink) {
    QTemporaryDir dir;
    const QString shipped = dir.filePath(QStringLiteral("shipped"));
    sjtest::writeFile(shipped + QStringLiteral("/data/kydata.gdb"), "bank");
    const QString data = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    for (const char* at : {"sample", "sample.part"}) {
        SCOPED_TRACE(at);
        const QString outside = dir.filePath(QStringLiteral("outside-") + QLatin1String(at));
        sjtest::writeFile(outside + QStringLiteral("/keep.txt"), "mine");
        ASSERT_TRUE(QFile::link(outside, data + u'/' + QLatin1String(at)));
        QString error;
        EXPECT_TRUE(openableSampleFolder(shipped, data, &error).isEmpty());
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(QDir(outside).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("keep.txt")});
        EXPECT_EQ(sjtest::readFile(outside + QStringLiteral("/keep.txt")), QByteArray("mine"));
        QFile::remove(data + u'/' + QLatin1String(at));
    }
    // Without links the copy is made, private, and opened.
    QString error;
    const QString copy = openableSampleFolder(shipped, data, &error);
    ASSERT_FALSE(copy.isEmpty()) << error.toStdString();
    EXPECT_EQ(sjtest::readFile(copy + QStringLiteral("/data/kydata.gdb")), QByteArray("bank"));
    EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral(".part")));
}
