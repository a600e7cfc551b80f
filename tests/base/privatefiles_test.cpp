// SPDX-License-Identifier: GPL-3.0-or-later
// The user's own folders and files: private modes, links and other users' folders refused and left alone,
// removal that never follows a link, the one-time move of a file; bank ids that may name files.
#include "base/bankid.h"
#include "base/privatefiles.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sj;

namespace {

unsigned modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0xFFFF;
    return st.st_mode & 0777;
}

// Another user's folder: handed to "nobody" (needs root); false when that cannot be done here.
bool makeForeign(const QString& path) {
    return ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
}

// The three kinds a second user can plant at a fixed name: a link to a file of ours, a link to a folder
// of ours, a folder of their own (writable by all, with a link inside to a file of ours).
struct Planted {
    QString victimFile, victimFolder;
    Planted(const QTemporaryDir& dir) {
        victimFile = dir.filePath("victim.txt");
        victimFolder = dir.filePath("victimfolder");
        sjtest::writeFile(victimFile, "mine");
        sjtest::writeFile(victimFolder + "/keep.txt", "keep");
        ::chmod(QFile::encodeName(victimFolder).constData(), 0755);
    }
    bool linkToFile(const QString& at) const { return QFile::link(victimFile, at); }
    bool linkToFolder(const QString& at) const { return QFile::link(victimFolder, at); }
    bool foreignFolder(const QString& at) const {
        return QDir().mkpath(at) && ::chmod(QFile::encodeName(at).constData(), 0777) == 0 &&
               QFile::link(victimFile, at + "/inside") && makeForeign(at);
    }
    void expectUntouched() const {
        EXPECT_EQ(sjtest::readFile(victimFile), "mine");
        EXPECT_EQ(sjtest::readFile(victimFolder + "/keep.txt"), "keep");
        EXPECT_EQ(QDir(victimFolder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 1);
    }
};

} // namespace

TEST(BankId, OnlyIdsThatCanNameFiles) {
    const struct {
        const char* id;
        bool safe;
    } cases[] = {{"ST01", true},
                 {"高一数学", true},
                 {"a.b", true},
                 {"260304050607089", true},
                 {"", false},
                 {"/../x", false},
                 {"a/b", false},
                 {"a\\b", false},
                 {"C:x", false},
                 {"..", false},
                 {"a..b", false},
                 {"a\tb", false},
                 {"a\x7f"
                  "b",
                  false}};
    for (const auto& c : cases)
        EXPECT_EQ(isSafeBankId(QString::fromUtf8(c.id)), c.safe) << c.id;
    EXPECT_FALSE(isSafeBankId(QString("a") + QChar(0) + "b"));
}

TEST(PrivateFiles, FoldersAreMadePrivateAndPlantsRefused) {
    QTemporaryDir dir;
    Planted planted(dir);
    QString error;

    const QString fresh = dir.filePath("data/shijuan");
    ASSERT_TRUE(ensurePrivateFolder(fresh, &error)) << error.toStdString();
    EXPECT_EQ(modeOf(fresh), 0700u);
    const QString wide = dir.filePath("wide");
    ASSERT_TRUE(QDir().mkpath(wide));
    ASSERT_EQ(::chmod(QFile::encodeName(wide).constData(), 0755), 0);
    ASSERT_TRUE(ensurePrivateFolder(wide, &error));
    EXPECT_EQ(modeOf(wide), 0700u);

    ASSERT_TRUE(planted.linkToFolder(dir.filePath("linkfolder")));
    ASSERT_TRUE(planted.linkToFile(dir.filePath("linkfile")));
    for (const char* name : {"linkfolder", "linkfile"}) {
        error.clear();
        EXPECT_FALSE(ensurePrivateFolder(dir.filePath(name), &error)) << name;
        EXPECT_TRUE(error.contains("link")) << error.toStdString();
        EXPECT_FALSE(isOwnFileOrMissing(dir.filePath(name)));
        EXPECT_FALSE(removeFolderTree(dir.filePath(name))) << name;
        EXPECT_TRUE(QFileInfo(dir.filePath(name)).isSymLink());
    }
    EXPECT_NE(modeOf(planted.victimFolder), 0700u); // not narrowed through the link
    EXPECT_TRUE(isOwnFileOrMissing(planted.victimFile));
    EXPECT_TRUE(isOwnFileOrMissing(dir.filePath("nothing")));

    const QString foreign = dir.filePath("foreign");
    if (!planted.foreignFolder(foreign)) GTEST_SKIP() << "needs root to hand a folder to another user";
    EXPECT_FALSE(ensurePrivateFolder(foreign, &error));
    EXPECT_TRUE(error.contains("another user")) << error.toStdString();
    EXPECT_EQ(modeOf(foreign), 0777u); // not narrowed: not ours to change
    EXPECT_FALSE(removeFolderTree(foreign));
    EXPECT_TRUE(QFileInfo(foreign + "/inside").isSymLink());
    planted.expectUntouched();
}

TEST(PrivateFiles, RemovalNeverFollowsLinks) {
    QTemporaryDir dir;
    Planted planted(dir);
    const QString work = dir.filePath("work");
    sjtest::writeFile(work + "/sub/deep/page.htm", "x");
    ASSERT_TRUE(planted.linkToFolder(work + "/sub/folderlink"));
    ASSERT_TRUE(planted.linkToFile(work + "/filelink"));
    QString error;
    EXPECT_TRUE(removeFolderTree(work, &error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(work));
    planted.expectUntouched();
    EXPECT_TRUE(removeFolderTree(work)); // gone already
}

TEST(PrivateFiles, MovingAFileOnceLosesNothing) {
    QTemporaryDir dir;
    Planted planted(dir);
    const QString from = dir.filePath("old/BANK.db1");
    const QString to = dir.filePath("new/BANK.db1");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("new")));
    sjtest::writeFile(from, "answers");
    QString error;
    ASSERT_TRUE(moveOwnFile(from, to, &error)) << error.toStdString();
    EXPECT_EQ(sjtest::readFile(to), "answers");
    EXPECT_EQ(modeOf(to), 0600u);
    EXPECT_FALSE(QFileInfo::exists(from));

    // A second copy at the old place does not replace the moved one, and stays.
    sjtest::writeFile(from, "older");
    EXPECT_FALSE(moveOwnFile(from, to));
    EXPECT_EQ(sjtest::readFile(to), "answers");
    EXPECT_EQ(sjtest::readFile(from), "older");

    // A link at the old place is neither read nor removed.
    const QString link = dir.filePath("old/link.db1");
    ASSERT_TRUE(planted.linkToFile(link));
    EXPECT_FALSE(moveOwnFile(link, dir.filePath("new/link.db1")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("new/link.db1")));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    planted.expectUntouched();
}
