// SPDX-License-Identifier: GPL-3.0-or-later
// The assembly panel in the reader window: its title, Esc to close it, "模拟考试" filling one row per type,
// and the rows coming back at the next start on the same bank.
#include "app/ui/papercontroller.h"
#include "assembly/ui/assemblypanel.h"
#include "guitest.h"
#include "guitest_classes.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace sj;

namespace {

const char* kTypesBank = R"(
bank:
  id: MEMORY01
tree:
  - {text: 第一章, key: c1}
  - {text: 第二章, key: c2}
types:
  - {name: 单项选择题, kind: 单选}
  - {name: 判断题, kind: 判断}
questions:
  - {chapter: c1, kind: 单选, question: 单选一, answer: A}
  - {chapter: c2, kind: 单选, question: 单选二, answer: B}
  - {chapter: c1, kind: 判断, question: 判断一, answer: 对}
)";

QStringList gridRows(QTableWidget* grid) {
    QStringList rows;
    for (int r = 0; r < grid->rowCount(); ++r)
        rows << grid->item(r, 0)->text() + u':' + grid->item(r, 2)->text();
    return rows;
}

} // namespace

class AssemblyMemory : public QObject {
    Q_OBJECT
private slots:
    void mockExamRowsComeBackAtTheNextStart();
};

void AssemblyMemory::mockExamRowsComeBackAtTheNextStart() {
    QTemporaryDir dir;
    QVERIFY(guitest::buildBank(QString::fromUtf8(kTypesBank), dir.path()));
    const QString folder = dir.path() + QStringLiteral("/");
    guitest::Reader first(folder);
    QVERIFY(first.start());
    QVERIFY(first.waitSettled());
    PaperController* paper = first.window->paperController();
    paper->openAssemblyPanel();
    AssemblyPanel* panel = paper->assemblyPanel();
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->findChild<QLabel*>(QStringLiteral("AssemblyTitle"))->text(), kAssemblyPanelTitle);
    auto* grid = panel->findChild<QTableWidget*>(QStringLiteral("StringGrid4"));
    QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("MockExam")), Qt::LeftButton);
    QCOMPARE(gridRows(grid), QStringList({"单项选择题:2", "判断题:1"}));
    QVERIFY(panel->findChild<QWidget*>(QStringLiteral("RadioButton18"))->property("checked").toBool());
    QVERIFY(QFile::exists(panel->keptConditionsFile));

    // Esc closes the panel.
    QTest::keyClick(grid, Qt::Key_Escape);
    QVERIFY(!panel->isVisible());
    first.window->closeMainWindow();

    // The next start on the bank, with the same user data: the rows are back.
    guitest::Reader second(folder);
    second.paths = RunPaths::make(folder, second.root.path() + QStringLiteral("/tmp"),
                                  first.root.path() + QStringLiteral("/appdata"));
    QVERIFY(second.start());
    QVERIFY(second.waitSettled());
    AssemblyPanel* again = second.window->paperController()->assemblyPanel();
    QCOMPARE(gridRows(again->findChild<QTableWidget*>(QStringLiteral("StringGrid4"))),
             QStringList({"单项选择题:2", "判断题:1"}));
    QCOMPARE(again->keptConditionsFile, panel->keptConditionsFile);
}

GUITEST_CLASS(AssemblyMemory)
#include "assemblymemory_test.moc"
