// SPDX-License-Identifier: GPL-3.0-or-later
// A paper assembled in the reader's window on the sample bank lists its questions type by type: one
// condition row per type gives one section per type, in the order of the bank's type list.
#include "app/ui/papercontroller.h"
#include "assembly/ui/assemblypanel.h"
#include "base/gbk.h"
#include "guitest.h"
#include "guitest_classes.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>

using namespace sj;

class PaperSections : public QObject {
    Q_OBJECT
private slots:
    void oneSectionPerTypeInTypeListOrder();
};

void PaperSections::oneSectionPerTypeInTypeListOrder() {
    QTemporaryDir dir;
    try {
        sj::authoring::buildBank(QStringLiteral(SOURCE_DIR "/data/sample/bank.yaml"),
                                 dir.filePath(QStringLiteral("data/kydata.gdb")));
    } catch (const std::exception& e) {
        QFAIL(e.what());
    }
    guitest::Reader reader(dir.path() + QStringLiteral("/"));
    QVERIFY(reader.start());
    QVERIFY(reader.waitSettled());
    QVERIFY2(reader.shown, qPrintable(reader.prompter.messages.join('|')));
    PaperController* paper = reader.window->paperController();
    paper->openAssemblyPanel();
    AssemblyPanel* panel = paper->assemblyPanel();
    QVERIFY(panel->isVisible());
    // These object names have to match the names the assembly panel gives its widgets, since
    // findChild looks them up by name; the QVERIFY that follows fails the test at once if any one
    // of them is missing.
    auto* type = panel->findChild<QComboBox*>(QStringLiteral("ComboBox9"));
    auto* difficulty = panel->findChild<QComboBox*>(QStringLiteral("ComboBox8"));
    auto* count = panel->findChild<QLineEdit*>(QStringLiteral("Edit2"));
    auto* grid = panel->findChild<QTableWidget*>(QStringLiteral("StringGrid4"));
    auto* add = panel->findChild<QPushButton*>(QStringLiteral("Button5"));
    auto* remove = panel->findChild<QPushButton*>(QStringLiteral("Button6"));
    QVERIFY(type && difficulty && count && grid && add && remove);

    // The bank's default conditions go; one row per type comes, in an order other than the type list's.
    // The grid keeps one row: deleting the last one empties it.
    auto firstCell = [grid] { return grid->item(0, 0) ? grid->item(0, 0)->text() : QString(); };
    // The guard caps the loop at 20 clicks, so a remove button that stops shrinking the grid ends
    // the loop instead of hanging it; the loop stops once a single row with an empty first cell is
    // left.
    for (int guard = 0; guard < 20 && (grid->rowCount() > 1 || !firstCell().isEmpty()); ++guard) {
        grid->selectRow(0);
        QTest::mouseClick(remove, Qt::LeftButton);
    }
    QCOMPARE(grid->rowCount(), 1);
    QVERIFY(firstCell().isEmpty());
    // The types come in an order other than the bank's type list, and the counts are 1 or 2, so
    // the later checks test both the section order and the number of questions in each section.
    const QList<QPair<QString, int>> rows = {
        {QStringLiteral("程序阅读题"), 1}, {QStringLiteral("判断题"), 2}, {QStringLiteral("单项选择题"), 2},
        {QStringLiteral("问答题"), 1},     {QStringLiteral("填空题"), 2}, {QStringLiteral("多项选择题"), 2},
        {QStringLiteral("简答题"), 1}};
    for (const auto& [name, n] : rows) {
        type->setEditText(name);
        // The difficulty is cleared on every row, so the rows differ only in type and count.
        difficulty->setEditText(QString());
        count->setText(QString::number(n));
        QTest::mouseClick(add, Qt::LeftButton);
    }
    // Seven clicks give seven rows, not eight, so the first add fills the empty row left by the
    // clearing loop.
    QCOMPARE(grid->rowCount(), rows.size());
    QTest::mouseClick(panel->findChild<QRadioButton*>(QStringLiteral("RadioButton18")), Qt::LeftButton);
    QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("Button54")), Qt::LeftButton);
    // An empty message list means the build, started by RadioButton18 and Button54, prompted
    // nothing; any message is printed on failure.
    QVERIFY2(reader.prompter.messages.isEmpty(), qPrintable(reader.prompter.messages.join('|')));

    // Seven sections, in the type list's order, each holding every question of its type.
    QFile page(paper->lastBuild().pagePath);
    QVERIFY(page.open(QIODevice::ReadOnly));
    // The page file is read as raw bytes and decoded from GBK, so the regular expression below
    // matches the Chinese headings.
    const QString html = sj::gbk::decode(page.readAll());
    QStringList headings;
    // Each match captures the text of one cell with class TestStyleExplain, and globalMatch yields
    // them in page order, so the list holds the section headings in the order they appear.
    static const QRegularExpression heading(QStringLiteral("class=\"TestStyleExplain\">([^<]*)</TD>"));
    for (auto m = heading.globalMatch(html); m.hasNext();)
        headings << m.next().captured(1);
    const QStringList expected = {QStringLiteral("一、单项选择题"), QStringLiteral("二、多项选择题"),
                                  QStringLiteral("三、判断题"),     QStringLiteral("四、填空题"),
                                  QStringLiteral("五、简答题"),     QStringLiteral("六、问答题"),
                                  QStringLiteral("七、程序阅读题")};
    QCOMPARE(headings, expected);

    QStringList typesInPaper;
    // Sub-questions are skipped, and each remaining question's tx value is read from tk by its id,
    // which gives the paper's types in question order.
    for (const PaperQuestion& q : paper->questions()) {
        if (q.isSubQuestion()) continue;
        const sj::ResultSet row =
            reader.dm->ADOConnection1.query(QStringLiteral("select tx from tk where id=?"), {q.id});
        typesInPaper << row.valueAt(0, 0).toString();
    }
    QStringList expectedTypes;
    // The expected list is built in heading order: mid(2) drops the two-character numbering, so
    // "三、判断题" gives "判断题", and because its row asks for 2, it adds two "判断题" entries; all seven
    // headings give 11 entries in total.
    for (const QString& h : expected) {
        const QString name = h.mid(2);
        for (const auto& [rowName, n] : rows)
            if (rowName == name)
                for (int i = 0; i < n; ++i)
                    expectedTypes << name;
    }
    QCOMPARE(typesInPaper, expectedTypes);
}

GUITEST_CLASS(PaperSections)
#include "papersections_test.moc"
