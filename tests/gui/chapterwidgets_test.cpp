// SPDX-License-Identifier: GPL-3.0-or-later
// The chapter trees in the widgets: load and pruning, the breadcrumb bar at depth 6 and its clicks, the
// "大纲"/"题库" switch and the no-copy rule on an outline page in the real web view.
#include "app/ui/maintoolbar.h"
#include "app/ui/papercontroller.h"
#include "base/ui/webview.h"
#include "browse/ui/breadcrumbbar.h"
#include "browse/ui/contentpage.h"
#include "browse/ui/treepanel.h"
#include "guitest.h"
#include "guitest_classes.h"
#include "stats/scorelist.h"
#include "store/datamodule.h"

#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using guitest::Reader;

namespace {

// Top-level texts and, for each item in pre-order, its text (the shape of a tree view).
QStringList preorder(QTreeWidget* view) {
    QStringList out;
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
        out << QString(depth, QLatin1Char('.')) + item->text(0);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < view->topLevelItemCount(); ++i)
        walk(view->topLevelItem(i), 0);
    return out;
}

// A bank with a data node holding a question child, a question node without children under a data node,
// and a chain of six levels.
const char* kTreeYaml = R"(bank:
  id: GUITREE01
tree:
  - text: 资料
    key: zl
    kind: data
    page: outline/dg.htm
    children:
      - text: 资料里的题
        key: zlt
      - text: 资料页
        key: zly
        kind: data
        flags: [no_copy]
        page: outline/dg1.htm
  - text: 一级
    key: l1
    flags: [expand_on_load]
    children:
      - text: 二级
        key: l2
        children:
          - text: 三级
            key: l3
            children:
              - text: 四级
                key: l4
                children:
                  - text: 五级
                    key: l5
                    children:
                      - text: 六级
                        key: l6
                        flags: [take_password]
questions:
  - {chapter: zlt, kind: 判断, question: 题一, answer: 对}
  - {chapter: l6, kind: 判断, question: 题二, answer: 错}
)";

} // namespace

class ChapterWidgets : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void treesArePrunedInTheViews();
    void breadcrumbAtDepthSix();
    void outlineButtonShowsTheFirstPageWithTheNoCopyRule();
    void startOnAPageLeavesNoAnswerDatabase();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Reader> reader_;
};

void ChapterWidgets::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QString error;
    QVERIFY2(guitest::buildBank(QString::fromUtf8(kTreeYaml), dir_->path(), {}, &error), qPrintable(error));
    reader_ = std::make_unique<Reader>(dir_->path());
    QVERIFY(reader_->start());
    QVERIFY(reader_->waitSettled());
    QVERIFY2(reader_->shown, qPrintable(reader_->prompter.messages.join('|')));
}

void ChapterWidgets::cleanup() {
    reader_.reset();
    dir_.reset();
}

void ChapterWidgets::treesArePrunedInTheViews() {
    auto* question = reader_->window->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    auto* outline = reader_->window->findChild<QTreeWidget*>(QStringLiteral("webTreeView1"));
    QVERIFY(question && outline);
    // The data node keeps its question child; its childless data page leaves the question tree.
    QCOMPARE(preorder(question),
             (QStringList{QStringLiteral("资料"), QStringLiteral(".资料里的题"), QStringLiteral("一级"),
                          QStringLiteral(".二级"), QStringLiteral("..三级"), QStringLiteral("...四级"),
                          QStringLiteral("....五级"), QStringLiteral(".....六级")}));
    // The outline tree keeps the data nodes only: the chain of question nodes is pruned from its end.
    QCOMPARE(preorder(outline), (QStringList{QStringLiteral("资料"), QStringLiteral(".资料页")}));
    // Expansion flag, first node selected, images set.
    QVERIFY(question->topLevelItem(1)->isExpanded());
    QVERIFY(!question->topLevelItem(0)->isExpanded());
    QCOMPARE(question->currentItem(), question->topLevelItem(0));
    QVERIFY(!question->topLevelItem(0)->icon(0).isNull());
    // The bank's tree-panel width (240 by default in the sources) replaces the designed 201 pixels.
    QCOMPARE(reader_->window->treePanel()->width(), 240);
    // isgetmm on the last node covers only that node.
    const auto& tree = reader_->window->startup().tree();
    const int last = tree.nodes(sj::TreeKind::Question).size() - 1;
    QCOMPARE(tree.isgetmm(last, 1), 1);
    QCOMPARE(tree.isgetmm(last, 2), 0);
}

void ChapterWidgets::breadcrumbAtDepthSix() {
    auto* panel = reader_->window->treePanel();
    auto* bar = reader_->window->breadcrumbBar();
    QVERIFY(bar->isVisible());
    auto* six =
        panel->view(sj::TreeKind::Question)->findItems(QStringLiteral("六级"), Qt::MatchRecursive).value(0);
    QVERIFY(six);
    panel->view(sj::TreeKind::Question)->setCurrentItem(six);
    const QStringList want{QStringLiteral("二级"), QStringLiteral("三级"), QStringLiteral("四级"),
                           QStringLiteral("五级"), QStringLiteral("六级")};
    int lastRight = -1;
    for (int i = 0; i < 5; ++i) {
        QLabel* l = bar->findChild<QLabel*>(QStringLiteral("bt%1").arg(i + 1));
        QVERIFY(l);
        QCOMPARE(l->text(), want[i]);
        QVERIFY(l->isVisible());
        QVERIFY(l->x() > lastRight); // left to right
        lastRight = l->geometry().right();
        if (i < 4) {
            QLabel* s = bar->findChild<QLabel*>(QStringLiteral("jg%1").arg(i + 1));
            QVERIFY(s->isVisible());
            QCOMPARE(s->x(), l->geometry().right() + 1 + sj::BreadcrumbBar::kSpacing);
            lastRight = s->geometry().right();
        }
    }
    const auto& tree = reader_->window->startup().tree();
    QCOMPARE(tree.nodePath(), QStringLiteral("一级->二级->三级->四级->五级->六级->"));
    QCOMPARE(tree.rootName(), QStringLiteral("一级"));

    // A click on bt1 selects that ancestor; at depth 2 only bt4 and bt5 remain.
    QLabel* bt1 = bar->findChild<QLabel*>(QStringLiteral("bt1"));
    QTest::mouseClick(bt1, Qt::LeftButton);
    QCOMPARE(panel->view(sj::TreeKind::Question)->currentItem()->text(0), QStringLiteral("二级"));
    QVERIFY(!bt1->isVisible());
    QCOMPARE(bar->findChild<QLabel*>(QStringLiteral("bt4"))->text(), QStringLiteral("一级"));
    QCOMPARE(bar->findChild<QLabel*>(QStringLiteral("bt5"))->text(), QStringLiteral("二级"));
    QVERIFY(!bar->findChild<QLabel*>(QStringLiteral("jg3"))->isVisible());
}

void ChapterWidgets::outlineButtonShowsTheFirstPageWithTheNoCopyRule() {
    auto* window = reader_->window.get();
    auto* content = window->contentPage();
    auto* view = content->view();
    QCOMPARE(view->objectName(), QStringLiteral("WebBrowser1"));
    // The first chapter is a data node, so its page may still be loading from the start-up: the button
    // shows it once, whichever comes first.
    window->toolBar()->button(sj::ToolButton::Outline)->click();
    QCOMPARE(window->treePanel()->currentWidget()->objectName(), QStringLiteral("webTreeView1"));
    QTRY_VERIFY_WITH_TIMEOUT(view->hasDocument() && !view->isLoading(), 15000);
    QVERIFY(content->isVisible());
    QVERIFY(guitest::bodyText(view).contains(QStringLiteral("大纲正文")));
    const QString hasHandler = QStringLiteral("typeof document.oncontextmenu === 'function'");
    QCOMPARE(guitest::evaluate(view, hasHandler).toBool(), false); // this chapter allows copying
    // The loaded page file is gone once the view has it.
    QTRY_VERIFY(!QFile::exists(view->currentFile()));

    // The chapter that forbids copying gets the script.
    auto* outline = window->treePanel()->view(sj::TreeKind::Outline);
    outline->setCurrentItem(outline->topLevelItem(0)->child(0));
    QTRY_VERIFY_WITH_TIMEOUT(guitest::bodyText(view).contains(QStringLiteral("第一节正文")), 15000);
    QTRY_VERIFY(guitest::evaluate(view, hasHandler).toBool());
    QVERIFY(guitest::evaluate(view, QStringLiteral("typeof document.onselectstart === 'function'")).toBool());

    // "题库" brings back the question tree and the paper area; "大纲" again keeps the page.
    window->toolBar()->button(sj::ToolButton::Bank)->click();
    QCOMPARE(window->treePanel()->currentWidget()->objectName(), QStringLiteral("TreeView1"));
    QVERIFY(!content->isVisible());
    window->toolBar()->button(sj::ToolButton::Outline)->click();
    guitest::settle();
    // A script round trip after the click: a navigation it started would have replaced the page by now.
    QCOMPARE(guitest::evaluate(view, QStringLiteral("'marker'")).toString(), QStringLiteral("marker"));
    QVERIFY(guitest::bodyText(view).contains(QStringLiteral("第一节正文")));
}

GUITEST_CLASS(ChapterWidgets)
// A start that opens a page and builds no paper leaves no answer database behind ("温习" still has nothing
// to show).
void ChapterWidgets::startOnAPageLeavesNoAnswerDatabase() {
    QVERIFY(reader_->window->paperController()->questions().isEmpty());
    const QString answers = reader_->paths.answerDbPath;
    QVERIFY(!answers.isEmpty());
    QVERIFY(!QFileInfo::exists(answers));
    reader_->prompter.messages.clear();
    reader_->window->toolBar()->button(sj::ToolButton::Statistics)->click();
    QCOMPARE(reader_->prompter.messages, QStringList{sj::kMsgNoAnswers});
}

#include "chapterwidgets_test.moc"
