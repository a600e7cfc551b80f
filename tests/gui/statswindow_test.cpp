// SPDX-License-Identifier: GPL-3.0-or-later
// The statistics window through the reader: "温习" lists the graded papers, draws their curve, exports the
// list to the day's workbook and answers a recorded paper again.
#include "app/ui/maintoolbar.h"
#include "app/ui/mainwindow.h"
#include "app/ui/papercontroller.h"
#include "base/ui/webview.h"
#include "guitest.h"
#include "guitest_classes.h"
#include "stats/scorelist.h"
#include "stats/ui/statswindow.h"
#include "stats/workbook.h"

#include <QApplication>
#include <QChartView>
#include <QDate>
#include <QFile>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

using namespace sj;

namespace {

const char* kBank = R"(
bank:
  id: STATS01
tree:
  - text: 第一章
    key: c1
questions:
  - {chapter: c1, kind: 单选, number: "00001", score: 2, question: 单选题, answer: B}
  - {chapter: c1, kind: 判断, number: "00002", score: 2, question: 判断题, answer: 错}
  - {chapter: c1, kind: 填空, number: "00003", score: 2, question: 填空题, answer: 北京}
  - chapter: c1
    kind: 其它
    number: "00004"
    question: 阅读下文
    answer: 见各小题
    subquestions:
      - {kind: 单选, score: 3, question: 第一小题, answer: D}
      - {kind: 填空, score: 3, question: 第二小题, answer: 三}
)";

// Grading stamps its records with this clock's time.
class FakeClock : public Clock {
public:
    QDateTime t;
    QDateTime now() const override { return t; }
};

} // namespace

class StatsWindowTest : public QObject {
    Q_OBJECT
private slots:
    void reviewListsExportsChartsAndAnswersAgain();
};

void StatsWindowTest::reviewListsExportsChartsAndAnswersAgain() {
    QTemporaryDir dir;
    QVERIFY(guitest::buildBank(QString::fromUtf8(kBank), dir.path()));
    guitest::Reader reader(dir.path() + QStringLiteral("/"));
    QVERIFY(reader.start());
    QVERIFY(reader.waitSettled());
    MainWindow& main = *reader.window;
    PaperController* paper = main.paperController();
    const int paperSize = paper->questions().size();
    QCOMPARE(paperSize, 6);
    QToolButton* review = main.toolBar()->button(ToolButton::Statistics);
    QVERIFY(review);

    // Before any answer database exists, "温习" only says so.
    const QString answers = reader.paths.answerDbPath;
    reader.paths.answerDbPath = dir.filePath(QStringLiteral("none.db1"));
    reader.prompter.messages.clear();
    review->click();
    QCOMPARE(reader.prompter.messages, QStringList{kMsgNoAnswers});
    QVERIFY(!main.statsWindow());
    reader.paths.answerDbPath = answers;

    // Three gradings with their score records, stamped out of list order: 10:00, 9:00, 11:00.
    FakeClock clock;
    paper->setClock(clock);
    const QDateTime nine(QDate(2026, 12, 13), QTime(9, 0));
    const QList<int> hours = {1, 0, 2};
    for (int i = 0; i < 3; ++i) {
        clock.t = nine.addSecs(3600 * hours[i]);
        reader.prompter.answers = {true}; // "批改后成绩是否写入统计？"
        QVERIFY(guitest::gradeAndWait(paper->session()).graded);
    }
    reader.prompter.messages.clear();
    review->click();
    StatsWindow* stats = main.statsWindow();
    QVERIFY(stats);
    QVERIFY(stats->isVisible());
    QCOMPARE(stats->windowTitle(), QStringLiteral("答题情况统计"));
    auto* grid = stats->findChild<QTableView*>(QStringLiteral("DBGrid1"));
    QVERIFY(grid);
    QCOMPARE(grid->model()->rowCount(), 3);
    QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("试卷名称"));
    QVERIFY(grid->isColumnHidden(3) && grid->isColumnHidden(6) && !grid->isColumnHidden(2));
    QCOMPARE(grid->columnWidth(1), 291);
    const QString recordName = grid->model()->index(1, 1).data().toString();
    QVERIFY(!recordName.isEmpty());

    auto* chart = stats->findChild<QChartView*>(QStringLiteral("ScoreChart"));
    QVERIFY(chart);
    const auto series = chart->chart()->series();
    QCOMPARE(series.size(), 1);
    QCOMPARE(static_cast<QLineSeries*>(series[0])->count(), 3);
    // The grid shows beside each score the share of right answers that the curve draws for it.
    const int shareColumn = grid->model()->columnCount() - 1;
    QCOMPARE(grid->model()->headerData(shareColumn, Qt::Horizontal).toString(), QStringLiteral("正确率"));
    QVERIFY(!grid->isColumnHidden(shareColumn));
    for (int row = 0; row < 3; ++row) {
        const int right = grid->model()->index(row, 4).data().toInt();
        const int wrong = grid->model()->index(row, 5).data().toInt();
        QVERIFY(right + wrong > 0);
        const double share = 100.0 * right / (right + wrong);
        QCOMPARE(grid->model()->index(row, shareColumn).data().toString(), rightShareText(share));
        const auto* curve = static_cast<QLineSeries*>(series[0]);
        bool drawn = false;
        for (int i = 0; i < curve->count(); ++i)
            drawn = drawn || qFuzzyCompare(curve->at(i).y(), share);
        QVERIFY2(drawn, qPrintable(QString::number(share)));
    }

    // The export: the day's file in the program folder; it says where, with a button that opens the folder
    // when the desktop has a file manager, and the path alone when it has none. The main window is enabled
    // again.
    QStringList opened;
    main.openFolder = [&](const QString& folder) { opened << folder; };
    const QString folder = dir.path() + QStringLiteral("/统计信息/");
    const QString day =
        folder + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".xls");
    for (const bool fileManager : {false, true}) {
        main.hasFileManager = [fileManager] { return fileManager; };
        reader.prompter.clear();
        reader.prompter.actions = {true};
        stats->findChild<QPushButton*>(QStringLiteral("Button7"))->click();
        QCOMPARE(reader.prompter.messages, QStringList{msgExported(day, fileManager)});
        QCOMPARE(opened, fileManager ? QStringList{folder} : QStringList());
        QVERIFY(main.isEnabled());
    }
    QVERIFY(QFile::exists(day));
    QFile f(day);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const auto book = xls::Workbook::read(f.readAll());
    QVERIFY(book);
    QCOMPARE(book->sheets[0].cell(0, 0).text, main.windowTitle() + QStringLiteral("-成绩统计"));
    QCOMPARE(book->sheets[0].cell(5, 0).text, QStringLiteral("3"));

    // "重新答题" on the second record: its paper again, titled with its name, the window closed. The record
    // lists every row of the graded paper, so the compound question's parts come twice.
    grid->selectRow(1);
    stats->findChild<QPushButton*>(QStringLiteral("Button6"))->click();
    QVERIFY(!stats->isVisible());
    QVERIFY(guitest::waitState(paper->session(), PaperSession::State::Answering));
    QCOMPARE(paper->assembler().state.paperTitle, recordName);
    QCOMPARE(paper->questions().size(), paperSize + 2);
    QVERIFY(main.paperView()->hasDocument());

    // A fourth record under another name, graded earliest of all: the curve runs in order of time, so it
    // is the first point, and the mouse on a point names its paper.
    const QString retryName = QStringLiteral("第一章错题");
    QVERIFY(paper->showQuestionList({paper->questions().first().id.toLongLong()}, retryName));
    QVERIFY(guitest::waitState(paper->session(), PaperSession::State::Answering));
    clock.t = nine.addSecs(-3600);
    reader.prompter.answers = {true};
    QVERIFY(guitest::gradeAndWait(paper->session()).graded);
    review->click();
    QVERIFY(stats->isVisible());
    QCOMPARE(grid->model()->rowCount(), 4);
    stats->findChild<QTabWidget*>(QStringLiteral("PageControl1"))
        ->setCurrentWidget(stats->findChild<QWidget*>(QStringLiteral("TabSheet2")));
    QVERIFY(chart->isVisible());
    auto* line = static_cast<QLineSeries*>(chart->chart()->series().value(0));
    QVERIFY(line);
    QCOMPARE(line->count(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(line->at(i).x(), double(nine.addSecs(3600 * (i - 1)).toMSecsSinceEpoch()));
    // The moves go to the chart itself: the offscreen platform hands a cursor move to the first window
    // under it, which may be the main window.
    const auto moveTo = [&](const QPoint& at) {
        QMouseEvent move(QEvent::MouseMove, at, chart->viewport()->mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(chart->viewport(), &move);
    };
    const QList<std::pair<int, QString>> hovers = {{0, retryName}, {3, recordName}};
    for (const auto& [point, name] : hovers) {
        // Away from the curve first, so that reaching the point enters it again.
        moveTo(QPoint(1, 1));
        QTRY_VERIFY(!QToolTip::isVisible());
        moveTo(chart->mapFromScene(chart->chart()->mapToPosition(line->at(point), line)));
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text().section(u'\n', 0, 0), name);
    }
}

GUITEST_CLASS(StatsWindowTest)
#include "statswindow_test.moc"
