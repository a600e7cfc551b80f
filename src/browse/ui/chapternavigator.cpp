// SPDX-License-Identifier: GPL-3.0-or-later
#include "browse/ui/chapternavigator.h"

#include "base/ui/webview.h"
#include "browse/outline.h"
#include "browse/ui/breadcrumbbar.h"
#include "browse/ui/contentpage.h"
#include "browse/ui/treepanel.h"

namespace sj {

// A click on a breadcrumb goes through the panel's selection instead of being dispatched here. The
// panel's own nodeSelected handler then does the showing.
ChapterNavigator::ChapterNavigator(ChapterTree& tree, TreePanel& panel, BreadcrumbBar& bar,
                                   ContentPage& content, std::function<QString()> workFolder,
                                   std::function<void(bool)> showContentPage, QObject* parent)
    : QObject(parent), tree_(tree), panel_(panel), bar_(bar), content_(content),
      workFolder_(std::move(workFolder)), showContentPage_(std::move(showContentPage)) {
    connect(&panel_, &TreePanel::nodeSelected, this, &ChapterNavigator::selectionChanged);
    connect(&bar_, &BreadcrumbBar::nodeClicked, this,
            [this](TreeKind kind, int node) { panel_.select(kind, node); });
}

// Makes the node selected before getdata reads it. An invalid result returns early and leaves the
// front page and the breadcrumb unchanged. A question node brings the paper area to the front. A
// data node brings the content page and loads that node's page with the current record.
NodeDispatch ChapterNavigator::dispatch(TreeKind kind, int node) {
    tree_.setSelected(kind, node);
    const NodeDispatch d = tree_.getdata(kind, node);
    if (!d.valid) return d;
    if (d.questionNode) {
        showContentPage_(false);
    } else {
        showContentPage_(true);
        content_.showNode(workFolder_(), d.nodeKey, tree_.currentRecord());
    }
    // An outline page shows where it stands in the outline.
    bar_.setEntries(kind == TreeKind::Outline ? tree_.breadcrumbOf(kind, node) : tree_.breadcrumb());
    return d;
}

// Only the question tree expands on select or opens a practice set. An outline selection is
// dispatched and nothing more. The set is opened only in a paper bank.
void ChapterNavigator::selectionChanged(TreeKind kind, int node) {
    if (!tree_.isReady()) return; // selection events during the load are ignored
    const NodeDispatch d = dispatch(kind, node);
    if (kind != TreeKind::Question || !d.valid) return;
    if (d.expandOnSelect) panel_.expand(TreeKind::Question, node);
    if (d.questionNode && tree_.block().isPaperBank()) emit questionNodeOpened(d.nodeKey);
}

void ChapterNavigator::showPaperLocation(const QString& title) {
    bar_.setEntries(tree_.paperBreadcrumb(title));
}

// When nothing is selected, selected returns a negative index and nothing is shown.
void ChapterNavigator::showSelectedNode() {
    const int node = tree_.selected(TreeKind::Question);
    if (node >= 0) dispatch(TreeKind::Question, node);
}

// The breadcrumb is rebuilt only when the question tree comes to the front. An outline in front
// keeps the bar as it was.
void ChapterNavigator::pressBank() {
    const ViewSwitch s = sj::pressBank();
    panel_.showTree(s.outlineTreeInFront ? TreeKind::Outline : TreeKind::Question);
    showContentPage_(s.contentPageInFront);
    if (!s.outlineTreeInFront) bar_.setEntries(tree_.breadcrumb());
}

void ChapterNavigator::pressOutline() {
    // content_.view() creates the web view on first use, so pressing this button can create it.
    const ViewSwitch s =
        sj::pressOutline(!tree_.nodes(TreeKind::Outline).isEmpty(), content_.view()->hasDocument());
    // Read before showTree, because showing the outline tree can change its current node.
    const int before = panel_.current(TreeKind::Outline);
    panel_.showTree(s.outlineTreeInFront ? TreeKind::Outline : TreeKind::Question);
    showContentPage_(s.contentPageInFront);
    // The page kept from before: the breadcrumb shows where it stands again.
    if (s.outlineTreeInFront && before >= 0) bar_.setEntries(tree_.breadcrumbOf(TreeKind::Outline, before));
    // Three cases: node 0 became current only by showing the tree, so its selection event already
    // dispatched it. Node 0 was already current, so no event comes and it is dispatched directly.
    // Otherwise node 0 is selected through the panel.
    if (s.selectFirstOutlineNode) {
        const int now = panel_.current(TreeKind::Outline);
        if (now == 0 && before != 0) return; // the tree made its first node current when shown: dispatched
        if (now == 0)
            selectionChanged(TreeKind::Outline, 0); // already current: dispatch it anyway
        else
            panel_.select(TreeKind::Outline, 0);
    }
}

} // namespace sj
