// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tree panel: the question tree (TreeView1) and the outline tree (webTreeView1) stacked in one place;
// "题库" and "大纲" bring one of them to the front.
#include "browse/chapterprogress.h"
#include "browse/chaptertree.h"

#include <QStackedWidget>

class QTreeWidget;
class QTreeWidgetItem;

namespace sj {

class TreePanel : public QStackedWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 201;
    static constexpr int kRowHeight = 20;

    explicit TreePanel(QWidget* parent = nullptr);

    // Fills both views from the loaded model (the outline view stays empty when the outline was not loaded),
    // with images, the expansion flags and the model's selected question node. Selection signals are not
    // raised while filling.
    void fill(const ChapterTree& tree);

    QTreeWidget* view(TreeKind kind) const { return kind == TreeKind::Question ? question_ : outline_; }
    void showTree(TreeKind kind);
    // Selects the node in the view, which raises nodeSelected like a click does.
    void select(TreeKind kind, int node);
    // Model index of the view's current item, -1 when none.
    int current(TreeKind kind) const;
    // Expands the node's item.
    void expand(TreeKind kind, int node);
    QTreeWidgetItem* item(TreeKind kind, int node) const;
    // Beside each question chapter of the question tree: its progress ("12/30 · 80%", the words in the
    // tooltip); chapters without one show nothing. The column appears with the first progress.
    void showProgress(const ChapterTree& tree, const QHash<QString, ChapterProgress>& progress);

signals:
    void nodeSelected(sj::TreeKind kind, int node);

private:
    void fillView(QTreeWidget* view, QVector<QTreeWidgetItem*>& items, const QVector<ChapterNode>& nodes);

    QTreeWidget* question_;
    QTreeWidget* outline_;
    QVector<QTreeWidgetItem*> questionItems_, outlineItems_;
    QVector<QTreeWidgetItem*> withProgress_; // question items showing a progress
    bool filling_ = false;
};

} // namespace sj
