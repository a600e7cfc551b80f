// SPDX-License-Identifier: GPL-3.0-or-later
// Details of the reader window: each chapter's progress in the question tree after a grading and a new
// chapter's paper, the breadcrumb following outline pages and papers of found questions, and "查找" saying
// what its keyword lacks while staying in front.
#include "app/ui/maintoolbar.h"
#include "app/ui/papercontroller.h"
#include "base/ui/webview.h"
#include "browse/find.h"
#include "browse/ui/breadcrumbbar.h"
#include "browse/ui/findwindow.h"
#include "guitest.h"
#include "guitest_classes.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace sj;

namespace {

const char* kDetailsBank = R"(
bank:
  id: DETAIL01
tree:
  - text: 第一章
    key: c1
  - text: 第二章
    key: c2
  - text: 学习大纲
    key: dg
    kind: data
    page: outline/dg.htm
    children:
      - {text: 第一节讲义, key: dg1, kind: data, page: outline/dg1.htm}
questions:
  - {chapter: c1, kind: 单选, question: "地球绕太阳转 A. 对 B. 错", answer: A}
  - {chapter: c1, kind: 判断, question: 地球是圆的, answer: 对}
  - {chapter: c2, kind: 判断, question: 月亮是圆的, answer: 对}
)";

} // namespace

class ReaderDetails : public QObject {
    Q_OBJECT
private slots:
    void progressBreadcrumbAndFind();
};

void ReaderDetails::progressBreadcrumbAndFind() {
    QTemporaryDir dir;
    QVERIFY(guitest::buildBank(QString::fromUtf8(kDetailsBank), dir.path()));
    guitest::Reader reader(dir.path() + QStringLiteral("/"));
    QVERIFY(reader.start());
    QVERIFY(reader.waitSettled());
    MainWindow& window = *reader.window;
    PaperController* paper = window.paperController();
    QTRY_VERIFY(paper->questions().size() == 2 && window.paperView()->hasDocument() &&
                !window.paperView()->isLoading() && !paper->isBusy());
    BreadcrumbBar* bar = window.breadcrumbBar();
    const auto label = [&](int i) { return bar->label(i)->isHidden() ? QString() : bar->label(i)->text(); };
    QCOMPARE(label(4), QStringLiteral("第一章"));

    // Progress: the chapter's paper made its questions part of the sheet, nothing answered yet; after a
    // grading with the 判断 right and the 单选 left empty, one of two answered, all of that right.
    auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    QTreeWidgetItem* chapter = tree->topLevelItem(0);
    QCOMPARE(chapter->text(0), QStringLiteral("第一章"));
    QCOMPARE(chapter->text(1), QStringLiteral("0/2"));
    QVERIFY(!tree->isColumnHidden(1));
    QString judge;
    for (const PaperQuestion& q : paper->questions())
        if (q.txmark == QStringLiteral("判断")) judge = q.id;
    guitest::evaluate(window.paperView(),
                      QStringLiteral("document.getElementById('%1_A').checked=true;").arg(judge));
    reader.prompter.answers = {false}; // "批改后成绩是否写入统计？"
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
    QTRY_COMPARE(chapter->text(1), QStringLiteral("1/2 · 100%"));
    QCOMPARE(chapter->toolTip(1), QStringLiteral("共 2 题，已答 1 题，答对 1 题，正确率 100%"));
    // Another chapter's paper adds its questions to the sheet, and its progress appears; back in the first
    // chapter (nothing new to the sheet) the first chapter's stays.
    QTreeWidgetItem* second = tree->topLevelItem(1);
    QVERIFY(second->text(1).isEmpty());
    tree->setCurrentItem(second);
    QTRY_COMPARE(second->text(1), QStringLiteral("0/1"));
    QTRY_VERIFY(paper->questions().size() == 1 && !paper->isBusy());
    tree->setCurrentItem(chapter);
    QTRY_VERIFY(paper->questions().size() == 2 && !paper->isBusy());
    QCOMPARE(chapter->text(1), QStringLiteral("1/2 · 100%"));
    QCOMPARE(second->text(1), QStringLiteral("0/1"));

    // The breadcrumb follows the outline pages, and its labels select in the outline tree.
    auto* outline = window.findChild<QTreeWidget*>(QStringLiteral("webTreeView1"));
    window.toolBar()->button(ToolButton::Outline)->click();
    QTRY_COMPARE(label(4), QStringLiteral("学习大纲"));
    outline->setCurrentItem(outline->topLevelItem(0)->child(0));
    QTRY_COMPARE(label(4), QStringLiteral("第一节讲义"));
    QCOMPARE(label(3), QStringLiteral("学习大纲"));
    QTest::mouseClick(bar->label(3), Qt::LeftButton);
    QCOMPARE(outline->currentItem(), outline->topLevelItem(0));
    QTRY_COMPARE(label(4), QStringLiteral("学习大纲"));
    window.toolBar()->button(ToolButton::Bank)->click();
    QCOMPARE(label(4), QStringLiteral("第一章"));

    // "查找": three letters are refused with the word on initials, and the window stays in front; a paper
    // of the found questions is where the breadcrumb stands then.
    window.toolBar()->button(ToolButton::Find)->click();
    auto* find = window.findChild<FindWindow*>(QStringLiteral("TForm10"));
    QVERIFY(find && find->isVisible());
    auto* keyword = find->findChild<QLineEdit*>(QStringLiteral("Edit1"));
    reader.prompter.clear();
    window.activateWindow();
    keyword->setText(QStringLiteral("dqy"));
    QTest::mouseClick(find->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
    QCOMPARE(reader.prompter.messages, QStringList{kMsgInitialsTooShort});
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(find));
    QVERIFY(keyword->hasFocus());

    keyword->setText(QStringLiteral("地球"));
    QTest::mouseClick(find->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
    QTest::mouseClick(find->findChild<QPushButton*>(QStringLiteral("Button2")), Qt::LeftButton);
    QTRY_COMPARE(paper->shownTitle(), findPaperTitle(QStringLiteral("地球")));
    QTRY_COMPARE(label(4), findPaperTitle(QStringLiteral("地球")));
    QCOMPARE(label(3), QString());
}

GUITEST_CLASS(ReaderDetails)
#include "readerdetails_test.moc"
