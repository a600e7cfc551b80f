#include "app/runpaths.h"
#include "app/singleinstancename.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace sj;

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
    StartArguments a = parseStartArguments({"/opt/sj/shijuan"}, "/opt/sj");
    EXPECT_EQ(a.programFolder, "/opt/sj/");
    EXPECT_TRUE(a.startParameter.isEmpty());

    a = parseStartArguments({"/opt/sj/shijuan", "/banks/demo", "param:全部"}, "/opt/sj");
    EXPECT_EQ(a.programFolder, "/banks/demo/");
    EXPECT_EQ(a.startParameter, QString("全部"));

    // Words after "param:" belong to the parameter, not to the folder.
    a = parseStartArguments({"/opt/sj/shijuan", "param:x", "/banks/demo"}, "/opt/sj/");
    EXPECT_EQ(a.programFolder, "/opt/sj/");
    EXPECT_EQ(a.startParameter, "x /banks/demo");
}

TEST(StartParameter, DefaultBankIdHasFifteenDigits) {
    const QDateTime t(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
    EXPECT_EQ(defaultBankId(t), "260304050607089");
}

TEST(RunPaths, FoldersAndPaperBankSwitch) {
    QTemporaryDir tmp;
    const QString root = tmp.path();
    RunPaths p = RunPaths::make(root + "/Prog", root + "/Temp", root + "/AppData");
    EXPECT_EQ(p.programFolder, root + "/Prog/");
    EXPECT_EQ(p.tempRoot, root + "/Temp/"); // case kept
    EXPECT_EQ(p.userDataFolder, root + "/AppData/lzsj/");
    EXPECT_EQ(p.workFolder, root + "/Temp/lzkssoft/");
    EXPECT_EQ(p.treeFile, root + "/Temp/lzkssoft/lzsoftini");
    EXPECT_EQ(p.answerDbFolder, root + "/Temp/kysoftdb/");
    EXPECT_EQ(p.errorLog, root + "/Prog/lztest.txt");
    EXPECT_EQ(p.bankPath(), root + "/Prog/data/kydata.gdb");
    EXPECT_EQ(p.toolbarSettings, root + "/Prog/data/pzini2.ini");

    ASSERT_TRUE(p.ensureWorkFolder());
    EXPECT_TRUE(QDir(p.workFolder).exists());
    p.switchToPaperBank("B1");
    EXPECT_EQ(p.workFolder, root + "/Temp/lzkssofttmp/");
    EXPECT_EQ(p.treeFile, root + "/Temp/lzkssofttmp/lzsoftini");
    EXPECT_EQ(p.settingsCopy, root + "/Temp/lzkssofttmp/softpz.ini");
    EXPECT_EQ(p.bannerPage, root + "/Temp/lzkssofttmp/bttmp");
    EXPECT_EQ(p.answerDbPath, root + "/Temp/kysoftdb/B1.db1");
    EXPECT_EQ(p.statsDbPath, root + "/Temp/kysoftdb/B1tj.db");

    // Saved files: the temporary folder's copy when it exists, else the user data folder.
    QDir().mkpath(p.tempRoot);
    sjtest::writeFile(p.tempRoot + "lzmmB1", "x");
    p.resolveSavedFiles("B1");
    EXPECT_EQ(p.savedPasswordFile, root + "/Temp/lzmmB1");
    EXPECT_EQ(p.savedLoginFile, root + "/AppData/lzsj/lzsjB1");

    ASSERT_TRUE(p.ensureWorkFolder());
    sjtest::writeFile(p.workFolder + "sub/page.htm", "x");
    p.removeWorkFolder();
    EXPECT_FALSE(QDir(p.workFolder).exists());
}

TEST(RunPaths, PaperRunListGetsOneLinePerProgram) {
    QTemporaryDir tmp;
    const QString list = tmp.path() + "/readsjfile";
    const QDateTime t(QDate(2026, 1, 2), QTime(3, 4, 5));
    EXPECT_TRUE(recordPaperRun(list, "/opt/a/shijuan", t));
    EXPECT_FALSE(recordPaperRun(list, "/opt/a/shijuan", t));
    EXPECT_TRUE(recordPaperRun(list, "/opt/b/shijuan", t));
    EXPECT_EQ(sjtest::readFile(list),
              "/opt/a/shijuan,2026-01-02 03:04:05\r\n/opt/b/shijuan,2026-01-02 03:04:05\r\n");
}

TEST(SingleInstance, KeyIsTheLastFiftyCharacters) {
    const QString p49 = "/" + QString(44, 'a') + "/bin"; // 49 characters
    ASSERT_EQ(p49.size(), 49);
    EXPECT_EQ(singleInstanceKey(p49), p49);
    const QString p120 = "/" + QString(111, 'b') + "/shijuan"; // 120 characters
    const QString tail = p120.right(50);
    EXPECT_EQ(singleInstanceKey(p120), tail);

    // Two folders whose paths end alike count as one copy; the socket name is plain.
    const QString other = "/x" + p120.right(60);
    EXPECT_EQ(singleInstanceServerName(other), singleInstanceServerName(p120));
    EXPECT_NE(singleInstanceServerName(p49), singleInstanceServerName(p120));
    EXPECT_TRUE(QRegularExpression("^[a-z0-9-]+$").match(singleInstanceServerName(p120)).hasMatch());
}
