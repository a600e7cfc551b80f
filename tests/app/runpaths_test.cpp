// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/runfolder.h"
#include "app/runpaths.h"
#include "app/singleinstancename.h"
#include "base/atomicfile.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sj;

// Each row passes a whole command line to startParameterOf. The text after "param:" is lower-cased
// and loses trailing blanks, so "param:Chapter1->Part2  " gives "chapter1->part2", and "A B\t "
// keeps the inner space but drops the tab. An empty parameter and an upper-case mark both give the
// empty string.
TEST(StartParameter, ParamRule) {
    struct Case {
        const char* commandLine;
        const char* expected;
    } cases[] = {
        {"/opt/shijuan/shijuan", ""},
        {"/opt/shijuan/shijuan param:Chapter1->Part2  ", "chapter1->part2"},
        {"/opt/shijuan/shijuan param:", ""},
        {"/opt/shijuan/shijuan PARAM:abc", ""}, // the mark is case-sensitive
        {"/opt/shijuan/shijuan /bank param:A B\t ", "a b"},
        {"/opt/param:x/shijuan", "x/shijuan"}, // the whole command line is searched
    };
    for (const Case& c : cases)
        EXPECT_EQ(startParameterOf(QString::fromUtf8(c.commandLine)), QString::fromUtf8(c.expected))
            << c.commandLine;
}

TEST(StartParameter, BankFolderFromArguments) {
    // With only the program path, the folder passed in becomes the program folder and gains a
    // trailing slash: "/opt/sj" gives "/opt/sj/".
    StartArguments a = parseStartArguments({"/opt/sj/shijuan"}, "/opt/sj");
    EXPECT_EQ(a.programFolder, "/opt/sj/");
    EXPECT_TRUE(a.startParameter.isEmpty());

    // A plain argument before the mark replaces the program folder and also gets a trailing slash,
    // while "全部" passes through unchanged.
    a = parseStartArguments({"/opt/sj/shijuan", "/banks/demo", "param:全部"}, "/opt/sj");
    EXPECT_EQ(a.programFolder, "/banks/demo/");
    EXPECT_EQ(a.startParameter, QString("全部"));

    // Words after "param:" belong to the parameter, not to the folder.
    a = parseStartArguments({"/opt/sj/shijuan", "param:x", "/banks/demo"}, "/opt/sj/");
    // A folder that already ends in a slash does not get a second one.
    EXPECT_EQ(a.programFolder, "/opt/sj/");
    // The words after the mark are joined with one space, "x" and "/banks/demo" giving "x
    // /banks/demo".
    EXPECT_EQ(a.startParameter, "x /banks/demo");
}

TEST(StartParameter, DefaultBankIdHasFifteenDigits) {
    // The id is a two-digit year, then month, day, hour, minute and second, then three-digit
    // milliseconds: 26 03 04 05 06 07 089, fifteen digits in all.
    const QDateTime t(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
    EXPECT_EQ(defaultBankId(t), "260304050607089");
}

namespace {

// Only the permission bits are kept. lstat reports a link itself, not its target, and cleanPath
// drops a trailing slash so a folder given as "x/" is not resolved through a link. 0xFFFF can
// never equal a masked mode, so a missing path fails every mode check.
unsigned modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(QDir::cleanPath(path)).constData(), &st) != 0) return 0xFFFF;
    return st.st_mode & 0777;
}

// Gives the path to uid and gid 65534 with chown, which only a privileged process may do; the
// foreign-folder rows therefore need root.
bool makeForeign(const QString& path) {
    return ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
}

} // namespace

TEST(RunPaths, FoldersAndPaperBankSwitch) {
    QTemporaryDir tmp;
    const QString root = tmp.path();
    // make gives every folder a trailing slash. Named subfolders go under the application data and
    // run roots, while the bank, error log and toolbar settings stay under the program folder.
    RunPaths p = RunPaths::make(root + "/Prog", root + "/Temp", root + "/AppData", root + "/Run");
    EXPECT_EQ(p.programFolder, root + "/Prog/");
    EXPECT_EQ(p.tempRoot, root + "/Temp/"); // case kept
    EXPECT_EQ(p.userDataFolder, root + "/AppData/lzsj/");
    EXPECT_EQ(p.workFolder, root + "/Run/lzkssoft/");
    EXPECT_EQ(p.treeFile, root + "/Run/lzkssoft/lzsoftini");
    EXPECT_EQ(p.answerDbFolder, root + "/AppData/kysoftdb/");
    EXPECT_EQ(p.paperRunList, root + "/AppData/readsjfile");
    EXPECT_EQ(p.errorLog, root + "/Prog/lztest.txt");
    EXPECT_EQ(p.bankPath(), root + "/Prog/data/kydata.gdb");
    EXPECT_EQ(p.toolbarSettings, root + "/Prog/data/pzini2.ini");

    // The work folder must exist, private at 0700, before any pages are written into it.
    ASSERT_TRUE(p.ensureWorkFolder());
    EXPECT_EQ(modeOf(p.workFolder), 0700u);
    // switchToPaperBank moves the work folder and the files inside it to lzkssofttmp. It also
    // names the bank's databases after the id, so "B1" gives B1.db1 and B1tj.db.
    p.switchToPaperBank("B1");
    EXPECT_EQ(p.workFolder, root + "/Run/lzkssofttmp/");
    EXPECT_EQ(p.treeFile, root + "/Run/lzkssofttmp/lzsoftini");
    EXPECT_EQ(p.settingsCopy, root + "/Run/lzkssofttmp/softpz.ini");
    EXPECT_EQ(p.bannerPage, root + "/Run/lzkssofttmp/bttmp");
    EXPECT_EQ(p.answerDbPath, root + "/AppData/kysoftdb/B1.db1");
    EXPECT_EQ(p.statsDbPath, root + "/AppData/kysoftdb/B1tj.db");

    // Saved files: the data folder's copy when it exists, else the user data folder.
    ASSERT_TRUE(p.prepareUserData("B1"));
    // Only the password file is planted in dataRoot. The password therefore resolves there, while
    // the login file, which has no copy in dataRoot, falls back to the user data folder.
    sjtest::writeFile(p.dataRoot + "lzmmB1", "x");
    p.resolveSavedFiles("B1");
    EXPECT_EQ(p.savedPasswordFile, root + "/AppData/lzmmB1");
    EXPECT_EQ(p.savedLoginFile, root + "/AppData/lzsj/lzsjB1");

    // An id that cannot name files gives no paths at all.
    p.switchToPaperBank("/../B1");
    p.resolveSavedFiles("/../B1");
    EXPECT_TRUE(p.answerDbPath.isEmpty());
    EXPECT_TRUE(p.statsDbPath.isEmpty());
    EXPECT_TRUE(p.savedPasswordFile.isEmpty());
    QString error;
    // prepareUserData refuses the same id and fills error, so a caller has a reason to show.
    EXPECT_FALSE(p.prepareUserData("/../B1", &error));
    EXPECT_FALSE(error.isEmpty());

    // removeWorkFolder takes nested folders and files with it, not only an empty folder.
    ASSERT_TRUE(p.ensureWorkFolder());
    sjtest::writeFile(p.workFolder + "sub/page.htm", "x");
    p.removeWorkFolder();
    EXPECT_FALSE(QDir(p.workFolder).exists());
}

TEST(RunPaths, HistoryIsPrivateAndSurvivesEmptyingTheTempFolder) {
    QTemporaryDir tmp;
    const QString root = tmp.path();
    RunPaths p = RunPaths::make(root + "/prog", root + "/temp", root + "/appdata", root + "/run");
    ASSERT_TRUE(QDir().mkpath(p.tempRoot));
    // What an earlier version left in the temporary folder is moved over, once, journals included.
    sjtest::writeFile(p.tempRoot + "kysoftdb/B1.db1", "answers");
    sjtest::writeFile(p.tempRoot + "kysoftdb/B1.db1-journal", "journal");
    sjtest::writeFile(p.tempRoot + "kysoftdb/B1tj.db", "stats");
    sjtest::writeFile(p.tempRoot + "kysoftdb/B2.db1", "another bank");
    sjtest::writeFile(p.tempRoot + "lzmmB1", "password");
    sjtest::writeFile(p.tempRoot + "readsjfile", "runs");
    // The bank is switched first so answerDbPath and statsDbPath name B1's files, which are the
    // targets of the move.
    p.switchToPaperBank("B1");
    QString error;
    ASSERT_TRUE(p.prepareUserData("B1", &error)) << error.toStdString();
    EXPECT_EQ(sjtest::readFile(p.answerDbPath), "answers");
    EXPECT_EQ(sjtest::readFile(p.answerDbPath + "-journal"), "journal");
    EXPECT_EQ(sjtest::readFile(p.statsDbPath), "stats");
    EXPECT_EQ(sjtest::readFile(p.dataRoot + "lzmmB1"), "password");
    EXPECT_EQ(sjtest::readFile(p.paperRunList), "runs");
    // The moved file is gone from its old place, so a later start has nothing left to move.
    EXPECT_FALSE(QFile::exists(p.tempRoot + "kysoftdb/B1.db1"));
    EXPECT_TRUE(QFile::exists(p.tempRoot + "kysoftdb/B2.db1")); // another bank's file waits for its bank

    // Not readable by other users: private folders, private files.
    for (const QString& folder : {p.dataRoot, p.answerDbFolder, p.userDataFolder})
        EXPECT_EQ(modeOf(folder), 0700u) << folder.toStdString();
    // Only the group and other bits are checked for the database file; the owner bits are not.
    EXPECT_EQ(modeOf(p.answerDbPath) & 077, 0u);

    // The temporary folder is emptied (as at boot): the history is all there at the next start.
    ASSERT_TRUE(QDir(p.tempRoot).removeRecursively());
    // A new RunPaths with another run folder, and with the temp folder gone, still finds the
    // answers, because they now live only under appdata.
    RunPaths next = RunPaths::make(root + "/prog", root + "/temp", root + "/appdata", root + "/run2");
    next.switchToPaperBank("B1");
    ASSERT_TRUE(next.prepareUserData("B1"));
    EXPECT_EQ(sjtest::readFile(next.answerDbPath), "answers");
    EXPECT_EQ(sjtest::readFile(next.statsDbPath), "stats");
}

TEST(RunPaths, PlantsAtTheOldAndTheNewNamesAreRefusedAndLeftAlone) {
    QTemporaryDir tmp;
    const QString root = tmp.path();
    // These are the files a plant points at. untouched() checks after each row that neither was
    // rewritten or given new entries.
    const QString victimFile = root + "/home/notes.txt";
    const QString victimFolder = root + "/home/docs";
    sjtest::writeFile(victimFile, "mine");
    sjtest::writeFile(victimFolder + "/keep.txt", "keep");
    const auto untouched = [&] {
        EXPECT_EQ(sjtest::readFile(victimFile), "mine");
        EXPECT_EQ(QDir(victimFolder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                  QStringList{"keep.txt"});
    };
    // Only root can hand a folder to another user, so without root the foreign-folder rows are
    // skipped.
    const bool root_ = ::geteuid() == 0;

    struct Case {
        const char* name;
        const char* at;   // relative to the temporary folder (old place) or the data folder (new place)
        const char* kind; // "file link", "folder link", "foreign folder"
        bool oldPlace;
    } cases[] = {
        {"old run list links to a file", "readsjfile", "file link", true},
        {"old saved password links to a file", "lzmmB1", "file link", true},
        {"old database folder links to a folder", "kysoftdb", "folder link", true},
        {"old database folder is another user's", "kysoftdb", "foreign folder", true},
        {"run list links to a file", "readsjfile", "file link", false},
        {"database folder links to a folder", "kysoftdb", "folder link", false},
        {"database folder is another user's", "kysoftdb", "foreign folder", false},
        {"answer database links to a file", "kysoftdb/B1.db1", "file link", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own base folder, so one row's plant never affects another row.
        const QString base = root + "/case" + QString::number(++n);
        RunPaths p = RunPaths::make(base + "/prog", base + "/temp", base + "/appdata", base + "/run");
        // Old-place rows plant under tempRoot, where prepareUserData looks for files to move.
        // New-place rows plant under dataRoot, where it would keep the history.
        const QString at = (c.oldPlace ? p.tempRoot : p.dataRoot) + c.at;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(at).absolutePath()));
        const QString kind = c.kind;
        if (kind == "file link") {
            ASSERT_TRUE(QFile::link(victimFile, at));
        } else if (kind == "folder link") {
            ASSERT_TRUE(QFile::link(victimFolder, at));
        } else {
            if (!root_) continue; // handing a folder to another user needs root
            // The foreign folder holds another user's B1.db1 and a B1tj.db link to the victim, and
            // it is made world-writable, so that taking either file over would copy foreign data
            // or follow the link.
            sjtest::writeFile(at + "/B1.db1", "theirs");
            ASSERT_TRUE(QFile::link(victimFile, at + "/B1tj.db"));
            ASSERT_EQ(::chmod(QFile::encodeName(at).constData(), 0777), 0);
            ASSERT_TRUE(makeForeign(at + "/B1.db1") && makeForeign(at));
        }
        p.switchToPaperBank("B1");
        QString error;
        const bool ok = p.prepareUserData("B1", &error);
        // At the old place the plant is only not used; at the new place nothing may be saved.
        EXPECT_EQ(ok, c.oldPlace) << error.toStdString();
        // A refusal must carry an error that msgUserDataRefused turns into non-empty user text.
        if (!ok) {
            EXPECT_FALSE(msgUserDataRefused(error).isEmpty());
        } else {
            // On success the run list is still writable, and no answer database has been taken
            // over from the plant.
            EXPECT_TRUE(recordPaperRun(p.paperRunList, "/opt/shijuan", QDateTime::currentDateTime()));
            EXPECT_FALSE(QFileInfo(p.answerDbPath).exists());
        }
        EXPECT_TRUE(QFileInfo(at).isSymLink() || QFileInfo(at).isDir()) << "the plant stays";
        untouched();
    }
    // A link planted at the run list is not written through by recording a run.
    RunPaths p = RunPaths::make(root + "/x/prog", root + "/x/temp", root + "/x/appdata");
    ASSERT_TRUE(QDir().mkpath(p.dataRoot));
    ASSERT_TRUE(QFile::link(victimFile, p.paperRunList));
    // recordPaperRun must refuse rather than append through the link to the victim file.
    EXPECT_FALSE(recordPaperRun(p.paperRunList, "/opt/shijuan", QDateTime::currentDateTime()));
    untouched();
}

TEST(RunFolder, PrivateUniqueAndLeftoversOfCrashedRunsCleaned) {
    QTemporaryDir tmp;
    // The parent does not exist yet; create makes it with mode 0700.
    const QString parent = tmp.path() + "/shijuan";
    QString error;
    std::unique_ptr<RunFolder> a = RunFolder::create(parent, &error);
    ASSERT_TRUE(a) << error.toStdString();
    std::unique_ptr<RunFolder> b = RunFolder::create(parent, &error);
    ASSERT_TRUE(b);
    EXPECT_NE(a->path(), b->path()); // two readers never share one
    EXPECT_EQ(modeOf(parent), 0700u);
    EXPECT_EQ(modeOf(a->path()), 0700u);

    // A crashed run left its folder and its lock file; a live run's folder is kept.
    const QString crashed = parent + "/run-crashed";
    sjtest::writeFile(crashed + "/lzkssofttmp/page.htm", "x");
    // The lock file carries this machine's host name, and its contents mark no live run, so the
    // next create removes both the folder and its lock.
    sjtest::writeFile(crashed + ".lock",
                      "999999999\nshijuan\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    const QString victim = tmp.path() + "/victim.txt";
    sjtest::writeFile(victim, "mine");
    // A link inside the crashed folder checks that cleanup deletes the link itself, not the victim
    // file it points to.
    ASSERT_TRUE(QFile::link(victim, crashed + "/link"));
    sjtest::writeFile(a->path() + "page.htm", "live");
    // Creating c is the step that cleans leftover folders under the parent; a's folder, belonging
    // to a live run, survives it.
    std::unique_ptr<RunFolder> c = RunFolder::create(parent, &error);
    ASSERT_TRUE(c);
    // The latest run's folder holds the scratch files, written without flushes.
    EXPECT_TRUE(isScratchFile(c->path() + "lzkssofttmp/page.htm"));
    EXPECT_FALSE(isScratchFile(a->path() + "page.htm"));
    EXPECT_FALSE(QFileInfo::exists(crashed));
    EXPECT_EQ(sjtest::readFile(victim), "mine");
    EXPECT_EQ(sjtest::readFile(a->path() + "page.htm"), "live");

    // Closing removes the folder, never through a link inside it.
    ASSERT_TRUE(QFile::link(victim, a->path() + "link"));
    const QString aPath = a->path();
    // Destroying the RunFolder is what removes its folder.
    a.reset();
    EXPECT_FALSE(QFileInfo::exists(aPath));
    EXPECT_EQ(sjtest::readFile(victim), "mine");

    // A parent that is a link is refused.
    ASSERT_TRUE(QFile::link(tmp.path() + "/elsewhere", tmp.path() + "/linked"));
    ASSERT_TRUE(QDir().mkpath(tmp.path() + "/elsewhere"));
    EXPECT_FALSE(RunFolder::create(tmp.path() + "/linked", &error));
    // The refusal comes before anything is created, so the link's target stays empty.
    EXPECT_TRUE(QDir(tmp.path() + "/elsewhere").isEmpty());
}

TEST(RunPaths, PaperRunListGetsOneLinePerProgram) {
    QTemporaryDir tmp;
    const QString list = tmp.path() + "/readsjfile";
    const QDateTime t(QDate(2026, 1, 2), QTime(3, 4, 5));
    // The first run of a program appends a line and returns true. The same program again returns
    // false and adds nothing, and a second program adds its own line.
    EXPECT_TRUE(recordPaperRun(list, "/opt/a/shijuan", t));
    EXPECT_FALSE(recordPaperRun(list, "/opt/a/shijuan", t));
    EXPECT_TRUE(recordPaperRun(list, "/opt/b/shijuan", t));
    // Each line is "program,yyyy-MM-dd hh:mm:ss" followed by CRLF.
    EXPECT_EQ(sjtest::readFile(list),
              "/opt/a/shijuan,2026-01-02 03:04:05\r\n/opt/b/shijuan,2026-01-02 03:04:05\r\n");
}

TEST(SingleInstance, OneKeyPerBankFolder) {
    QTemporaryDir tmp;
    const QString a = tmp.path() + "/banks/a";
    const QString b = tmp.path() + "/banks/b";
    // The folders exist before the link, the trailing-slash form and the ".." form are compared.
    ASSERT_TRUE(QDir().mkpath(a) && QDir().mkpath(b));
    ASSERT_TRUE(QFile::link(a, tmp.path() + "/shortcut"));
    // The same bank by any path meets itself; two banks have two names.
    EXPECT_EQ(singleInstanceName(a), singleInstanceName(a + "/"));
    EXPECT_EQ(singleInstanceName(a), singleInstanceName(tmp.path() + "/shortcut"));
    EXPECT_EQ(singleInstanceName(a), singleInstanceName(tmp.path() + "/banks/../banks/a"));
    EXPECT_NE(singleInstanceName(a), singleInstanceName(b));
    // The name is "instance-" followed only by lower-case hex digits.
    EXPECT_TRUE(QRegularExpression("^instance-[0-9a-f]+$").match(singleInstanceName(a)).hasMatch());
}

// Without a runtime folder the private parent is in the user's own cache, not in the shared temporary
// folder, where another user could make the name first.
TEST(RunFolder, WithoutARuntimeFolderTheParentIsInTheUsersCache) {
    // The variable is restored before any ASSERT, because a failing ASSERT returns from the test
    // and would otherwise leave it unset for later tests. It is put back only if it had a
    // non-empty value.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    QString error;
    const QString parent = RunFolder::privateParent(&error);
    if (!saved.isEmpty()) qputenv("XDG_RUNTIME_DIR", saved);
    ASSERT_FALSE(parent.isEmpty()) << error.toStdString();
    EXPECT_TRUE(parent.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)))
        << parent.toStdString();
    EXPECT_FALSE(parent.startsWith(QDir::tempPath())) << parent.toStdString();
    // 0x0077 covers Qt's read, write and execute flags for group and others, and none of them may
    // be set.
    EXPECT_EQ(QFileInfo(parent).permissions() & 0x0077, 0);
}
