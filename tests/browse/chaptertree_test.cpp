// SPDX-License-Identifier: GPL-3.0-or-later
#include "browse/chaptertree.h"
#include "store/datamodule.h"
#include "testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace sj;

namespace {

// One row of a tree written in preorder. level is the depth, kind goes into the node's record, and
// the two flags go into the record's password and expand-on-load fields.
struct Chapter {
    int level;
    const char* text;
    int kind; // 1 question node, 0 data node
    bool takePassword = false;
    bool expandOnLoad = false;
};

// Builds nodes and records with matching indices from rows in preorder. lastAtLevel[d] holds the
// index of the newest node at depth d, and a node at level L takes lastAtLevel[L-1] as its parent.
// For example, {0 A},{1 A1},{1 A2},{0 B} gives A1 and A2 the parent 0, and B gets -1.
TreeFile makeTree(std::initializer_list<Chapter> chapters) {
    TreeFile f;
    QVector<int> lastAtLevel;
    for (const Chapter& c : chapters) {
        TreeNode n;
        n.level = c.level;
        n.text = QString::fromUtf8(c.text);
        // A row may go at most one level deeper than the row before it; otherwise
        // lastAtLevel[c.level - 1] reads past the vector's end.
        n.parent = c.level == 0 ? -1 : lastAtLevel[c.level - 1];
        // Resizing to level + 1 adds a slot for a new depth. It also drops deeper entries left
        // behind by a branch that has ended, so no later row takes a parent from that branch.
        lastAtLevel.resize(c.level + 1);
        lastAtLevel[c.level] = int(f.nodes.size());
        f.nodes.append(n);
        NodeRecord r;
        r.key = n.text;
        r.kind = quint8(c.kind);
        r.needTakePassword = c.takePassword;
        r.expandOnLoad = c.expandOnLoad;
        f.records.append(r);
    }
    return f;
}

QStringList texts(const ChapterTree& t, TreeKind kind) {
    QStringList out;
    for (const auto& n : t.nodes(kind))
        out << n.text;
    return out;
}

// A is a data node set to expand on load, with question node A1 and data node A2 under it. B is a
// question node, C is a data node, and D is a data node with the data node D1.
TreeFile pruningTree() {
    return makeTree({{0, "A", 0, false, true},
                     {1, "A1", 1},
                     {1, "A2", 0},
                     {0, "B", 1},
                     {0, "C", 0},
                     {0, "D", 0},
                     {1, "D1", 0}});
}

} // namespace

TEST(ChapterTree, PruningKeepsEachTreeItsOwnChapters) {
    ChapterTree t;
    t.load(pruningTree(), true);
    ASSERT_TRUE(t.isReady());
    ASSERT_TRUE(t.outlineLoaded());
    // A data node with a question child stays; D goes once D1 went.
    EXPECT_EQ(texts(t, TreeKind::Question), QStringList({"A", "A1", "B"}));
    // Question nodes without children leave the outline tree.
    EXPECT_EQ(texts(t, TreeKind::Outline), QStringList({"A", "A2", "C", "D", "D1"}));

    // Positions count in the pruned list, so B moves from file index 3 to question index 2. A,
    // which has a kept child, gets image 1, and the leaf question B gets image 2.
    const auto& q = t.nodes(TreeKind::Question);
    EXPECT_EQ(q[1].parent, 0);
    EXPECT_EQ(q[0].children, QVector<int>({1}));
    EXPECT_EQ(q[0].image, 1);
    EXPECT_EQ(q[2].image, 2);
    EXPECT_TRUE(q[0].expanded);
    EXPECT_FALSE(q[2].expanded);
    const auto& o = t.nodes(TreeKind::Outline);
    EXPECT_EQ(o[0].image, 1); // A keeps A2
    EXPECT_EQ(o[4].parent, 3);
    // Both trees share the records.
    EXPECT_EQ(t.recordOf(TreeKind::Outline, 0), t.recordOf(TreeKind::Question, 0));
    EXPECT_EQ(t.recordOf(TreeKind::Outline, 4)->key, "D1");
    EXPECT_EQ(t.selected(TreeKind::Question), 0);
    EXPECT_EQ(t.currentRecord(), nullptr); // nothing dispatched yet
}

TEST(ChapterTree, OutlineDisabledKeepsAllNodes) {
    struct Case {
        bool withOutline;
        quint8 mode;
    } cases[] = {{false, 1}, {true, 0}}; // outline off, or an editing bank
    for (const Case& c : cases) {
        TreeFile f = pruningTree();
        f.block.modeByte = c.mode;
        ChapterTree t;
        t.load(f, c.withOutline);
        EXPECT_FALSE(t.outlineLoaded());
        EXPECT_TRUE(t.nodes(TreeKind::Outline).isEmpty());
        EXPECT_EQ(t.nodes(TreeKind::Question).size(), 7);
    }
}

// The five breadcrumb labels take the five levels below the root. At depth six, L1 therefore
// appears only in the node path and the root name.
TEST(ChapterTree, BreadcrumbAndPathAtDepthSix) {
    ChapterTree t;
    t.load(makeTree({{0, "L1", 0},
                     {1, "L2", 0},
                     {2, "L3", 0},
                     {3, "L4", 0},
                     {4, "L5", 0},
                     {5, "L6", 1},
                     {0, "M", 1}}),
           false);
    // getdata dispatches the node at position 5 and makes it current. That sets the record, the
    // selected text, the node path and the breadcrumb read below.
    NodeDispatch d = t.getdata(TreeKind::Question, 5);
    ASSERT_TRUE(d.valid);
    EXPECT_TRUE(d.questionNode);
    EXPECT_EQ(d.nodeKey, "L6");
    EXPECT_EQ(t.currentRecord()->key, "L6");
    EXPECT_EQ(t.selectedText(), "L6");
    EXPECT_EQ(t.nodePath(), "L1->L2->L3->L4->L5->L6->");
    EXPECT_EQ(t.rootName(), "L1");
    const auto& bc = t.breadcrumb();
    const QStringList expected{"L2", "L3", "L4", "L5", "L6"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(bc[i].visible) << i;
        EXPECT_EQ(bc[i].text, expected[i]) << i;
        // Each label's node is that ancestor's question-tree index: L2 is 1, up to L6 at 5.
        EXPECT_EQ(bc[i].node, i + 1) << i;
    }

    // A top-level chapter: one path element, only bt5.
    t.getdata(TreeKind::Question, 6);
    EXPECT_EQ(t.nodePath(), "M->");
    EXPECT_EQ(t.rootName(), "M");
    EXPECT_TRUE(t.breadcrumb()[4].visible);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(t.breadcrumb()[i].visible);

    // A shallow chapter fills the labels nearest to bt5 only.
    t.getdata(TreeKind::Question, 2);
    // L3 sits at depth three, so its path L1, L2, L3 fills labels 2 to 4 and leaves labels 0 and 1
    // hidden.
    EXPECT_FALSE(t.breadcrumb()[1].visible);
    EXPECT_EQ(t.breadcrumb()[2].text, "L1");
    EXPECT_EQ(t.breadcrumb()[3].text, "L2");
    // Out-of-range selection dispatches nothing.
    EXPECT_FALSE(t.getdata(TreeKind::Question, 99).valid);
}

// The labels follow an outline page in its own tree, and a paper that is not the selected chapter's shows
// its title alone; the node path and root name stay the question tree's.
TEST(ChapterTree, BreadcrumbOfOutlinePagesAndPapers) {
    ChapterTree t;
    t.load(pruningTree(), true);
    t.getdata(TreeKind::Question, 1); // A1 under A
    struct Label {
        const char* text;
        int node;
        TreeKind tree;
    };
    struct Case {
        const char* name;
        std::array<BreadcrumbEntry, 5> entries;
        QList<Label> shown; // bt4 (if any) then bt5
    };
    // A paper title equal to the selected chapter's key, or an empty title, gives that chapter's
    // breadcrumb A, A1. Any other title is shown alone in the last label, with node -1.
    const Case cases[] = {
        {"outline page D1 under D",
         t.breadcrumbOf(TreeKind::Outline, 4),
         {{"D", 3, TreeKind::Outline}, {"D1", 4, TreeKind::Outline}}},
        {"outline page at top level", t.breadcrumbOf(TreeKind::Outline, 2), {{"C", 2, TreeKind::Outline}}},
        {"the chapter's own practice",
         t.paperBreadcrumb("A1"),
         {{"A", 0, TreeKind::Question}, {"A1", 1, TreeKind::Question}}},
        {"a paper without a title",
         t.paperBreadcrumb(""),
         {{"A", 0, TreeKind::Question}, {"A1", 1, TreeKind::Question}}},
        {"a found questions' paper",
         t.paperBreadcrumb("查询中国试题"),
         {{"查询中国试题", -1, TreeKind::Question}}},
    };
    // The shown labels are the last c.shown.size() of the five. One shown label sits at index 4;
    // two sit at indices 3 and 4.
    for (const Case& c : cases) {
        QList<Label> visible;
        for (const BreadcrumbEntry& e : c.entries)
            if (e.visible) visible << Label{nullptr, e.node, e.tree};
        ASSERT_EQ(visible.size(), c.shown.size()) << c.name;
        const int first = 5 - int(c.shown.size());
        for (int i = 0; i < c.shown.size(); ++i) {
            const BreadcrumbEntry& e = c.entries[first + i];
            EXPECT_TRUE(e.visible) << c.name << " " << i;
            EXPECT_EQ(e.text, QString::fromUtf8(c.shown[i].text)) << c.name << " " << i;
            EXPECT_EQ(e.node, c.shown[i].node) << c.name << " " << i;
            EXPECT_EQ(e.tree, c.shown[i].tree) << c.name << " " << i;
        }
    }
    EXPECT_EQ(t.nodePath(), "A->A1->");
    EXPECT_EQ(t.rootName(), "A");
    EXPECT_FALSE(t.breadcrumbOf(TreeKind::Outline, 99)[4].visible);
}

TEST(ChapterTree, DescendantsAndPasswordFlags) {
    ChapterTree t;
    t.load(
        makeTree(
            {{0, "A", 1}, {1, "A1", 1, true}, {2, "A11", 1}, {1, "A2", 1}, {0, "B", 1, true}, {0, "C", 1}}),
        false);
    // childnum counts all descendants, not just children, so A counts A1, A11 and A2 for 3.
    // isgetmm(node,1) is 1 when the node or one of its descendants takes a password: A and A1
    // through A1, and B through itself. With 2, every node gives 0.
    struct Case {
        int node;
        int childnum;
        int getmm;
    } cases[] = {{0, 3, 1}, {1, 1, 1}, {2, 0, 0}, {3, 0, 0}, {4, 0, 1}, {5, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(t.getchildnum(TreeKind::Question, c.node), c.childnum) << c.node;
        EXPECT_EQ(t.isgetmm(c.node, 1), c.getmm) << c.node;
        EXPECT_EQ(t.isgetmm(c.node, 2), 0) << c.node;
    }
    EXPECT_EQ(t.isgetmm(-1, 1), 1);
    EXPECT_EQ(t.isallmm(TreeKind::Question, 1), 1);
    EXPECT_EQ(t.isallmm(TreeKind::Question, 2), 0);

    // The last node covers only itself.
    ChapterTree last;
    // The last node's range ends where the tree ends. Here B, at index 2, takes a password and
    // gives 1. In last2, the flag on A does not carry into the last node B.
    last.load(makeTree({{0, "A", 1}, {1, "A1", 1, true}, {0, "B", 1, true}}), false);
    EXPECT_EQ(last.isgetmm(2, 1), 1);
    ChapterTree last2;
    last2.load(makeTree({{0, "A", 1, true}, {0, "B", 1}}), false);
    EXPECT_EQ(last2.isgetmm(1, 1), 0);
}

TEST(ChapterTree, LoadFromBankAndQuestionTypes) {
    QTemporaryDir dir;
    // The YAML builds a bank in which the data chapter 第一章 holds two sections. All three questions
    // are in c11; c12 and the data chapter 空目录 have none.
    const QString bank = sjtest::buildFixtureBank(R"(
bank:
  id: TREE01
tree:
  - text: 第一章
    key: c1
    kind: data
    children:
      - {text: 第一节, key: c11}
      - {text: 第二节, key: c12}
  - {text: 空目录, key: c2, kind: data}
questions:
  - {chapter: c11, kind: 单选, question: 题目一, answer: A}
  - {chapter: c11, kind: 简答, question: 题目二, answer: 答案}
  - {chapter: c11, kind: 单选, question: 题目三, answer: B}
)",
                                                  dir.path());
    ASSERT_FALSE(bank.isEmpty());
    Tdm1 dm;
    dm.bankPath = bank;
    ASSERT_EQ(dm.openBank(1), 1);
    const QString work = dir.path() + "/work/";
    ChapterTree t;
    // loadstart takes the tree file out of the opened bank into work, loads both trees from it and
    // deletes the file. ok and message report the outcome.
    const ChapterTree::LoadResult r = t.loadstart(dm, work, true);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(t.block().bankId, "TREE01");
    EXPECT_EQ(texts(t, TreeKind::Question), QStringList({"第一章", "第一节", "第二节"}));
    // The outline keeps the data chapters 第一章 and 空目录. The two sections are question nodes without
    // children, so they leave the outline.
    EXPECT_EQ(texts(t, TreeKind::Outline), QStringList({"第一章", "空目录"}));
    EXPECT_FALSE(QFile::exists(work + "lzsoftini")); // the tree file is deleted after the load

    // The same file read ahead gives the same trees; a damaged one the load's message.
    const QString file = ChapterTree::extractTreeFile(dm, work);
    const QByteArray bytes = sjtest::readFile(file);
    ChapterTree ahead;
    ASSERT_TRUE(ahead.loadstart(ChapterTree::readAhead(bytes), true).ok);
    EXPECT_EQ(texts(ahead, TreeKind::Question), texts(t, TreeKind::Question));
    EXPECT_EQ(texts(ahead, TreeKind::Outline), texts(t, TreeKind::Outline));
    // The first 1000 bytes alone fail to load with kMsgTreeInvalid, and the failed load leaves the
    // question tree empty.
    const ChapterTree::LoadResult bad = ahead.loadstart(ChapterTree::readAhead(bytes.left(1000)), true);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.message, kMsgTreeInvalid);
    EXPECT_TRUE(ahead.nodes(TreeKind::Question).isEmpty());

    // The list starts with 全部题型, then holds each kind among the chapter's questions once, so two
    // 单选 and one 简答 give three items. A chapter without questions gives an empty list.
    QStringList types = ChapterTree::questionTypes(dm, "c11");
    ASSERT_EQ(types.size(), 3);
    EXPECT_EQ(types.first(), QString("全部题型"));
    EXPECT_TRUE(types.contains(QString("单选")) && types.contains(QString("简答")));
    EXPECT_TRUE(ChapterTree::questionTypes(dm, "c12").isEmpty());
}
