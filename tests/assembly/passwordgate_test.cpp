// SPDX-License-Identifier: GPL-3.0-or-later
// The password gate: when a password is needed, the dialog, right and wrong entries, the saved hashed
// password, the random subset after a wrong take-questions password; and the predefined paper.
#include "assembly/passwordgate.h"
#include "assembly/passwordrecord.h"
#include "assembly/predefinedpaper.h"
#include "assemblyfixture.h"
#include "base/inifile.h"
#include "browse/treefile.h"

#include <QFile>
#include <vector>

using namespace sj;

namespace {

// Stores each dialog request and counts closes, so a test can check whether the gate opened or
// closed the password dialog and with what prompt and contacts.
class FakeAsker : public PasswordAsker {
public:
    void openPasswordDialog(const PasswordDialogRequest& r) override { opened << r; }
    void closePasswordDialog() override { ++closed; }
    QList<PasswordDialogRequest> opened;
    int closed = 0;
};

// Stores the purposes rerun after an accepted password and the sizes of random papers drawn after
// a refused one, and counts how often the main window is raised.
class FakeActions : public GuardedActions {
public:
    void rerun(int purpose) override { reruns << purpose; }
    void drawRandomPaper(int count) override { randomPapers << count; }
    void raiseMainWindow() override { ++raised; }
    QList<int> reruns, randomPapers;
    int raised = 0;
};

// Tree: 0 第一章 -> 1 第一节, 2 第二节; 3 第二章.
class GateFixture : public ::testing::Test {
protected:
    // The take-questions record is built from "1234" and the grading record from "5678"; each node
    // gets an empty NodeRecord, so no password flag is set until a test sets one.
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        block.takePasswordRecord = makePasswordRecord("1234");
        block.gradePasswordRecord = makePasswordRecord("5678");
        nodes = {{0, "第一章", -1}, {1, "第一节", 0}, {1, "第二节", 0}, {0, "第二章", -1}};
        records.resize(4);
        gate.bankId = "GATE01";
        // Nothing exists under tmp/temp yet, so the saved-password file resolves to the appdata
        // folder, as the SavedPasswordFile test below shows.
        gate.savedPasswordFile =
            savedPasswordFilePath(tmp.filePath("temp"), tmp.filePath("appdata/lzsj"), "GATE01");
        gate.prompt = "请向老师索取密码";
        gate.contacts.tel = "010-1";
    }
    // Bundles what the gate inspects: the tree, its records, the selected node index, whether the
    // grid holds conditions and the scope.
    GateQuery query(int selected, bool conditions = false, Scope scope = Scope::CurrentChapter) const {
        return GateQuery{&nodes, &records, selected, conditions, scope};
    }
    // Reads a key from the bank's section of the saved-password file, giving an empty string when
    // the file or key is absent.
    QString saved(const QString& key) const {
        return readinifile(gate.savedPasswordFile, "GATE01", QString(), key);
    }

    QTemporaryDir tmp;
    StartupBlock block;
    QVector<TreeNode> nodes;
    QVector<NodeRecord> records;
    AssemblyState state;
    sjtest::RecordingPrompter prompter{true};
    FakeAsker asker;
    FakeActions actions;
    // Declared last so the block, state and fakes it is built from are constructed before it.
    PasswordGate gate{block, state, prompter, asker, actions};
};

TEST_F(GateFixture, WhenAPasswordIsNeeded) {
    struct Case {
        const char* name;
        int purpose;
        int selected;
        bool conditions;
        Scope scope;
        int takeFlagOn, gradeFlagOn; // node with byte 197 / 198 set, -1 none
        quint8 startKind;
        int scopeMark;
        bool takeSet, gradeSet;
        bool needed;
    };
    // With the current-chapter scope only the selected node's own flag counts, so a flag on
    // sibling node 2 is ignored. Selected chapter 0 reaches node 2 through the branch scope only
    // when the grid has conditions. A flag without a password set never asks for one. Purpose 13
    // asks for a password with startKind 3 even without flags, and purpose 3 does so when
    // scopeMark is 3.
    const QList<Case> cases = {
        {"no flag", 1, 1, false, Scope::CurrentChapter, -1, -1, 0, 0, true, true, false},
        {"node flag", 16, 1, false, Scope::CurrentChapter, 1, -1, 0, 0, true, true, true},
        {"node flag, no password", 1, 1, false, Scope::CurrentChapter, 1, -1, 0, 0, false, true, false},
        {"sibling flag", 11, 1, false, Scope::CurrentChapter, 2, -1, 0, 0, true, true, false},
        {"branch with conditions", 1, 0, true, Scope::ChapterBranch, 2, -1, 0, 0, true, true, true},
        {"branch without conditions", 1, 0, false, Scope::ChapterBranch, 2, -1, 0, 0, true, true, false},
        {"all chapters with conditions", 12, 1, true, Scope::AllChapters, 3, -1, 0, 0, true, true, true},
        {"whole bank paper", 13, 1, false, Scope::CurrentChapter, -1, -1, 3, 0, true, true, true},
        {"grade, typed condition", 3, 1, false, Scope::CurrentChapter, -1, -1, 0, 3, true, true, true},
        {"grade, node practice", 3, 1, false, Scope::CurrentChapter, -1, -1, 0, 0, true, true, false},
        {"grade, subtree flag", 3, 0, false, Scope::CurrentChapter, -1, 2, 0, 0, true, true, true},
        {"grade, no password", 3, 1, false, Scope::CurrentChapter, -1, 1, 3, 2, true, false, false},
    };
    for (const Case& c : cases) {
        // Records and both password records are rebuilt for every case, so flags and passwords
        // from the previous case do not carry over.
        records = QVector<NodeRecord>(4);
        if (c.takeFlagOn >= 0) records[c.takeFlagOn].needTakePassword = true;
        if (c.gradeFlagOn >= 0) records[c.gradeFlagOn].needGradePassword = true;
        block.startKind = c.startKind;
        state.scopeMark = c.scopeMark;
        block.takePasswordRecord = makePasswordRecord(c.takeSet ? "1234" : "");
        block.gradePasswordRecord = makePasswordRecord(c.gradeSet ? "5678" : "");
        EXPECT_EQ(gate.passwordNeeded(c.purpose, query(c.selected, c.conditions, c.scope)), c.needed)
            << c.name;
    }
}

TEST_F(GateFixture, NoPasswordNeededLetsTheActionGoOn) {
    // With no flag set the gate returns true at once and never opens the dialog.
    EXPECT_TRUE(gate.passwordGate(1, query(1)));
    EXPECT_TRUE(asker.opened.isEmpty());
}

TEST_F(GateFixture, RightEntryIsSavedHashedAndReruns) {
    records[1].needTakePassword = true;
    state.randomDrawCount = 15;
    // A needed password makes the gate return false: the action stops here and goes on only
    // through rerun once checkPassword accepts an entry.
    EXPECT_FALSE(gate.passwordGate(1, query(1)));
    ASSERT_EQ(asker.opened.size(), 1);
    EXPECT_EQ(asker.opened[0].prompt, "请向老师索取密码");
    EXPECT_EQ(asker.opened[0].contacts.tel, "010-1");

    // A right entry reruns purpose 1, raises the window, closes the dialog and resets the draw
    // count from 15 to 0; the record's first byte is then expected to read 17, and no message is
    // shown.
    EXPECT_TRUE(gate.checkPassword("1234", false));
    EXPECT_EQ(actions.reruns, QList<int>({1}));
    EXPECT_EQ(actions.raised, 1);
    EXPECT_EQ(asker.closed, 1);
    EXPECT_EQ(state.randomDrawCount, 0);
    EXPECT_EQ(quint8(block.takePasswordRecord[0]), 17);
    EXPECT_TRUE(prompter.messages.isEmpty());
    // Saved, but not in the clear; it stands for the password.
    const QString stored = saved("opmm");
    EXPECT_TRUE(stored.startsWith("sha256$"));
    EXPECT_FALSE(sjtest::readFile(gate.savedPasswordFile).contains("1234"));
    EXPECT_TRUE(savedPasswordMatches(stored, "1234"));
    EXPECT_FALSE(savedPasswordMatches(stored, "12345"));
    // Accepted for the rest of the run.
    EXPECT_TRUE(gate.passwordGate(16, query(1)));
}

TEST_F(GateFixture, WrongEntries) {
    records[1].needTakePassword = true;
    records[1].needGradePassword = true;
    state.scopeMark = 1;
    struct Case {
        int purpose, randomCount;
        bool silent;
        QStringList messages;
        QList<int> randomPapers;
        int closed;
    };
    // Only purpose 1 with a nonzero draw count turns a wrong entry into a random paper of that
    // many questions and closes the dialog. A count of 0 or any other purpose only shows "密码错误"
    // and keeps the dialog open, and a silent check shows nothing.
    const QList<Case> cases = {
        {1, 15, false, {"密码错误，只能随机组卷15道题"}, {15}, 1},
        {1, 0, false, {"密码错误"}, {}, 0},   // the dialog stays open
        {16, 15, false, {"密码错误"}, {}, 0}, // the subset is for assembly only
        {3, 15, false, {"密码错误"}, {}, 0},
        {1, 15, true, {}, {}, 0},
    };
    for (const Case& c : cases) {
        prompter.clear();
        actions.randomPapers.clear();
        asker.closed = 0;
        state.randomDrawCount = c.randomCount;
        EXPECT_FALSE(gate.passwordGate(c.purpose, query(1)));
        // Each purpose is given the other record's password: "1234" for purpose 3, whose password
        // is "5678", and "5678" for the rest, so every entry is wrong.
        EXPECT_FALSE(gate.checkPassword(c.purpose == 3 ? "1234" : "5678", c.silent));
        EXPECT_EQ(prompter.messages, c.messages) << c.purpose;
        // As vectors: Qt 6.4 compares two empty lists with memcmp on null pointers, which the undefined-
        // behaviour sanitizer stops at.
        EXPECT_EQ(std::vector<int>(actions.randomPapers.begin(), actions.randomPapers.end()),
                  std::vector<int>(c.randomPapers.begin(), c.randomPapers.end()));
        EXPECT_EQ(asker.closed, c.closed);
    }
    // A wrong entry reruns nothing and never creates the saved-password file.
    EXPECT_TRUE(actions.reruns.isEmpty());
    EXPECT_FALSE(QFile::exists(gate.savedPasswordFile));
}

TEST_F(GateFixture, SavedPasswordIsCheckedSilently) {
    records[1].needGradePassword = true;
    state.scopeMark = 1;
    // A hash of the right password: accepted without the dialog, the action is rerun.
    ASSERT_TRUE(writeinifile(gate.savedPasswordFile, "GATE01", hashSavedPassword("5678"), "pgmm"));
    const QString before = saved("pgmm");
    // Even when the saved password matches, the gate returns false: the action goes on through the
    // rerun, not through this call.
    EXPECT_FALSE(gate.passwordGate(3, query(1)));
    EXPECT_TRUE(asker.opened.isEmpty());
    EXPECT_EQ(actions.reruns, QList<int>({3}));
    EXPECT_EQ(quint8(block.gradePasswordRecord[0]), 19);
    // A hash that is already stored and accepted is not written again.
    EXPECT_EQ(saved("pgmm"), before);

    // An old value in the clear works once and is rewritten hashed; a wrong one leads to the dialog.
    records[1].needTakePassword = true;
    // "0000" is not the take password, so the dialog opens, and the check behind it shows no
    // message.
    ASSERT_TRUE(writeinifile(gate.savedPasswordFile, "GATE01", "0000", "opmm"));
    EXPECT_FALSE(gate.passwordGate(1, query(1)));
    EXPECT_EQ(asker.opened.size(), 1);
    EXPECT_TRUE(prompter.messages.isEmpty());
    block.takePasswordRecord = makePasswordRecord("1234");
    // A clear-text "1234" is accepted without a second dialog (opened stays at 1) and reruns
    // purpose 1; it is then stored again as a sha256$ hash.
    ASSERT_TRUE(writeinifile(gate.savedPasswordFile, "GATE01", "1234", "opmm"));
    EXPECT_FALSE(gate.passwordGate(1, query(1)));
    EXPECT_EQ(asker.opened.size(), 1);
    EXPECT_EQ(actions.reruns, QList<int>({3, 1}));
    EXPECT_TRUE(saved("opmm").startsWith("sha256$"));
    EXPECT_TRUE(savedPasswordMatches(saved("opmm"), "1234"));
}

TEST_F(GateFixture, DamagedRecordRefusesEveryEntry) {
    records[1].needTakePassword = true;
    // Flipping bits of byte 19 damages the record, so even the right password "1234" is refused
    // with "密码错误".
    block.takePasswordRecord[19] = char(block.takePasswordRecord[19] ^ 0x55);
    EXPECT_FALSE(gate.passwordGate(1, query(1)));
    EXPECT_FALSE(gate.checkPassword("1234", false));
    EXPECT_EQ(prompter.messages, QStringList({"密码错误"}));
}

TEST(SavedPasswordFile, TempFolderFirstThenUserData) {
    QTemporaryDir tmp;
    const QString temp = tmp.filePath("t"), data = tmp.filePath("d");
    // With no lzmm<id> file in the temp folder the path lies in the data folder. Once that file
    // exists, the temp path wins, and a trailing slash on the folder does not double the
    // separator.
    EXPECT_EQ(savedPasswordFilePath(temp, data, "B1"), data + "/lzmmB1");
    sjtest::writeFile(temp + "/lzmmB1", "[B1]\n");
    EXPECT_EQ(savedPasswordFilePath(temp + "/", data, "B1"), temp + "/lzmmB1");
    // A sha256$-prefixed value with nothing after the separators matches no password.
    EXPECT_FALSE(savedPasswordMatches("sha256$$", "x"));
    EXPECT_NE(hashSavedPassword("x"), hashSavedPassword("x")); // salted
}

TEST(OptionCodes, RandomDrawCount) {
    // The count is the number between "sjqt;" and the next "end;", with blanks trimmed. A missing
    // "end;", an empty, non-numeric or negative value gives 0, and an "end;" that comes before
    // "sjqt;" is skipped.
    const QList<std::pair<QString, int>> cases = {
        {"", 0},
        {"clearda;", 0},
        {"sjqt;15end;", 15},
        {"clearda;sjqt;7end;nozj;", 7},
        {"sjqt;end;", 0},
        {"sjqt;abcend;", 0},
        {"sjqt;15", 0},
        {"end;sjqt;3end;", 3},
        {"sjqt;-4end;", 0},
        {"sjqt; 12 end;", 12},
    };
    for (const auto& [options, n] : cases)
        EXPECT_EQ(randomDrawCountOf(options), n) << options.toStdString();
    EXPECT_TRUE(hasOptionCode("a;clearda;", kOptionClearAnswers));
    EXPECT_FALSE(hasOptionCode("clear;", kOptionClearAnswers));
}

TEST(PredefinedPaper, ReadFromTheBank) {
    QTemporaryDir tmp;
    const QString withPaper = QString(sjtest::kAssemblyBank) + R"(
paper:
  name: 2026年模拟考试
  minutes: 90
  prompt: 请输入姓名和学号
  login: true
  any_name: true
  save_password: true
  hide_ranges: true
  percentage: true
  options: "clearda;sjqt;15end;"
  options2: "nolitter;"
  questions: ["00001"]
)";
    Tdm1 dm;
    dm.bankPath = sjtest::buildFixtureBank(withPaper, tmp.path());
    ASSERT_EQ(dm.openBank(0), 1);
    const std::optional<PredefinedPaper> read = PredefinedPaper::readFirst(dm);
    ASSERT_TRUE(read.has_value());
    const PredefinedPaper& p = *read;
    EXPECT_EQ(p.name, "2026年模拟考试");
    EXPECT_EQ(p.prompt, "请输入姓名和学号");
    // 90 minutes gives 90 × 60 = 5400 seconds and the caption "答题时间:90分钟".
    EXPECT_EQ(p.answerSeconds(), 5400);
    EXPECT_EQ(p.answerTimeCaption(), "答题时间:90分钟");
    // Both values come from the options string "clearda;sjqt;15end;": sjqt gives the 15, and its
    // clearda entry makes clearAnswersOnClose true.
    EXPECT_EQ(p.randomDrawCount, 15);
    EXPECT_TRUE(p.clearAnswersOnClose());
    EXPECT_EQ(p.options2, "nolitter;");
    EXPECT_TRUE(p.percentage && p.savePassword && p.anyName && p.hideRanges && p.studentLogin);

    QTemporaryDir other;
    Tdm1 plain;
    plain.bankPath = sjtest::buildFixtureBank(sjtest::kAssemblyBank, other.path());
    ASSERT_EQ(plain.openBank(0), 1);
    // A bank without a paper section gives no paper, and a default paper has no time caption.
    EXPECT_FALSE(PredefinedPaper::readFirst(plain).has_value());
    EXPECT_EQ(PredefinedPaper{}.answerTimeCaption(), "");
}

} // namespace
