// SPDX-License-Identifier: GPL-3.0-or-later
#include "browse/ui/treepanel.h"

#include <QHeaderView>
#include <QPainter>
#include <QTreeWidget>

namespace sj {

namespace {
// Each item keeps the index of its node in the model's node list under this role, so a selected
// item maps straight back to the model without a search.
constexpr int kIndexRole = Qt::UserRole + 1;
// Column 1 holds the progress caption; column 0 holds the chapter's text and image.
constexpr int kProgressColumn = 1;

// The two node images: a closed folder for a chapter with children (1), a page for a leaf (2).
QIcon nodeImage(int image) {
    // Slot 0 is the folder and slot 1 the page; any image other than 1 gets the page. Each image
    // is painted once, on first request, and then reused.
    static QIcon icons[2];
    QIcon& icon = icons[image == 1 ? 0 : 1];
    if (icon.isNull()) {
        QPixmap pix(16, 16);
        pix.fill(Qt::transparent);
        QPainter p(&pix);
        if (image == 1) {
            p.setBrush(QColor(230, 180, 60));
            p.setPen(QColor(150, 110, 30));
            p.drawRect(1, 4, 13, 9);
            p.drawRect(1, 2, 5, 2);
        } else {
            p.setBrush(Qt::white);
            p.setPen(QColor(80, 100, 140));
            p.drawRect(3, 1, 9, 13);
            p.drawLine(5, 5, 10, 5);
            p.drawLine(5, 8, 10, 8);
            p.drawLine(5, 11, 10, 11);
        }
        // The painter is finished before the pixmap becomes an icon, so the icon gets the complete
        // drawing.
        p.end();
        icon = QIcon(pix);
    }
    return icon;
}

QTreeWidget* makeView(const QString& name, QWidget* parent) {
    auto* v = new QTreeWidget(parent);
    v->setObjectName(name);
    v->setHeaderHidden(true);
    // The chapter's text, and its progress (question tree only; hidden until there is one).
    v->setColumnCount(2);
    // The progress column starts hidden with a fixed width; showProgress sizes it and shows it
    // only when some item has a progress.
    v->setColumnHidden(kProgressColumn, true);
    v->header()->setStretchLastSection(false);
    v->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    v->header()->setSectionResizeMode(kProgressColumn, QHeaderView::Fixed);
    v->setUniformRowHeights(true);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows of 20 pixels; the selection stays visible when the view has no focus.
    v->setStyleSheet(QStringLiteral("QTreeView::item { height: %1px; }"
                                    "QTreeView::item:selected:!active { background: palette(highlight);"
                                    " color: palette(highlighted-text); }")
                         .arg(TreePanel::kRowHeight));
    return v;
}
} // namespace

// The question tree is added first, so it is the page the stack shows until showTree is called.
TreePanel::TreePanel(QWidget* parent) : QStackedWidget(parent) {
    setObjectName(QStringLiteral("TreePanel"));
    question_ = makeView(QStringLiteral("TreeView1"), this);
    outline_ = makeView(QStringLiteral("webTreeView1"), this);
    addWidget(question_);
    addWidget(outline_);
    for (auto kind : {TreeKind::Question, TreeKind::Outline}) {
        // filling_ keeps fill's clearing and reselecting from raising nodeSelected. A null current
        // item, as after a clear, raises nothing either.
        connect(view(kind), &QTreeWidget::currentItemChanged, this, [this, kind](QTreeWidgetItem* cur) {
            if (filling_ || !cur) return;
            emit nodeSelected(kind, cur->data(0, kIndexRole).toInt());
        });
    }
}

// Only the items remembered in withProgress_ are reset, not the whole tree. Afterwards each
// question node whose record key is found in `progress` gets the caption, the tooltip and the
// accessible description.
void TreePanel::showProgress(const ChapterTree& tree, const QHash<QString, ChapterProgress>& progress) {
    for (QTreeWidgetItem* it : std::as_const(withProgress_)) {
        it->setText(kProgressColumn, {});
        it->setToolTip(kProgressColumn, {});
        it->setData(kProgressColumn, Qt::AccessibleDescriptionRole, {});
    }
    withProgress_.clear();
    if (!progress.isEmpty()) {
        const QVector<ChapterNode>& nodes = tree.nodes(TreeKind::Question);
        // Both bounds are needed because the tree passed in may hold more nodes than the view was
        // filled with.
        for (int i = 0; i < nodes.size() && i < questionItems_.size(); ++i) {
            const NodeRecord* record = tree.recordOf(TreeKind::Question, i);
            if (!record || !record->isQuestionNode()) continue;
            const auto found = progress.constFind(record->key);
            if (found == progress.constEnd()) continue;
            QTreeWidgetItem* it = questionItems_[i];
            const QString words = found->description();
            it->setText(kProgressColumn, found->caption());
            it->setToolTip(kProgressColumn, words);
            it->setToolTip(0, words);
            it->setData(kProgressColumn, Qt::AccessibleDescriptionRole, words);
            withProgress_.append(it);
        }
    }
    // The column takes room only while there is something to show.
    if (!withProgress_.isEmpty() && question_->isColumnHidden(kProgressColumn)) {
        const QFontMetrics fm(question_->font());
        question_->header()->resizeSection(kProgressColumn,
                                           fm.horizontalAdvance(QStringLiteral("9999/9999 · 100%")) +
                                               fm.averageCharWidth());
    }
    question_->setColumnHidden(kProgressColumn, withProgress_.isEmpty());
}

// items[i] belongs to nodes[i]. A node's parent index must come before the node itself, because a
// child is built under items[n.parent].
void TreePanel::fillView(QTreeWidget* view, QVector<QTreeWidgetItem*>& items,
                         const QVector<ChapterNode>& nodes) {
    view->clear();
    items.clear();
    // clear() deletes the question items, so the pointers in withProgress_ must go with them.
    if (view == question_) withProgress_.clear();
    items.reserve(nodes.size());
    // Items are built off the view (a parent always comes before its children) and inserted at once.
    QList<QTreeWidgetItem*> top;
    for (int i = 0; i < nodes.size(); ++i) {
        const ChapterNode& n = nodes[i];
        auto* item = n.parent >= 0 ? new QTreeWidgetItem(items[n.parent]) : new QTreeWidgetItem();
        item->setText(0, n.text);
        item->setData(0, kIndexRole, i);
        item->setIcon(0, nodeImage(n.image));
        if (n.parent < 0) top.append(item);
        items.append(item);
    }
    // Children are attached to their parent item when they are built, so only the top-level items
    // need inserting, and that is done in a single call.
    view->insertTopLevelItems(0, top);
    // Expansion is set only after insertion, once the items are in the view.
    for (int i = 0; i < nodes.size(); ++i)
        if (nodes[i].expanded) items[i]->setExpanded(true);
}

// While filling_ is set, the signal handler ignores current-item changes. Updates are turned off
// so the views repaint once at the end instead of once per item.
void TreePanel::fill(const ChapterTree& tree) {
    filling_ = true;
    for (auto* v : {question_, outline_})
        v->setUpdatesEnabled(false);
    fillView(question_, questionItems_, tree.nodes(TreeKind::Question));
    fillView(outline_, outlineItems_,
             tree.outlineLoaded() ? tree.nodes(TreeKind::Outline) : QVector<ChapterNode>{});
    const int sel = tree.selected(TreeKind::Question);
    // Only the question tree's selection is restored, and only for an index inside the filled
    // items.
    if (sel >= 0 && sel < questionItems_.size()) question_->setCurrentItem(questionItems_[sel]);
    for (auto* v : {question_, outline_})
        v->setUpdatesEnabled(true);
    filling_ = false;
}

void TreePanel::showTree(TreeKind kind) {
    setCurrentWidget(view(kind));
}

QTreeWidgetItem* TreePanel::item(TreeKind kind, int node) const {
    const auto& items = kind == TreeKind::Question ? questionItems_ : outlineItems_;
    // An index out of range gives nullptr, so select and expand do nothing for a bad node.
    return node >= 0 && node < items.size() ? items[node] : nullptr;
}

void TreePanel::select(TreeKind kind, int node) {
    // Qt raises currentItemChanged only on an actual change, so selecting the node that is already
    // current emits nothing.
    if (auto* it = item(kind, node)) view(kind)->setCurrentItem(it);
}

int TreePanel::current(TreeKind kind) const {
    auto* it = view(kind)->currentItem();
    // The index comes from kIndexRole, which fillView set to the node's position in the model.
    return it ? it->data(0, kIndexRole).toInt() : -1;
}

void TreePanel::expand(TreeKind kind, int node) {
    if (auto* it = item(kind, node)) it->setExpanded(true);
}

} // namespace sj
