// SPDX-License-Identifier: GPL-3.0-or-later
#include "browse/chaptertree.h"

#include "base/errorlog.h"
#include "store/datamodule.h"
#include "store/packing.h"

#include <QFile>
#include <vector>

namespace sj {

void ChapterTree::clear() {
    // Clearing also drops ready_, so selection events are ignored until a load completes.
    block_ = StartupBlock{};
    records_.clear();
    question_.clear();
    outline_.clear();
    outlineLoaded_ = false;
    ready_ = false;
    selQuestion_ = selOutline_ = currentRecord_ = -1;
    selectedText_.clear();
    nodePath_.clear();
    rootName_.clear();
    breadcrumb_ = {};
}

QVector<ChapterNode> ChapterTree::build(const QVector<TreeNode>& nodes) const {
    QVector<ChapterNode> out(nodes.size());
    for (int i = 0; i < nodes.size(); ++i) {
        out[i].text = nodes[i].text;
        out[i].level = nodes[i].level;
        out[i].parent = nodes[i].parent;
        // Node i stands for record i. Because out is sized up front, each child is appended to its
        // parent's list in ascending index order.
        out[i].record = i;
        if (nodes[i].parent >= 0) out[nodes[i].parent].children.append(i);
    }
    return out;
}

namespace {

// Walks from the last node to the first and drops every node without (remaining) children for which
// `drop` holds; a parent whose children all went is dropped as well. Keeps text order.
template <typename Drop> QVector<ChapterNode> prune(const QVector<ChapterNode>& nodes, Drop drop) {
    const int n = int(nodes.size());
    QVector<int> childCount(n);
    for (int i = 0; i < n; ++i)
        childCount[i] = int(nodes[i].children.size());
    std::vector<char> removed(size_t(n), 0);
    // Walking backwards sees every child before its parent, so a parent's remaining child count is
    // already final when the parent is tested. For example, if P has children A and B and both are
    // dropped, P's count falls to 0 and P is then tested with drop itself.
    for (int i = n - 1; i >= 0; --i) {
        if (childCount[i] == 0 && drop(nodes[i])) {
            removed[size_t(i)] = 1;
            if (nodes[i].parent >= 0) --childCount[nodes[i].parent];
        }
    }
    QVector<int> newIndex(n, -1);
    QVector<ChapterNode> out;
    for (int i = 0; i < n; ++i) {
        if (removed[size_t(i)]) continue;
        newIndex[i] = int(out.size());
        ChapterNode node = nodes[i];
        node.children.clear();
        // A kept node keeps its parent's child count above zero, so that parent is kept too, and
        // its new index was already assigned earlier in this pass.
        node.parent = node.parent >= 0 ? newIndex[node.parent] : -1;
        if (node.parent >= 0) out[node.parent].children.append(newIndex[i]);
        out.append(node);
    }
    return out;
}

void finish(QVector<ChapterNode>& nodes, const QVector<NodeRecord>& records) {
    for (auto& node : nodes) {
        // Images are set after pruning, so a chapter that lost all its children shows as a leaf.
        node.image = node.children.isEmpty() ? 2 : 1;
        node.expanded = node.record >= 0 && records[node.record].expandOnLoad;
    }
}

} // namespace

void ChapterTree::load(const TreeFile& file, bool withOutline) {
    clear();
    block_ = file.block;
    records_ = file.records;
    question_ = build(file.nodes);
    // Only paper banks get an outline. Both trees start as the same full tree: the question tree
    // keeps question nodes and their ancestors, and the outline keeps the other nodes. records_
    // itself is not pruned, so every node.record stays valid.
    outlineLoaded_ = withOutline && block_.isPaperBank();
    if (outlineLoaded_) {
        outline_ = question_;
        const auto& recs = records_;
        question_ = prune(question_, [&](const ChapterNode& n) { return !recs[n.record].isQuestionNode(); });
        outline_ = prune(outline_, [&](const ChapterNode& n) { return recs[n.record].isQuestionNode(); });
    }
    finish(question_, records_);
    finish(outline_, records_);
    selQuestion_ = question_.isEmpty() ? -1 : 0;
    ready_ = true;
}

void ChapterTree::load(const QByteArray& treeFileBytes, bool withOutline) {
    load(readTreeFile(treeFileBytes), withOutline);
}

namespace {
const QString kTreeRowSql = QStringLiteral("select * from init where mark=?");
const QString kTreeRowMark = QStringLiteral("tree");
const QString kTreeRowField = QStringLiteral("nl");
} // namespace

QString ChapterTree::extractTreeFile(Tdm1& dm, const QString& workFolder) {
    const QString target = workFolder + QStringLiteral("lzsoftini");
    // The old file is removed first, so the existence check in loadstart cannot find a stale copy
    // when unpacking writes nothing.
    QFile::remove(target);
    return dm.DBToDisk(kTreeRowSql, kTreeRowField, target, {kTreeRowMark});
}

std::optional<QByteArray> ChapterTree::treeFileAlone(Database& bank) {
    const ResultSet rows = bank.query(kTreeRowSql, {kTreeRowMark});
    return pack::mainFileAlone(rows.asBytes(kTreeRowField));
}

ChapterTree::LoadResult ChapterTree::loadstart(Tdm1& dm, const QString& workFolder, bool withOutline) {
    clear();
    const QString path = extractTreeFile(dm, workFolder);
    // A missing tree file returns at once without touching the error log. Every later path deletes
    // the file, whether the load succeeded or failed.
    if (path.isEmpty() || !QFile::exists(path)) return {false, kMsgTreeMissing};
    LoadResult result{true, {}};
    try {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) throw TreeFileError("the tree file cannot be read");
        const QByteArray bytes = f.readAll();
        f.close();
        load(bytes, withOutline);
    } catch (const std::exception& e) {
        clear();
        result = {false, kMsgTreeInvalid};
        saveerror(QStringLiteral("loadstart: ") + QString::fromUtf8(e.what()));
    }
    QFile::remove(path);
    return result;
}

ChapterTree::ReadAhead ChapterTree::readAhead(const QByteArray& treeFileBytes) {
    ReadAhead out;
    try {
        // This touches no members, so it can run away from the window thread. Failures are kept as
        // text for loadstart.
        out.file = readTreeFile(treeFileBytes);
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    return out;
}

ChapterTree::LoadResult ChapterTree::loadstart(const ReadAhead& read, bool withOutline) {
    clear();
    // The error comes either from the read ahead or from building the trees. Both cases end the
    // same way: cleared, logged and kMsgTreeInvalid.
    std::string error = read.error;
    if (read.file) {
        try {
            load(*read.file, withOutline);
            return {true, {}};
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
    clear();
    saveerror(QStringLiteral("loadstart: ") + QString::fromStdString(error));
    return {false, kMsgTreeInvalid};
}

const NodeRecord* ChapterTree::recordOf(TreeKind kind, int node) const {
    const auto& list = nodes(kind);
    if (node < 0 || node >= list.size()) return nullptr;
    const int r = list[node].record;
    return r >= 0 && r < records_.size() ? &records_[r] : nullptr;
}

void ChapterTree::setSelected(TreeKind kind, int node) {
    const int n = int(nodes(kind).size());
    // An index outside the tree clears that tree's selection to -1.
    const int value = node >= 0 && node < n ? node : -1;
    (kind == TreeKind::Question ? selQuestion_ : selOutline_) = value;
}

const NodeRecord* ChapterTree::currentRecord() const {
    return currentRecord_ >= 0 && currentRecord_ < records_.size() ? &records_[currentRecord_] : nullptr;
}

NodeDispatch ChapterTree::getdata(TreeKind kind, int node) {
    NodeDispatch d;
    setSelected(kind, node);
    const int sel = selected(kind);
    const NodeRecord* rec = recordOf(kind, sel);
    // The selection has already changed by this point even when there is no record, while the
    // current record is left unchanged.
    if (!rec) return d;
    currentRecord_ = nodes(kind)[sel].record;
    d.valid = true;
    d.questionNode = rec->isQuestionNode();
    d.nodeKey = rec->key;
    d.expandOnSelect = rec->expandOnSelect;
    // The selected text always comes from the question tree, even when the outline tree was
    // dispatched.
    selectedText_ = selQuestion_ >= 0 ? question_[selQuestion_].text : QString();
    gettreeml();
    return d;
}

void ChapterTree::gettreeml() {
    breadcrumb_ = {};
    // Without a selection only the breadcrumb is reset; the node path and root name keep their
    // previous values.
    if (question_.isEmpty() || selQuestion_ < 0) return;
    const ChapterNode& sel = question_[selQuestion_];
    breadcrumb_ = breadcrumbOf(TreeKind::Question, selQuestion_);
    nodePath_ = sel.text + QStringLiteral("->");
    rootName_ = sel.text;
    // For a path A > B > C with C selected, this gives node path "A->B->C->" and root name "A".
    for (int a = sel.parent; a >= 0; a = question_[a].parent) {
        nodePath_.prepend(question_[a].text + QStringLiteral("->"));
        rootName_ = question_[a].text;
    }
}

std::array<BreadcrumbEntry, 5> ChapterTree::breadcrumbOf(TreeKind kind, int node) const {
    std::array<BreadcrumbEntry, 5> entries{};
    const QVector<ChapterNode>& list = nodes(kind);
    if (node < 0 || node >= list.size()) return entries;
    entries[4] = {true, list[node].text, node, kind};
    int slot = 3;
    // Slots fill from 4 backwards. A node with more than four ancestors loses the topmost ones,
    // and a shallow node leaves the leading slots invisible.
    for (int a = list[node].parent; a >= 0 && slot >= 0; a = list[a].parent)
        entries[slot--] = {true, list[a].text, a, kind};
    return entries;
}

std::array<BreadcrumbEntry, 5> ChapterTree::paperBreadcrumb(const QString& title) const {
    if (title.isEmpty() || (selQuestion_ >= 0 && title == selectedText_)) return breadcrumb_;
    std::array<BreadcrumbEntry, 5> entries{};
    entries[4] = {true, title, -1, TreeKind::Question};
    return entries;
}

int ChapterTree::getchildnum(TreeKind kind, int node) const {
    const auto& list = nodes(kind);
    if (node < 0 || node >= list.size()) return 0;
    // Because of text order, a node's descendants form the run that follows it with deeper levels.
    // For levels 1, 2, 3, 2, 1 starting at index 0, end stops at 4 and the count is 3.
    int end = node + 1;
    while (end < list.size() && list[end].level > list[node].level)
        ++end;
    return end - node - 1;
}

namespace {

bool flagOf(const NodeRecord& r, int flagKind) {
    // Any flag kind other than 1 or 2 always reads false.
    return flagKind == 1 ? r.needTakePassword : flagKind == 2 ? r.needGradePassword : false;
}

} // namespace

int ChapterTree::isgetmm(int node, int flagKind) const {
    if (node < 0) return isallmm(TreeKind::Question, flagKind);
    if (node >= question_.size()) return 0;
    // The node and its descendants occupy indexes node to last, so one contiguous scan covers the
    // whole subtree.
    const int last = node + getchildnum(TreeKind::Question, node);
    for (int i = node; i <= last; ++i) {
        const NodeRecord* r = recordOf(TreeKind::Question, i);
        if (r && flagOf(*r, flagKind)) return 1;
    }
    return 0;
}

int ChapterTree::isallmm(TreeKind kind, int flagKind) const {
    for (int i = 0; i < nodes(kind).size(); ++i) {
        const NodeRecord* r = recordOf(kind, i);
        if (r && flagOf(*r, flagKind)) return 1;
    }
    return 0;
}

QStringList ChapterTree::questionTypes(Tdm1& dm, const QString& nodeKey) {
    ResultSet rs =
        dm.ADOConnection1.query(QStringLiteral("Select distinct txmark from tk where jddata=?"), {nodeKey});
    // A chapter without questions returns an empty list, so the caller leaves the box as it is.
    // Otherwise the all-types entry comes first.
    if (rs.isEmpty()) return {};
    QStringList out{kAllQuestionTypes};
    for (rs.first(); !rs.eof(); rs.next())
        out.append(rs.value(0).toString());
    return out;
}

} // namespace sj
