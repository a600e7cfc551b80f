// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The chapter trees of the main window: the question tree ("题库", chapters holding questions) and the
// outline tree ("大纲", chapters holding text pages), loaded from the bank's tree file, with the navigation
// state that selection changes (current node record, node path, root name, breadcrumb bar).
//
// Each tree is a flat vector of nodes in text order (a parent always comes before its children), so a view
// can be filled in one pass; nodes point into one shared vector of node records.
#include "browse/treefile.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <optional>
#include <string>

namespace sj {

class Database;
class Tdm1;

inline const QString kMsgTreeMissing = QStringLiteral("不存在初始文件!软件启动失败，请与作者联系");
inline const QString kMsgTreeInvalid = QStringLiteral("初始文件错误!软件启动失败，请与作者联系");
inline const QString kAllQuestionTypes = QStringLiteral("全部题型");

enum class TreeKind { Question, Outline };

struct ChapterNode {
    QString text;
    int level = 0;
    int parent = -1;       // index in the same tree, -1 at top level
    QVector<int> children; // indexes in the same tree, in order
    int record = -1;       // index into ChapterTree::records()
    int image = 2;         // 1 with children, 2 without
    bool expanded = false; // expand when loaded (record byte 200)
};

// One breadcrumb label: bt1..bt4 stand for ancestors (clickable), bt5 for the selected node.
struct BreadcrumbEntry {
    bool visible = false;
    QString text;
    int node = -1; // index the label stands for, in `tree`; -1 for a paper's title
    TreeKind tree = TreeKind::Question;
};

// What the window has to do after a node was dispatched (getdata).
struct NodeDispatch {
    bool valid = false;        // false: nothing selected or no record; nothing to do
    bool questionNode = false; // paper area in front; else the chapter's page (showhtml with nodeKey)
    QString nodeKey;
    bool expandOnSelect = false; // record byte 201 (used by the question tree's change handler)
};

class ChapterTree {
public:
    struct LoadResult {
        bool ok = false;
        QString message; // kMsgTreeMissing or kMsgTreeInvalid when !ok
    };

    // loadstart, steps 1 to 7: unpacks init row 'tree' (hint workFolder + "lzsoftini") through the data
    // module, reads it, builds the question tree and, when withOutline, the outline tree (both pruned),
    // images and expansion flags, selects the first question node and deletes the tree file. The start-up
    // block of the file is kept in block().
    LoadResult loadstart(Tdm1& dm, const QString& workFolder, bool withOutline);
    // The same from the tree file's bytes (no unpacking, nothing deleted). Throws TreeFileError.
    void load(const QByteArray& treeFileBytes, bool withOutline);
    // From an already-read tree file.
    void load(const TreeFile& file, bool withOutline);

    // A tree file read ahead of loadstart, away from the window thread: the file, or why it is unreadable.
    struct ReadAhead {
        std::optional<TreeFile> file;
        std::string error;
    };
    static ReadAhead readAhead(const QByteArray& treeFileBytes);
    // loadstart from a tree file read ahead (the bank's tree row, unpacked before): the same trees,
    // messages and error-log line.
    LoadResult loadstart(const ReadAhead& read, bool withOutline);

    // Unpacks init row 'tree' to workFolder + "lzsoftini" and returns the unpacked path (empty when none).
    static QString extractTreeFile(Tdm1& dm, const QString& workFolder);
    // The same row's tree file read in memory, on any thread's connection to the bank: nullopt when the
    // row holds companion files beside it, or no sound packed file (extractTreeFile unpacks those).
    // Throws SqlError.
    static std::optional<QByteArray> treeFileAlone(Database& bank);

    // ---- trees
    const QVector<ChapterNode>& nodes(TreeKind kind) const {
        return kind == TreeKind::Question ? question_ : outline_;
    }
    const QVector<NodeRecord>& records() const { return records_; }
    const NodeRecord* recordOf(TreeKind kind, int node) const;
    const StartupBlock& block() const { return block_; }
    bool outlineLoaded() const { return outlineLoaded_; }
    // Tree-ready flag: selection events are ignored while it is false.
    bool isReady() const { return ready_; }

    // ---- navigation
    // Selected node of each tree (-1 none). The question tree's first node is selected by the load.
    int selected(TreeKind kind) const { return kind == TreeKind::Question ? selQuestion_ : selOutline_; }
    void setSelected(TreeKind kind, int node);
    // getdata: the node (selected in that tree) becomes current, its record the current node record; the
    // selected text and breadcrumb are rebuilt from the question tree's selection.
    NodeDispatch getdata(TreeKind kind, int node);
    // getdata on the tree's current selection.
    NodeDispatch getdata(TreeKind kind) { return getdata(kind, selected(kind)); }
    // The current node record (nullptr until the first dispatch).
    const NodeRecord* currentRecord() const;

    QString selectedText() const { return selectedText_; }
    QString nodePath() const { return nodePath_; }
    QString rootName() const { return rootName_; }
    // bt1..bt5 (index 0..4); rebuilt by gettreeml.
    const std::array<BreadcrumbEntry, 5>& breadcrumb() const { return breadcrumb_; }
    // gettreeml: breadcrumb, node path and root name from the question tree's selection.
    void gettreeml();
    // The labels for any node of either tree: bt5 the node, bt1..bt4 its four nearest ancestors. The node
    // path and the root name stay the question tree's.
    std::array<BreadcrumbEntry, 5> breadcrumbOf(TreeKind kind, int node) const;
    // The labels while a paper is shown: the question tree's when the paper is the selected chapter's (its
    // title is the chapter's text); otherwise the paper's title alone (an assembled, found or favourites
    // paper).
    std::array<BreadcrumbEntry, 5> paperBreadcrumb(const QString& title) const;

    // Number of descendants of the node on all levels.
    int getchildnum(TreeKind kind, int node) const;
    // 1 when the question-tree node (node -1: the whole tree) or one of its descendants has the flag set:
    // kind 1 take-questions password, kind 2 grading password.
    int isgetmm(int node, int flagKind) const;
    // 1 when any node of the tree has the flag set.
    int isallmm(TreeKind kind, int flagKind) const;

    // The refill of the question-type box for a chapter: "全部题型" followed by the distinct txmark values
    // of its questions; empty when the chapter has none (the box is left as it is). Throws SqlError.
    static QStringList questionTypes(Tdm1& dm, const QString& nodeKey);

private:
    void clear();
    QVector<ChapterNode> build(const QVector<TreeNode>& nodes) const;

    StartupBlock block_;
    QVector<NodeRecord> records_;
    QVector<ChapterNode> question_, outline_;
    bool outlineLoaded_ = false;
    bool ready_ = false;
    int selQuestion_ = -1, selOutline_ = -1;
    int currentRecord_ = -1;
    QString selectedText_, nodePath_, rootName_;
    std::array<BreadcrumbEntry, 5> breadcrumb_{};
};

} // namespace sj
