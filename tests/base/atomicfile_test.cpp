// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/atomicfile.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace sj;

namespace {
// Lists the files, hidden and system ones included, whose names contain ".tmp", so a test can see
// that no temporary file was left behind.
QStringList leftovers(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(".tmp");
}
} // namespace

TEST(AtomicFile, ReplacesWholeFileAndKeepsItsMode) {
    QTemporaryDir dir;
    const QString path = dir.filePath("pzini.ini");
    sjtest::writeFile(path, "old");
    // Mode 0600 is set before the write so the test can check that the replaced file keeps it.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    QString error;
    ASSERT_TRUE(writeFileAtomically(path, QByteArray(100000, 'x'), &error)) << error.toStdString();
    EXPECT_EQ(sjtest::readFile(path), QByteArray(100000, 'x'));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A successful write leaves no temporary file in the folder.
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
}

TEST(AtomicFile, RefusesLinksAndOtherKindsAndLeavesThemAlone) {
    QTemporaryDir dir;
    const QString victim = dir.filePath("victim");
    sjtest::writeFile(victim, "mine");
    const QString linkToFile = dir.filePath("readsjfile");
    ASSERT_TRUE(QFile::link(victim, linkToFile));
    const QString folder = dir.filePath("afolder");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString dangling = dir.filePath("dangling");
    ASSERT_TRUE(QFile::link(dir.filePath("nothing-here"), dangling));

    // A symlink to a file, a folder and a dangling symlink are each refused with an error message.
    for (const QString& target : {linkToFile, folder, dangling}) {
        QString error;
        EXPECT_FALSE(writeFileAtomically(target, "planted", &error)) << target.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    // The link's target keeps its content, the dangling link's target is never created, and the
    // link is still a link.
    EXPECT_EQ(sjtest::readFile(victim), "mine");
    EXPECT_FALSE(QFile::exists(dir.filePath("nothing-here")));
    EXPECT_TRUE(QFileInfo(linkToFile).isSymLink());
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
}

TEST(AtomicFile, FailureOrCancelLeavesTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("page.htm");
    sjtest::writeFile(path, "old");
    {
        // Dropping the AtomicFile without commit discards the half-written content.
        AtomicFile file(path);
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write("new, half"));
        // destroyed without commit
    }
    EXPECT_EQ(sjtest::readFile(path), "old");
    {
        AtomicFile file(path);
        // On a file that was never opened, write and commit both fail and the old content stays.
        EXPECT_FALSE(file.write("never opened"));
        EXPECT_FALSE(file.commit());
    }
    EXPECT_EQ(sjtest::readFile(path), "old");
    QString error;
    // A missing parent folder makes the write fail, and the error names the path.
    EXPECT_FALSE(writeFileAtomically(dir.filePath("no/such/folder/file"), "x", &error));
    EXPECT_TRUE(error.contains("no/such/folder/file"));
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
}

// Scratch files (under the run's own folder) skip the flushes only: they are still written whole, through
// a temporary file, and refuse links. The folder's bounds are whole path components.
TEST(AtomicFile, ScratchFilesAreStillWrittenWhole) {
    QTemporaryDir dir;
    const QString scratch = dir.filePath("run-1");
    ASSERT_TRUE(QDir().mkpath(scratch + "/work"));
    // Paths count as scratch after ".." is resolved. "run-10" only shares a prefix with the folder
    // and is not inside it, and the folder path itself is not a file inside it.
    setScratchFolder(scratch);
    struct Case {
        QString path;
        bool scratch;
    };
    const Case cases[] = {
        {scratch + "/work/page.htm", true},    {scratch + "/../run-1/tree", true},
        {dir.filePath("run-10/tree"), false},  {dir.filePath("run-1"), false},
        {dir.filePath("settings.ini"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isScratchFile(c.path), c.scratch) << c.path.toStdString();

    const QString page = scratch + "/work/page.htm";
    ASSERT_TRUE(writeFileAtomically(page, "first"));
    // The second write replaces the first one whole, even at 70000 bytes.
    ASSERT_TRUE(writeFileAtomically(page, QByteArray(70000, 'y')));
    EXPECT_EQ(sjtest::readFile(page), QByteArray(70000, 'y'));
    EXPECT_TRUE(leftovers(scratch + "/work").isEmpty());
    ASSERT_TRUE(QFile::link(dir.filePath("settings.ini"), scratch + "/work/link"));
    // A link inside the scratch folder is still refused, and its target is not created.
    EXPECT_FALSE(writeFileAtomically(scratch + "/work/link", "x"));
    EXPECT_FALSE(QFile::exists(dir.filePath("settings.ini")));
    // The scratch folder is cleared so later tests see none, after which the page no longer counts
    // as scratch.
    setScratchFolder(QString());
    EXPECT_FALSE(isScratchFile(page));
}
