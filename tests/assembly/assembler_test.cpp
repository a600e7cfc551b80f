// SPDX-License-Identifier: GPL-3.0-or-later
// Assembly against a fixture bank: the whole-scope query by scope, the ranges against a prepared answer
// sheet, the draw by conditions into zjt, the node practice set, the two-part draw and failures.
#include "assembly/passwordgate.h"
#include "assemblyfixture.h"
#include "browse/chaptertree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace sj;
using sjtest::AssemblyFixture;

namespace {

// Each case reuses the same assembler, overwriting scope, whole-bank flag and limit, then reads
// the set from the latest build. The expected lists are in bank numbering order. With the
// whole-bank flag set, CurrentChapter still yields all five complete questions, so the flag
// outweighs the chapter scope.
TEST_F(AssemblyFixture, WholeScopeFollowsTheScopeInBankOrder) {
    struct Case {
        Scope scope;
        bool wholeBank;
        int limit;
        QStringList numbers;
    };
    // A limit of 0 leaves the scope uncapped. A limit of 3 cuts ChapterBranch's four questions to
    // the first three in bank order, and drawLimit must record the limit used.
    const QList<Case> cases = {
        {Scope::CurrentChapter, false, 0, {"00001", "00002"}},
        {Scope::ChapterBranch, false, 0, {"00001", "00002", "00003", "00004"}},
        {Scope::AllChapters, false, 0, {"00001", "00002", "00003", "00004", "00005"}}, // 00006 incomplete
        {Scope::CurrentChapter, true, 0, {"00001", "00002", "00003", "00004", "00005"}},
        {Scope::ChapterBranch, false, 3, {"00001", "00002", "00003"}},
    };
    for (const Case& c : cases) {
        assembler.conditions.scope = c.scope;
        assembler.bank.wholeBankPaper = c.wholeBank;
        ASSERT_TRUE(assembler.createPaper(c.limit));
        const WorkingSet& set = host.built.last();
        EXPECT_EQ(set.source, WorkingSet::Source::Bank);
        EXPECT_EQ(set.ids, ids(c.numbers)) << int(c.scope) << " limit " << c.limit;
        EXPECT_EQ(assembler.state.drawLimit, c.limit);
    }
    // A successful run shows no message, and its last busy call switches the busy state off again.
    EXPECT_TRUE(prompter.messages.isEmpty());
    EXPECT_EQ(host.busyCalls.last(), false);
}

// Order is random here, so only the size and membership in the five complete questions are
// checked.
TEST_F(AssemblyFixture, RandomDrawCountGivesARandomSubsetOfTheScope) {
    assembler.conditions.scope = Scope::AllChapters;
    assembler.state.randomDrawCount = 3;
    QVariantList params;
    // The query built for a random draw count orders by random(); the same limit and parameter
    // list feed it.
    EXPECT_TRUE(assembler.wholeScopeSql(3, &params).contains("order by random()"));
    ASSERT_TRUE(assembler.createPaper(3));
    const QVector<qlonglong> got = host.built.last().ids;
    ASSERT_EQ(got.size(), 3);
    const QVector<qlonglong> all = ids({"00001", "00002", "00003", "00004", "00005"});
    for (qlonglong id : got)
        EXPECT_TRUE(all.contains(id));
}

// The fixture gains an answer sheet written through the encrypted answer database before each
// range test.
class RangeFixture : public AssemblyFixture {
protected:
    // Sub-question ids of the compound 00005 are found by their parent glid. One of its
    // sub-question rows has a right mark; the other has a null answer and a wrong mark.
    void prepareSheet() {
        const qlonglong q5 = idOf("00005");
        writeAnswerSheet({
            {idOf("00001"), 0, QString("A"), "对", "1"},
            {idOf("00002"), 0, QString("B"), "错", "2"},
            {idOf("00003"), 0, QString(""), "", "0"}, // placed in a paper, not answered
            {q5, 0, QString(""), "", "3"},
            {idOf("00001", q5), q5, QString("A"), "对", "3"},
            {idOf("00002", q5), q5, QVariant(), "错", "3"},
        });
    }
};

TEST_F(RangeFixture, RangesAgainstTheAnswerSheet) {
    prepareSheet();
    assembler.conditions.scope = Scope::AllChapters;
    // 00005 appears in every range, since its own row has no answer and its sub-question rows
    // carry them. 00003, whose row has an empty answer and ttbz "0", falls in NotDone but not in
    // LastPaper. 00004 has no row at all.
    const QList<std::pair<Range, QStringList>> cases = {
        {Range::NotDone, {"00003", "00004", "00005"}},
        {Range::Done, {"00001", "00002", "00005"}},
        {Range::Right, {"00001", "00005"}},
        {Range::Wrong, {"00002", "00005"}},
        {Range::LastPaper, {"00001", "00002", "00005"}},
    };
    for (const auto& [range, numbers] : cases) {
        assembler.conditions.range = range;
        // Any range other than All builds from the working paper, not from the bank as the
        // whole-scope draw does.
        ASSERT_TRUE(assembler.createPaper(0)) << rangeText(range).toStdString();
        const WorkingSet& set = host.built.last();
        EXPECT_EQ(set.source, WorkingSet::Source::WorkingPaper);
        EXPECT_EQ(set.ids, ids(numbers)) << rangeText(range).toStdString();
    }
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('|').toStdString();
    // The answer sheet's connection must be closed again once the draws are done.
    EXPECT_FALSE(dm.ansiConnection.isOpen());
}

// No sheet is written here, so NotDone yields the whole branch. Done still succeeds, but with an
// empty set.
TEST_F(RangeFixture, WithoutAnAnswerSheetNothingWasAnswered) {
    assembler.conditions.scope = Scope::ChapterBranch;
    assembler.conditions.range = Range::NotDone;
    ASSERT_TRUE(assembler.createPaper(0));
    EXPECT_EQ(host.built.last().ids, ids({"00001", "00002", "00003", "00004"}));
    assembler.conditions.range = Range::Done;
    ASSERT_TRUE(assembler.createPaper(0));
    EXPECT_TRUE(host.built.last().ids.isEmpty());
}

TEST_F(RangeFixture, AnUnreadableAnswerSheetIsNeverReadAsEmpty) {
    // Routes the data module's own messages to the prompter, so the single failure message can be
    // counted.
    dm.messageSink = [this](const QString& m) { prompter.message(m); };
    // 4096 bytes of filler stand in for a sheet that cannot be opened as a database.
    sjtest::writeFile(dm.answerPath, QByteArray(4096, 'x'));
    assembler.conditions.scope = Scope::AllChapters;
    assembler.conditions.range = Range::NotDone;
    const qsizetype builds = host.built.size();
    EXPECT_FALSE(assembler.createPaper(0));
    EXPECT_EQ(host.built.size(), builds); // no paper of "every question never answered"
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].contains(dm.answerPath)) << prompter.messages[0].toStdString();
    // The damaged sheet is kept beside; the next draw starts from a fresh one.
    EXPECT_EQ(QDir(QFileInfo(dm.answerPath).absolutePath()).entryList({"*.damaged-*"}, QDir::Files).size(),
              1);
    // The damaged file was moved aside, so this draw reads no sheet and NotDone gives all five
    // complete questions.
    ASSERT_TRUE(assembler.createPaper(0));
    EXPECT_EQ(host.built.last().ids, ids({"00001", "00002", "00003", "00004", "00005"}));
}

// Row 1 finds only two easy single-choice questions. With the fixed draw of 1, row 2 takes the
// first question not yet placed. Row 3's non-numeric count draws nothing and reports "0".
TEST_F(RangeFixture, ConditionsDrawIntoZjtWithActualCounts) {
    prepareSheet();
    ConditionGrid& grid = assembler.conditions.grid;
    grid.addCondition("单项选择题", "易", "5"); // 00001, 00003 (00006 incomplete)
    grid.addCondition("", "", "1");             // one more: 00001 is taken, so one of the rest
    grid.addCondition("判断题", "", "x");       // not a number: nothing
    // Rows are addressed from 1, and the count is overwritten directly in the grid after the row
    // was added.
    grid.row(3).count = "x";
    assembler.conditions.scope = Scope::AllChapters;
    assembler.conditions.range = Range::All;
    ASSERT_TRUE(assembler.assemble());
    EXPECT_EQ(assembler.state.paperTitle, kPaperTitleAll);
    EXPECT_EQ(grid.row(1).actual, "2");
    EXPECT_EQ(grid.row(2).actual, "1");
    EXPECT_EQ(grid.row(3).actual, "0");
    // AllChapters gives scope mark 3. The next test shows CurrentChapter giving 1 and
    // ChapterBranch giving 2.
    EXPECT_EQ(assembler.state.scopeMark, 3);

    // Row 2 (a = 1, n = 5, fixed draw 1) takes the first question not yet in zjt: 00002.
    const WorkingSet& set = host.built.last();
    // The built set follows zjt's paper order, and its working paper path is the assembler's own.
    EXPECT_EQ(set.ids, ids({"00001", "00002", "00003"}));
    EXPECT_EQ(set.workingPaperPath, assembler.workingPaperPath());
    // Assembling seeds the random source at least once before drawing.
    EXPECT_GE(random.seeds, 1);

    // The first zjt row is 00001, carrying its type name, short type mark and counts copied from
    // the bank.
    ResultSet zjt = workingPaper();
    ASSERT_EQ(zjt.rowCount(), 3);
    EXPECT_EQ(zjt.asString("username"), "00001");
    EXPECT_EQ(zjt.asString("txmark"), "单选");
    EXPECT_EQ(zjt.asString("tx"), "单项选择题");
    EXPECT_EQ(zjt.asString("gjz"), "题一带引号"); // the bank keeps no quotes in gjz
    EXPECT_EQ(zjt.asInt("xtnum"), 1);
    EXPECT_EQ(zjt.asInt("danum"), 4);
    EXPECT_EQ(zjt.asString("istx"), "1");
    EXPECT_DOUBLE_EQ(zjt.asDouble("fz"), 1.0);

    // Range "答错试题" with a condition: only eligible questions count.
    grid.clear();
    // A count of 10 against range Wrong reports the eligible two, not the count asked for.
    grid.addCondition("", "", "10");
    assembler.conditions.range = Range::Wrong;
    ASSERT_TRUE(assembler.assemble());
    EXPECT_EQ(grid.row(1).actual, "2");
    EXPECT_EQ(host.built.last().ids, ids({"00002", "00005"}));
}

// The same grid and assembler serve both scopes; only the scope changes the mark.
TEST_F(AssemblyFixture, ScopeMarkFollowsTheConditions) {
    ConditionGrid& grid = assembler.conditions.grid;
    grid.addCondition("", "", "10");
    assembler.conditions.scope = Scope::CurrentChapter;
    ASSERT_TRUE(assembler.createPaper(0));
    EXPECT_EQ(assembler.state.scopeMark, 1);
    EXPECT_EQ(host.built.last().ids, ids({"00001", "00002"}));
    assembler.conditions.scope = Scope::ChapterBranch;
    ASSERT_TRUE(assembler.createPaper(1)); // at most one question of the draw
    EXPECT_EQ(assembler.state.scopeMark, 2);
    EXPECT_EQ(host.built.last().ids.size(), 1);
    // The actual column reports what the condition matched, four questions, even though the build
    // limit kept only one.
    EXPECT_EQ(grid.row(1).actual, "4");
}

TEST_F(AssemblyFixture, NodePracticeSetIsTheChaptersQuestions) {
    int gateAsked = 0;
    // The gate is asked with purpose 16 on every call. Refusal stops the practice before anything
    // is built.
    assembler.passwordGate = [&](int purpose) {
        EXPECT_EQ(purpose, 16);
        return ++gateAsked > 1; // refused the first time
    };
    // A stale scope mark of 3 must be reset to 0 by a successful node practice.
    assembler.state.scopeMark = 3;
    EXPECT_FALSE(assembler.openNodePractice());
    EXPECT_TRUE(host.built.isEmpty());
    // The no-copy flag set on the selection is passed to the built set.
    selectChapter("c12", "第二节", "第一章");
    assembler.selection.noCopy = true;
    ASSERT_TRUE(assembler.openNodePractice());
    EXPECT_EQ(host.built.last().ids, ids({"00003", "00004"}));
    EXPECT_EQ(assembler.state.scopeMark, 0);
    EXPECT_TRUE(host.built.last().noCopy);
}

// A chapter's practice is the same set whether or not the bank has an index on its chapter column: parents
// (no questions of their own), leaves, a compound question's chapter and a key the bank does not have.
TEST_F(AssemblyFixture, NodePracticeIsTheSameWithOrWithoutTheBanksChapterIndex) {
    // The list mixes parents without questions of their own, leaves, gg1 holding the compound
    // question, and zz, a key the bank lacks.
    const QStringList chapters = {"c1", "c11", "c12", "gg", "gg1", "zz"};
    const auto practice = [&] {
        QList<QVector<qlonglong>> byChapter;
        for (const QString& key : chapters) {
            selectChapter(key, key, "第一章");
            EXPECT_TRUE(assembler.openNodePractice()) << key.toStdString();
            // The latest built set is recorded even when a chapter builds nothing. Both runs are
            // recorded the same way, so they stay comparable.
            byChapter << (host.built.isEmpty() ? QVector<qlonglong>{} : host.built.last().ids);
        }
        return byChapter;
    };
    const QList<QVector<qlonglong>> indexed = practice();
    // Index 1 is c11, the only fixed expectation; the others only have to match between the two
    // runs.
    EXPECT_EQ(indexed[1], ids({"00001", "00002"}));

    // The bank is closed and rebuilt at the same path with its chapter index dropped before
    // commit, then reopened.
    dm.closeConnection1();
    sj::authoring::BuildOptions unindexed;
    unindexed.beforeCommit = [](sj::Database& db) { db.exec("DROP INDEX tk_jddata"); };
    ASSERT_EQ(sjtest::buildFixtureBank(sjtest::kAssemblyBank, tmp.path(), unindexed), dm.bankPath);
    ASSERT_EQ(dm.openBank(0), 1);
    EXPECT_EQ(practice(), indexed);
}

// The no-copy flag is decided for the paper being built: the whole-bank paper is protected from its first
// build, and a copyable chapter after a protected paper is copyable.
TEST_F(AssemblyFixture, NoCopyFollowsThePaperBeingBuilt) {
    // The shape is not a whole bank and has one node, the same shape that makes the automatic
    // start choose the whole paper.
    assembler.bank = BankShape{false, 1};
    ASSERT_TRUE(assembler.wholePaperStart());
    EXPECT_TRUE(host.built.last().noCopy);
    EXPECT_EQ(host.built.last().title, "组卷试题");
    selectChapter("c12", "第二节", "第一章");
    assembler.state.paperTitle = "第二节";
    ASSERT_TRUE(assembler.openNodePractice());
    EXPECT_FALSE(host.built.last().noCopy);
    EXPECT_EQ(host.built.last().title, "第二节");
    // The two-part draw protects its paper again, even after a copyable practice.
    ASSERT_TRUE(assembler.twoPartDraw("第一章"));
    EXPECT_TRUE(host.built.last().noCopy);
    assembler.conditions.scope = Scope::CurrentChapter;
    // After the protected two-part paper, a plain assembly must clear both the built flag and the
    // assembler's stored flag.
    ASSERT_TRUE(assembler.assemble());
    EXPECT_FALSE(host.built.last().noCopy);
    EXPECT_FALSE(assembler.state.noCopy);
}

// The padded parameter is trimmed before it is used in the draw and the page title.
TEST_F(AssemblyFixture, TwoPartDrawTakesBothParts) {
    // The first part (chapters under 第一章) has 4 of the 30 wanted; the second part gets 70 + 26 and
    // has only 00005.
    ASSERT_TRUE(assembler.twoPartDraw("  第一章 "));
    EXPECT_EQ(host.built.last().ids, ids({"00001", "00002", "00003", "00004", "00005"}));
    EXPECT_TRUE(host.built.last().noCopy);
    // The page title: the fixed prefix, "-" and the parameter as the draw used it.
    EXPECT_EQ(host.built.last().title, "岚舟电子试卷-第一章");
    // Exactly one whole-paper layout is shown for the two-part draw.
    EXPECT_EQ(host.wholeLayouts, 1);
}

// The cases set the priority: a parameter means TwoPartDraw; then conditions mean Assemble; then a
// whole bank or a single node means WholePaper. Next, a reader on a question node gets
// NodePractice; anything else gets None.
TEST_F(AssemblyFixture, AutomaticStartChoosesItsCase) {
    struct Case {
        bool param, conditions, wholeBank;
        int nodes;
        bool reader, questionNode;
        AutoStart expected;
        // The flag defaults to false, so only the last two cases set it.
        bool studentLogin = false;
    };
    const QList<Case> cases = {
        {true, true, true, 1, true, true, AutoStart::TwoPartDraw},
        {false, true, true, 1, true, true, AutoStart::Assemble},
        {false, false, true, 5, true, true, AutoStart::WholePaper},
        {false, false, false, 1, true, true, AutoStart::WholePaper},
        {false, false, false, 5, true, true, AutoStart::NodePractice},
        {false, false, false, 5, false, true, AutoStart::None},
        {false, false, false, 5, true, false, AutoStart::None},
        // Student login: only the conditions count.
        {true, true, true, 1, true, true, AutoStart::Assemble, true},
        {true, false, true, 1, true, true, AutoStart::None, true},
    };
    // Each case is decided by the free function alone, with no assembler state involved.
    for (const Case& c : cases)
        EXPECT_EQ(chooseAutomaticStart(c.param, c.conditions, BankShape{c.wholeBank, c.nodes}, c.reader,
                                       c.questionNode, c.studentLogin),
                  c.expected);

    // The whole-paper start: all chapters, the whole-paper layout, no copying.
    assembler.bank = BankShape{false, 1};
    // Starting the whole paper also switches the scope to AllChapters before building.
    EXPECT_TRUE(assembler.startAutomatically(AutoStart::WholePaper, QString()));
    EXPECT_EQ(assembler.conditions.scope, Scope::AllChapters);
    EXPECT_EQ(host.built.last().ids.size(), 5);
    EXPECT_TRUE(host.built.last().noCopy);
    // The None case does nothing and reports false.
    EXPECT_FALSE(assembler.startAutomatically(AutoStart::None, QString()));
}

// Closing the bank connection makes every later step fail at its first query. Each message names
// the step reached, and the first one also carries the statement.
TEST_F(AssemblyFixture, FailuresShowTheStepReached) {
    dm.closeConnection1();
    EXPECT_FALSE(assembler.createPaper(0));
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].startsWith("组卷B出错0 select id from tk where glid=0"));

    assembler.conditions.grid.addCondition("", "", "1");
    EXPECT_FALSE(assembler.createPaper(0));
    // Each call path has its own step code: zj2 with conditions, zjno2 with a range, bm2 for the
    // two-part draw.
    EXPECT_EQ(prompter.messages.last(), "组卷出错zj2");
    assembler.conditions.grid.clear();
    assembler.conditions.range = Range::Done;
    EXPECT_FALSE(assembler.createPaper(0));
    EXPECT_EQ(prompter.messages.last(), "组卷出错zjno2");
    EXPECT_FALSE(assembler.twoPartDraw("x"));
    EXPECT_EQ(prompter.messages.last(), "组卷出错bm2");
    // No failure may reach the host, and busy is switched off after each one.
    EXPECT_TRUE(host.built.isEmpty());
    EXPECT_EQ(host.busyCalls.last(), false);
}

// Distinct type names of the bank; they are sorted first because the call's order is not checked.
TEST_F(AssemblyFixture, TypeListIsTheBanksTypes) {
    QStringList types = bankQuestionTypes(dm);
    types.sort();
    EXPECT_EQ(types, QStringList({"判断题", "单项选择题", "填空题", "问答题"}));
}

TEST(ChapterSelection, SelectedChapterUnderItsTopLevelChapter) {
    // 第一章 (data) -> 第一节 (question, password, no copy) -> 练习 (question); 第二章 (question).
    TreeFile file;
    // Each node gets a record keyed "k" plus its text. The password flag sets both
    // needTakePassword and noCopy.
    const auto add = [&](int level, const QString& text, int parent, quint8 kind, bool password = false) {
        file.nodes.append(TreeNode{level, text, parent});
        NodeRecord r;
        r.key = "k" + text;
        r.kind = kind;
        r.needTakePassword = r.noCopy = password;
        file.records.append(r);
    };
    add(0, "第一章", -1, 0);
    add(1, "第一节", 0, 1, true);
    add(2, "练习", 1, 1);
    add(0, "第二章", -1, 1);
    ChapterTree tree;
    tree.load(file, false);
    // Index 2 is 练习, counted in node insertion order.
    tree.setSelected(TreeKind::Question, 2);

    const ChapterSelection s = selectionOf(tree);
    EXPECT_EQ(s.nodeKey, "k练习");
    EXPECT_EQ(s.nodeText, "练习");
    // The root is the top-level ancestor even when that ancestor is a data node.
    EXPECT_EQ(s.rootName, "第一章");
    EXPECT_TRUE(s.isQuestionNode);
    // No-copy comes from the selected node alone: 练习 is copyable although its parent 第一节 is not.
    EXPECT_FALSE(s.noCopy);
    tree.setSelected(TreeKind::Question, 1);
    EXPECT_TRUE(selectionOf(tree).noCopy);
    EXPECT_EQ(selectionOf(tree).rootName, "第一章");

    // The gate's copy: the same nodes with their records, and the selection.
    GateTree gate;
    // The gate keeps its own copy of the nodes and records, so the query below points into the
    // gate, not the tree.
    gate.copyFrom(tree);
    ASSERT_EQ(gate.nodes.size(), 4);
    ASSERT_EQ(gate.records.size(), 4);
    EXPECT_EQ(gate.nodes[2].parent, 1);
    EXPECT_TRUE(gate.records[1].needTakePassword);
    EXPECT_FALSE(gate.records[2].needTakePassword);
    AssemblyConditions conditions;
    conditions.scope = Scope::ChapterBranch;
    const GateQuery q = gate.query(conditions);
    EXPECT_EQ(q.selected, 1);
    EXPECT_EQ(q.nodes, &gate.nodes);
    EXPECT_EQ(q.scope, Scope::ChapterBranch);
}

TEST(WorkingPaperSummary, SafeAndShort) {
    EXPECT_EQ(workingPaperSummary("a'b?c*d\r\ne"), "a‘b？c×de");
    const QString longText = QString(60, QChar(0x4E00)); // 120 GBK bytes
    const QString s = workingPaperSummary(longText);
    // 45 characters are 90 GBK bytes; with ".." (2) and the last 3 characters (6), the summary
    // comes to 98 bytes.
    EXPECT_EQ(s, QString(45, QChar(0x4E00)) + ".." + QString(3, QChar(0x4E00)));
    EXPECT_EQ(workingPaperSummary(QString(52, QChar(0x4E00))).size(), 49); // 104 bytes: cut at 99
}

// The SQL leaves the question id for the caller to put first; only range values go into the list.
TEST(EligibilitySql, ClausesByRangeAndCompound) {
    QVariantList p;
    EXPECT_TRUE(eligibilitySql(Range::All, 1, &p).isEmpty());
    p.clear();
    // Right appends the mark "对" as its only parameter.
    EXPECT_EQ(eligibilitySql(Range::Right, 1, &p), "select * from  sjda where tmid=? and anspg=?");
    EXPECT_EQ(p, QVariantList({"对"}));
    p.clear();
    // With xtnum 3, Done checks the sub-question rows through tmid1 instead of the question's own
    // answer.
    EXPECT_EQ(eligibilitySql(Range::Done, 3, &p),
              "select * from  sjda where tmid=? and tmid in (select tmid1 from sjda where userans1<>?)");
}

} // namespace
