// SPDX-License-Identifier: GPL-3.0-or-later
// Details of the reader window: each chapter's progress in the question tree, shown with the chapter's
// paper and brought up to date by a grading.
#include "app/ui/papercontroller.h"
#include "base/ui/webview.h"
#include "guitest.h"
#include "guitest_classes.h"

#include <QPushButton>
#include <QTest>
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
    void progressOfEachChapter();
};

void ReaderDetails::progressOfEachChapter() {
    QTemporaryDir dir;
    QVERIFY(guitest::buildBank(QString::fromUtf8(kDetailsBank), dir.path()));
    guitest::Reader reader(dir.path() + QStringLiteral("/"));
    QVERIFY(reader.start());
    QVERIFY(reader.waitSettled());
    MainWindow& window = *reader.window;
    PaperController* paper = window.paperController();
    QTRY_VERIFY(paper->questions().size() == 2 && window.paperView()->hasDocument() &&
                !window.paperView()->isLoading() && !paper->isBusy());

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
    window.paperView()->evaluate(QStringLiteral("document.getElementById('%1_A').checked=true;").arg(judge));
    reader.prompter.answers = {false}; // "批改后成绩是否写入统计？"
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
    QCOMPARE(chapter->text(1), QStringLiteral("1/2 · 100%"));
    QCOMPARE(chapter->toolTip(1), QStringLiteral("共 2 题，已答 1 题，答对 1 题，正确率 100%"));

}

GUITEST_CLASS(ReaderDetails)
#include "readerdetails_test.moc"
