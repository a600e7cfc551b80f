// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/deferredmessage.h"
#include "app/startup.h"
#include "base/gbk.h"
#include "base/prompter.h"
#include "recordingprompter.h"
#include "store/datamodule.h"
#include "store/packing.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace sj;

namespace {

using sjtest::RecordingPrompter;

// Records what the start-up asks of the main window, in order.
struct RecordingHost : StartupHost {
    // This is set after the Startup is made, so that showMainWindow can call back into it.
    Startup* startup = nullptr;
    // Holds one string per host call, such as "post:501" or "login:editing", and each row compares
    // the whole list.
    QStringList events;
    LoginRequest login;
    void closeMainWindow() override { events << "close"; }
    void postDeferredMessage(int code) override { events << "post:" + QString::number(code); }
    void showLoginWindow(const LoginRequest& r) override {
        login = r;
        events << (r.editingBank ? "login:editing" : "login:student");
    }
    void treeLoaded(const ChapterTree&) override { events << "tree"; }
    void showBanner(const BannerSetup& b) override { events << (b.visible ? "banner" : "nobanner"); }
    void applyPredefinedPaper(const PredefinedPaper& p) override { events << "paper:" + p.name; }
    void showSelectedNode() override { events << "select"; }
    void startAutomaticPaper(AutoStart kind) override { events << "auto:" + QString::number(int(kind)); }
    // Calling mainWindowShown here lets Startup react to the shown window, so anything it posts at
    // that point lands after "main".
    void showMainWindow() override {
        events << "main";
        if (startup) startup->mainWindowShown(); // the window's show handler
    }
};

// The bank has two chapters, and the first holds one section with one question, which makes three
// nodes in the question tree.
const char* kTree = R"(
tree:
  - text: 第一章
    key: c1
    kind: data
    children:
      - {text: 第一节, key: c11}
  - {text: 第二章, key: c2}
questions:
  - {chapter: c11, kind: 单选, question: 题目一, answer: A}
)";

// bankLines must be indented by two spaces to sit under "bank:"; extra is appended after the tree
// and questions.
QString yamlOf(const QString& bankLines, const QString& extra = {}) {
    return "bank:\n  id: ST01\n" + bankLines + QString::fromUtf8(kTree) + extra;
}

// A packed page holding `bytes` as the main file "lzsoftini".
QByteArray packedTreeFile(const QByteArray& bytes, const QString& scratch) {
    // A result above zero from saveallfile counts as success. The packed bytes are later written
    // into the nl column of the tree row.
    const QString main = scratch + "/lzsoftini";
    sjtest::writeFile(main, bytes);
    const QString packed = scratch + "/packed";
    EXPECT_GT(pack::saveallfile(packed, main, pack::getnoextfile(main, 1)), 0);
    return sjtest::readFile(packed);
}

// A tree file whose second line is two levels deeper than the first.
QByteArray treeFileTwoLevelsDeeper(const QString& bankId = "ST01") {
    // The block records where the tree text ends and the node records begin: the text length is
    // the compressed size, and the records start right after the block plus that text. Two zeroed
    // records follow, one per line, and the second line's two tabs put it two levels under the
    // first.
    StartupBlock b;
    b.bankId = bankId;
    const QByteArray item = pack::compressItem(gbk::encode("A\r\n\t\tB\r\n"));
    b.treeTextLength = qint32(item.size());
    b.nodeRecordsPosition = StartupBlock::kSize + qint32(item.size());
    return b.toBytes() + item + QByteArray(2 * NodeRecord::kSize, '\0');
}

struct StartRun {
    QTemporaryDir dir;
    RecordingPrompter prompter;
    RecordingHost host;
    Tdm1 dm;
    RunPaths paths;
    std::unique_ptr<Startup> startup;
    // Stays Close until start() runs.
    Startup::First first = Startup::First::Close;

    explicit StartRun(const QString& startParameter = {}) {
        // No run folder is given, so the work folder lands under temp, as temp/lzkssofttmp below
        // shows.
        paths = RunPaths::make(dir.path(), dir.path() + "/temp", dir.path() + "/appdata");
        startup = std::make_unique<Startup>(dm, paths, prompter, host, startParameter);
        host.startup = startup.get();
    }
    QString folder() const { return dir.path(); }
    // prepared: as the window does, the bank opens (and the tree row is read) on the bank's thread first.
    void start(bool prepared = false) {
        // prepare does what the bank's thread would do ahead of time. createHalf then decides what
        // comes first, and only ArmTimer runs deferredHalf at once, in place of the timer firing.
        if (prepared) startup->prepare();
        first = startup->createHalf();
        if (first == Startup::First::ArmTimer) startup->deferredHalf();
    }
};

} // namespace

TEST(Startup, FailureRows) {
    struct Case {
        const char* name;
        QString yaml; // empty: no bank at all
        std::function<void(const QString& dir, authoring::BuildOptions&)> options;
        std::function<void(const QString& bankPath)> damage;
        QStringList messages;
        Startup::First first;
        Startup::Outcome outcome;
        QStringList events;
    };
    const QString missingPrefix = "不存在数据文件-";
    // Each row builds a bank from yaml, lets options change the build and damage change the built
    // file. It then checks the prompter messages, what createHalf returned, the final outcome and
    // the host events.
    const QList<Case> cases = {
        {"missing bank",
         {},
         {},
         {},
         {"<missing>"},
         Startup::First::ArmTimer,
         Startup::Outcome::Closed,
         {"close"}},
        {"wrong password",
         yamlOf(""),
         [](const QString&, authoring::BuildOptions& o) { o.password = "not-the-bank-password"; },
         {},
         {msgBankConnect(), kMsgTreeMissing},
         Startup::First::Close,
         Startup::Outcome::CloseCaption,
         {}},
        {"missing tree row",
         yamlOf(""),
         [](const QString&, authoring::BuildOptions& o) {
             // Deleting the tree row before commit leaves a bank with no tree, which yields only
             // kMsgTreeMissing.
             o.beforeCommit = [](Database& db) { db.exec("delete from init where mark='tree'"); };
         },
         {},
         {kMsgTreeMissing},
         Startup::First::Close,
         Startup::Outcome::CloseCaption,
         {}},
        {"data version 4.7.2",
         yamlOf("  data_version: \"4.7.2\"\n"),
         {},
         {},
         {},
         Startup::First::Deferred,
         Startup::Outcome::DeferredClose,
         {"post:504"}},
        {"data version 5",
         yamlOf("  data_version: \"5\"\n"),
         {},
         {},
         {},
         Startup::First::Deferred,
         Startup::Outcome::DeferredClose,
         {"post:504"}},
        {"changed byte",
         yamlOf(""),
         {},
         [](const QString& bank) {
             QFile f(bank);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             // One byte at offset 2000 is overwritten. The creation half still arms the timer, and
             // 501 is posted from the deferred half.
             f.seek(2000);
             f.write("\x7f", 1);
         },
         {},
         Startup::First::ArmTimer,
         Startup::Outcome::DeferredClose,
         {"post:501"}},
        {"damaged consistency record",
         yamlOf(""),
         [](const QString&, authoring::BuildOptions& o) {
             // With the consistency record gone, the main window is still shown, and 501 is posted
             // only after "main".
             o.beforeCommit = [](Database& db) { db.exec("delete from init where mark='fien'"); };
         },
         {},
         {},
         Startup::First::ArmTimer,
         Startup::Outcome::DeferredClose,
         {"tree", "nobanner", "select", "main", "post:501"}},
        {"editing bank",
         yamlOf("  mode: editing\n"),
         {},
         {},
         {},
         Startup::First::ArmTimer,
         Startup::Outcome::LoginOnly,
         {"login:editing"}},
        {"tree text two levels deeper",
         yamlOf(""),
         [](const QString& dir, authoring::BuildOptions& o) {
             // The packed tree file replaces the tree row's nl value inside the build's
             // transaction.
             const QByteArray blob = packedTreeFile(treeFileTwoLevelsDeeper(), dir + "/scratch");
             o.beforeCommit = [blob](Database& db) {
                 db.exec("update init set nl=? where mark='tree'", {blob});
             };
         },
         {},
         {kMsgTreeInvalid},
         Startup::First::ArmTimer,
         Startup::Outcome::Closed,
         {"close"}},
    };
    // The id names the bank's files: one that leaves their folder is refused before anything is written.
    const QString badId = "a/../b";
    // These rows are kept apart from cases and joined to them in the loop by "cases + more".
    QList<Case> more = {
        {"bank id with /../",
         yamlOf(""),
         [badId](const QString& dir, authoring::BuildOptions& o) {
             // The bad id travels in the block at the head of the tree file.
             const QByteArray blob = packedTreeFile(treeFileTwoLevelsDeeper(badId), dir + "/scratch");
             o.beforeCommit = [blob](Database& db) {
                 db.exec("update init set nl=? where mark='tree'", {blob});
             };
         },
         {},
         {msgBankIdRefused(badId)},
         Startup::First::Close,
         Startup::Outcome::CloseCaption,
         {}},
        {"answer folder is a planted link",
         yamlOf(""),
         [](const QString& dir, authoring::BuildOptions&) {
             // appdata/kysoftdb is made a link to elsewhere before start; Startup must close and
             // write nothing through it.
             QDir().mkpath(dir + "/appdata");
             QDir().mkpath(dir + "/elsewhere");
             QFile::link(dir + "/elsewhere", dir + "/appdata/kysoftdb");
         },
         {},
         {"<refused>"},
         Startup::First::ArmTimer,
         Startup::Outcome::Closed,
         {"close"}},
    };
    // Each case the same whether the bank's thread read the tree row ahead or the creation half unpacks it.
    for (const Case& c : cases + more)
        for (const bool prepared : {false, true}) {
            // The two traces name both the row and the mode in any failure.
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(prepared ? "prepared" : "unpacked");
            StartRun run;
            QString bank;
            if (!c.yaml.isEmpty()) {
                authoring::BuildOptions options;
                if (c.options) c.options(run.folder(), options);
                // An empty yaml leaves no bank file at all, which is the missing-bank row.
                bank = sjtest::buildFixtureBank(c.yaml, run.folder(), options);
                ASSERT_FALSE(bank.isEmpty());
                if (c.damage) c.damage(bank);
            }
            run.start(prepared);
            QStringList expectedMessages = c.messages;
            // "<missing>" becomes the real message, which holds the bank path with native
            // separators. "<refused>" only checks how the message starts, since the rest carries
            // the error text.
            if (expectedMessages == QStringList{"<missing>"})
                expectedMessages =
                    QStringList{msgBankMissing(QDir::toNativeSeparators(run.paths.bankPath()))};
            if (expectedMessages == QStringList{"<refused>"}) {
                ASSERT_EQ(run.prompter.messages.size(), 1);
                EXPECT_TRUE(run.prompter.messages[0].startsWith(msgUserDataRefused({})));
                EXPECT_TRUE(QDir(run.folder() + "/elsewhere").isEmpty()); // nothing written through it
            } else {
                EXPECT_EQ(run.prompter.messages, expectedMessages);
            }
            EXPECT_EQ(run.first, c.first);
            EXPECT_EQ(run.startup->outcome(), c.outcome);
            EXPECT_EQ(run.host.events, c.events);
        }
}

TEST(Startup, DataVersionComparesAsText) {
    struct Case {
        const char* version;
        bool tooNew;
    } cases[] = {{"4.7.1", false}, {"4.7.2", true}, {"5", true},
                 {"10.0", false},  {"1.4", false},  {"4.8", true}};
    // Versions compare as text, not as numbers. "10.0" sorts before "4.7.2" because '1' < '4', so
    // it is not too new, while "4.8" and "5" sort after it and are.
    for (const Case& c : cases)
        EXPECT_EQ(Startup::dataVersionTooNew(c.version), c.tooNew) << c.version;

    // A bank of version 10.0 starts.
    StartRun run;
    // A bank with version "10.0" then starts normally, with no messages.
    ASSERT_FALSE(sjtest::buildFixtureBank(yamlOf("  data_version: \"10.0\"\n"), run.folder()).isEmpty());
    run.start();
    EXPECT_EQ(run.startup->outcome(), Startup::Outcome::MainWindowShown);
    EXPECT_TRUE(run.prompter.messages.isEmpty());
}

TEST(Startup, PaperBankStartsAndCloses) {
    StartRun run("param:第一节");
    sjtest::writeFile(run.folder() + "/banner/top.htm", "<html><body>题库横幅</body></html>");
    sjtest::writeFile(run.folder() + "/softpz.ini",
                      "[softinfo]\nprint=1\n[mainweb]\nST01=http://news.example/\n");
    ASSERT_FALSE(sjtest::buildFixtureBank(yamlOf("", R"(
settings: softpz.ini
banner:
  page: banner/top.htm
  height: 120
)"),
                                          run.folder())
                     .isEmpty());
    // An empty deleteall file in the bank folder is a marker; after start, a deleteall~1 exists
    // beside it.
    sjtest::writeFile(run.folder() + "/deleteall", "");
    run.start();
    EXPECT_TRUE(run.prompter.messages.isEmpty()) << run.prompter.messages.join("|").toStdString();
    EXPECT_EQ(run.host.events, QStringList({"tree", "banner", "select", "auto:1", "main"}));
    EXPECT_EQ(run.startup->outcome(), Startup::Outcome::MainWindowShown);
    EXPECT_EQ(run.startup->postedCode(), 0);

    const Startup& s = *run.startup;
    EXPECT_EQ(s.block().bankId, "ST01");
    EXPECT_TRUE(s.settings().printButton);
    EXPECT_EQ(s.banner().height, 120);
    EXPECT_TRUE(s.banner().visible);
    EXPECT_FALSE(s.paper().has_value());
    // Three question nodes: two chapters and one section.
    EXPECT_EQ(s.tree().nodes(TreeKind::Question).size(), 3);
    EXPECT_EQ(s.bankTitle(), "第一章"); // no predefined paper: the first chapter
    EXPECT_EQ(s.paths().workFolder, run.folder() + "/temp/lzkssofttmp/");
    // The answer and statistics databases given to the data module sit under appdata and are named
    // after the block's bank id.
    EXPECT_EQ(run.dm.answerPath, run.folder() + "/appdata/kysoftdb/ST01.db1");
    EXPECT_EQ(run.dm.statsPath, run.folder() + "/appdata/kysoftdb/ST01tj.db");
    EXPECT_EQ(s.paths().savedPasswordFile, run.folder() + "/appdata/lzsj/lzmmST01");
    EXPECT_TRUE(QFile::exists(run.folder() + "/deleteall~1")); // the reset marker ran
    EXPECT_TRUE(QFile::exists(run.paths.paperRunList));

    ASSERT_TRUE(QDir(s.paths().workFolder).exists());
    // closeDown removes the work folder. The first work folder, used before the switch to the
    // paper bank, must also be gone or empty.
    run.startup->closeDown();
    EXPECT_FALSE(QDir(s.paths().workFolder).exists());
    // Nothing is left in the first work folder either.
    const QDir first(run.folder() + "/temp/lzkssoft");
    EXPECT_TRUE(!first.exists() || first.isEmpty())
        << first.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
}

// The trees the window gets are the same whether the bank's thread built them ahead or the deferred half
// builds them, with the outline shown and hidden.
TEST(Startup, TreesReadAheadAreTheUnpackedTrees) {
    // The dump opens with whether the outline was loaded. Then, for each kind, it gives one line
    // per node with its fields, followed by the selected index and "--".
    const auto dump = [](const ChapterTree& tree) {
        QStringList out{QString::number(tree.outlineLoaded())};
        for (const TreeKind kind : {TreeKind::Question, TreeKind::Outline}) {
            for (const ChapterNode& n : tree.nodes(kind))
                out << QStringLiteral("%1|%2|%3|%4|%5|%6")
                           .arg(n.text)
                           .arg(n.parent)
                           .arg(n.record)
                           .arg(n.image)
                           .arg(n.expanded)
                           .arg(n.level);
            out << QString::number(tree.selected(kind)) << "--";
        }
        return out;
    };
    for (const char* hidden : {"0", "1"}) {
        SCOPED_TRACE(hidden);
        // Indexed by the prepared flag: trees[false] is the unpacked result and trees[true] the
        // one read ahead.
        QStringList trees[2];
        for (const bool prepared : {false, true}) {
            StartRun run;
            sjtest::writeFile(run.folder() + "/softpz.ini",
                              QByteArray("[softinfo]\ntkdgml=") + hidden + "\n");
            ASSERT_FALSE(
                sjtest::buildFixtureBank(yamlOf("", "settings: softpz.ini\n"), run.folder()).isEmpty());
            run.start(prepared);
            EXPECT_TRUE(run.prompter.messages.isEmpty()) << run.prompter.messages.join("|").toStdString();
            // tkdgml=1 sets hideBankAndOutline, and the outline is then not loaded at all.
            EXPECT_EQ(run.startup->settings().hideBankAndOutline, QByteArray(hidden) == "1");
            EXPECT_EQ(run.startup->tree().outlineLoaded(), QByteArray(hidden) == "0");
            trees[prepared] = dump(run.startup->tree());
        }
        EXPECT_EQ(trees[true], trees[false]);
        EXPECT_GT(trees[false].size(), 4);
    }
}

TEST(Startup, PredefinedPaperWithStudentLogin) {
    struct Case {
        bool login;
        QStringList events;
    } cases[] = {
        {true, {"tree", "nobanner", "paper:模拟考试", "login:student", "select"}},
        {false, {"tree", "nobanner", "paper:模拟考试", "select", "main"}},
    };
    // With login, the events stop at "select": the student login window comes in place of the main
    // window, and the outcome is LoginOnly.
    for (const Case& c : cases) {
        StartRun run;
        const QString paper = QString(R"(
paper:
  name: 模拟考试
  minutes: 90
  prompt: 请输入姓名
  login: %1
  save_password: true
)")
                                  .arg(c.login ? "true" : "false");
        ASSERT_FALSE(sjtest::buildFixtureBank(yamlOf("", paper), run.folder()).isEmpty());
        run.start();
        EXPECT_EQ(run.host.events, c.events);
        ASSERT_TRUE(run.startup->paper().has_value());
        const PredefinedPaper& p = *run.startup->paper();
        EXPECT_EQ(p.minutes, 90);
        // 90 minutes give 90 × 60 = 5400 seconds.
        EXPECT_EQ(p.answerSeconds(), 5400);
        EXPECT_EQ(p.answerTimeCaption(), QString("答题时间:90分钟"));
        EXPECT_TRUE(p.savePassword);
        // The paper's name becomes the bank title, instead of the first chapter.
        EXPECT_EQ(run.startup->bankTitle(), "模拟考试");
        if (c.login) {
            EXPECT_EQ(run.startup->outcome(), Startup::Outcome::LoginOnly);
            EXPECT_TRUE(run.host.login.studentPanel);
            EXPECT_TRUE(run.host.login.showSavePassword);
            EXPECT_EQ(run.host.login.prompt, QString("请输入姓名"));
        }
    }
}

TEST(Startup, SampleBankStarts) {
    // SAMPLE_BANK is a path fixed at build time, and the test is skipped when that file was not
    // built.
    const QString sample = QStringLiteral(SAMPLE_BANK);
    if (!QFile::exists(sample)) GTEST_SKIP() << "sample bank not built";
    StartRun run;
    QDir().mkpath(run.folder() + "/data");
    // The sample is copied to bankPath, which is data/kydata.gdb under the program folder; that is
    // why the data folder is made first.
    ASSERT_TRUE(QFile::copy(sample, run.paths.bankPath()));
    run.start();
    EXPECT_TRUE(run.prompter.messages.isEmpty()) << run.prompter.messages.join("|").toStdString();
    EXPECT_EQ(run.startup->postedCode(), 0);
    EXPECT_TRUE(run.host.events.contains("tree"));
    EXPECT_FALSE(run.startup->tree().nodes(TreeKind::Question).isEmpty());
    EXPECT_TRUE(run.startup->tree().outlineLoaded());
    EXPECT_FALSE(run.startup->tree().nodes(TreeKind::Outline).isEmpty());
    // "main" is the last event recorded.
    EXPECT_EQ(run.host.events.last(), "main");
}
