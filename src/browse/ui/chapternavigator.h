// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Wires the chapter trees to what a selection shows: the tree panel's selection events make the node
// current (getdata), rebuild the breadcrumb bar and bring either the paper area (question node) or the
// content page with the chapter's page (data node) to the front. Also the "题库" and "大纲" buttons.
#include "browse/chaptertree.h"

#include <QObject>
#include <functional>

namespace sj {

class BreadcrumbBar;
class ContentPage;
class TreePanel;

class ChapterNavigator : public QObject {
    Q_OBJECT
public:
    // showContentPage(true) brings the content page to the front, (false) the paper area.
    ChapterNavigator(ChapterTree& tree, TreePanel& panel, BreadcrumbBar& bar, ContentPage& content,
                     std::function<QString()> workFolder, std::function<void(bool)> showContentPage,
                     QObject* parent = nullptr);

    // Shows the question tree's selected node without a selection event (start-up).
    void showSelectedNode();
    // A paper was shown under `title`: the breadcrumb follows it (ChapterTree::paperBreadcrumb).
    void showPaperLocation(const QString& title);
    void pressBank();
    void pressOutline();

signals:
    // A question node was selected in the question tree: its practice set is to be opened.
    void questionNodeOpened(const QString& nodeKey);

private:
    void selectionChanged(TreeKind kind, int node);
    NodeDispatch dispatch(TreeKind kind, int node);

    ChapterTree& tree_;
    TreePanel& panel_;
    BreadcrumbBar& bar_;
    ContentPage& content_;
    std::function<QString()> workFolder_;
    std::function<void(bool)> showContentPage_;
};

} // namespace sj
