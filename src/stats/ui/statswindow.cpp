// SPDX-License-Identifier: GPL-3.0-or-later
#include "stats/ui/statswindow.h"

#include "base/busy.h"
#include "base/errorlog.h"
#include "base/prompter.h"
#include "stats/scorelist.h"
#include "store/datamodule.h"
#include "store/sqlengine.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QDateTimeAxis>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineSeries>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>
#include <QValueAxis>
#include <optional>

namespace sj {

namespace {

// The export's progress: a borderless 260 x 30 window centred on the screen with a 250 x 20 bar, and the
// hourglass cursor.
class ExportProgressWindow : public ExportFeedback {
public:
    // The cursor is restored only while this object still holds it, so each setOverrideCursor is
    // matched by exactly one restore, even when the export returns early.
    ~ExportProgressWindow() override {
        if (cursor_) QApplication::restoreOverrideCursor();
    }
    void waitCursor(bool on) override {
        // Repeated calls with the same state are ignored, which keeps the override-cursor stack
        // balanced.
        if (on == cursor_) return;
        cursor_ = on;
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }
    void progressStart(int maximum) override {
        // Each start makes a new top-level window; a window left from an earlier start is
        // destroyed by the unique_ptr.
        window_ = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | Qt::Tool);
        window_->setObjectName(QStringLiteral("ExportProgress"));
        window_->setFixedSize(260, 30);
        bar_ = new QProgressBar(window_.get());
        bar_->setObjectName(QStringLiteral("ExportProgressBar"));
        bar_->setAccessibleName(QStringLiteral("导出进度"));
        bar_->setGeometry(5, 5, 250, 20);
        bar_->setTextVisible(false);
        // The maximum is at least 1, so a start with 0 rows still gives a valid range.
        bar_->setRange(0, std::max(1, maximum));
        if (QScreen* screen = QGuiApplication::primaryScreen())
            window_->move(screen->geometry().center() - QPoint(130, 15));
        window_->show();
        // Painted now, without the event loop: no input or timer runs while the export goes on.
        window_->repaint();
    }
    // progressStart must have run first, because bar_ is created there.
    void progressStep() override {
        bar_->setValue(bar_->value() + 1);
        // Repainted now and then, in place: the event loop is not entered while the export runs.
        if (bar_->value() % 512 == 0) bar_->repaint();
    }
    // Destroying the window also deletes the bar, which is its child.
    void progressEnd() override { window_.reset(); }

private:
    // This is the borderless progress window, owned here.
    std::unique_ptr<QWidget> window_;
    // The bar is owned by window_.
    QProgressBar* bar_ = nullptr;
    // This is true while this object has pushed the wait cursor.
    bool cursor_ = false;
};

} // namespace

bool StatsWindow::desktopHasFileManager() {
    // The result is true when xdg-open is found on the PATH.
    return !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty();
}

StatsWindow::StatsWindow(Tdm1& dm, Prompter& prompter, Context context, QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      dm_(dm), prompter_(prompter), context_(std::move(context)) {
    setObjectName(QStringLiteral("TForm6"));
    setWindowTitle(kStatsCaption);
    // Callbacks the caller leaves empty get defaults. A folder is opened as a local file URL
    // through QDesktopServices, and a file manager counts as present when xdg-open is on the PATH.
    if (!context_.openFolder)
        context_.openFolder = [](const QString& folder) {
            return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        };
    if (!context_.hasFileManager)
        context_.hasFileManager = [] {
            return !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty();
        };

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("PageControl1"));
    pages_->setAccessibleName(kStatsCaption);
    v->addWidget(pages_, 1);

    auto* listPage = new QWidget(pages_);
    listPage->setObjectName(QStringLiteral("TabSheet1"));
    auto* lv = new QVBoxLayout(listPage);
    lv->setContentsMargins(0, 0, 0, 0);
    grid_ = new QTableView(listPage);
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    grid_->setAccessibleName(QStringLiteral("答题情况"));
    // The table is read-only with one selected row. answerAgain maps the current model row
    // straight to list_.rows, which holds because the model is filled in list order and never
    // sorted.
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    model_ = new QStandardItemModel(this);
    model_->setObjectName(QStringLiteral("ADOQuery2"));
    grid_->setModel(model_);
    lv->addWidget(grid_);
    pages_->addTab(listPage, QStringLiteral("答题情况"));

    chartPage_ = new QWidget(pages_);
    chartPage_->setObjectName(QStringLiteral("TabSheet2"));
    auto* cv = new QVBoxLayout(chartPage_);
    cv->setContentsMargins(0, 0, 0, 0);
    // fillChart finds this view by its object name "ScoreChart", so renaming it breaks the chart.
    auto* chartView = new QChartView(new QChart(), chartPage_);
    chartView->setObjectName(QStringLiteral("ScoreChart"));
    chartView->setAccessibleName(QStringLiteral("成绩曲线"));
    chartView->setRenderHint(QPainter::Antialiasing);
    cv->addWidget(chartView);
    pages_->addTab(chartPage_, QStringLiteral("成绩曲线"));

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("Panel2"));
    auto* h = new QHBoxLayout(bar);
    again_ = new QPushButton(QStringLiteral("重新答题"), bar);
    again_->setObjectName(QStringLiteral("Button6"));
    again_->setAccessibleName(again_->text());
    export_ = new QPushButton(QStringLiteral("导出为EXCEL文件"), bar);
    export_->setObjectName(QStringLiteral("Button7"));
    export_->setAccessibleName(export_->text());
    h->addWidget(again_);
    h->addWidget(export_);
    h->addStretch(1);
    v->addWidget(bar);
    connect(again_, &QPushButton::clicked, this, &StatsWindow::answerAgain);
    connect(export_, &QPushButton::clicked, this, &StatsWindow::exportList);
    resize(820, 480);
}

void StatsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only shows that the program asks for reload the list, for example each show(). A restore
    // from minimized, which comes from the window system, does not.
    if (!event->spontaneous()) reload();
}

void StatsWindow::reload() {
    try {
        list_ = readScoreList(dm_);
    } catch (const SqlError& e) {
        saveerror(QStringLiteral("statistics: ") + e.message());
        prompter_.message(e.message());
        list_ = GridData{};
    }
    fillGrid();
    fillChart();
}

void StatsWindow::fillGrid() {
    const QList<ScoreColumn>& columns = scoreColumns();
    // The record's fields, then the share of right answers that the curve shows beside the score.
    const int share = int(columns.size());
    model_->clear();
    model_->setColumnCount(share + 1);
    for (int c = 0; c < columns.size(); ++c)
        model_->setHorizontalHeaderItem(c, new QStandardItem(columns[c].title));
    model_->setHorizontalHeaderItem(share, new QStandardItem(kRightShareTitle));
    model_->setRowCount(int(list_.rows.size()));
    for (int r = 0; r < list_.rows.size(); ++r) {
        for (int c = 0; c < columns.size(); ++c) {
            // value() gives a null QVariant for a missing value, which shows as an empty cell.
            const QVariant& v = list_.rows[r].value(c);
            auto* item = new QStandardItem(v.isNull() ? QString() : v.toString());
            if (columns[c].centred) item->setTextAlignment(Qt::AlignCenter);
            model_->setItem(r, c, item);
        }
        auto* item = new QStandardItem(rightShareText(rightShare(list_.rows[r])));
        item->setTextAlignment(Qt::AlignCenter);
        model_->setItem(r, share, item);
    }
    for (int c = 0; c < columns.size(); ++c) {
        // Hidden columns stay in the model and are only hidden in the view.
        grid_->setColumnHidden(c, columns[c].hidden);
        grid_->setColumnWidth(c, columns[c].width);
    }
    grid_->setColumnWidth(share, 62);
    // Selecting the first row gives answerAgain a current row without a click.
    if (!list_.rows.isEmpty()) grid_->selectRow(0);
}

void StatsWindow::fillChart() {
    auto* view = chartPage_->findChild<QChartView*>(QStringLiteral("ScoreChart"));
    QChart* chart = view->chart();
    // The previous series and axes are removed, so reloading does not stack curves.
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes())
        chart->removeAxis(axis);
    chart->legend()->hide();

    const QList<ScorePoint> points = scoreCurve(list_);
    auto* series = new QLineSeries(chart);
    series->setObjectName(QStringLiteral("ScoreSeries"));
    series->setPointsVisible(true);
    QStringList papers;
    for (const ScorePoint& p : points) {
        // The x value is milliseconds since the epoch, as QDateTimeAxis expects. papers is filled
        // in step, so index i names the paper of point i.
        series->append(double(p.when.toMSecsSinceEpoch()), p.percent);
        papers << p.paper;
    }
    chart->addSeries(series);
    auto* x = new QDateTimeAxis(chart);
    x->setFormat(QStringLiteral("MM-dd hh:mm"));
    x->setTitleText(QStringLiteral("考试时间"));
    // The range is padded by a minute on each side, so a single point still gets a range of
    // nonzero width. Without points the axis keeps its default range.
    if (!points.isEmpty()) x->setRange(points.first().when.addSecs(-60), points.last().when.addSecs(60));
    auto* y = new QValueAxis(chart);
    y->setRange(0, 100);
    y->setLabelFormat(QStringLiteral("%d%%"));
    y->setTitleText(kRightShareTitle); // as the grid's column of that name
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    // The paper of the point under the mouse.
    connect(series, &QLineSeries::hovered, this, [series, papers](const QPointF& at, bool state) {
        if (!state) {
            QToolTip::hideText();
            return;
        }
        // The nearest point is chosen by time alone. For a hover at x = 1000 with points at 900
        // and 1200, point 900 wins (distance 100 against 200).
        int best = -1;
        double bestDistance = 0;
        for (int i = 0; i < series->count(); ++i) {
            const double d = std::abs(series->at(i).x() - at.x());
            if (best < 0 || d < bestDistance) best = i, bestDistance = d;
        }
        if (best >= 0)
            QToolTip::showText(QCursor::pos(), QStringLiteral("%1\n%2 %3")
                                                   .arg(papers.value(best), kRightShareTitle,
                                                        rightShareText(series->at(best).y())));
    });
}

void StatsWindow::answerAgain() {
    const QModelIndex current = grid_->currentIndex();
    if (list_.rows.isEmpty() || !current.isValid()) return;
    // Positions 0 and 1 of a row are the record's id and the paper's name, as set by
    // scoreColumns().
    const QVector<QVariant>& row = list_.rows.value(current.row());
    const QString title = row.value(1).toString();
    QStringList ids;
    try {
        ids = recordQuestionIds(dm_, row.value(0).toLongLong());
    } catch (const SqlError& e) {
        saveerror(QStringLiteral("statistics: ") + e.message());
        prompter_.message(e.message());
        return;
    }
    QVector<qlonglong> questionIds;
    for (const QString& id : ids)
        questionIds << id.toLongLong();
    emit paperRequested(title, questionIds);
    // The request is emitted before the window closes.
    close();
}

void StatsWindow::exportList() {
    std::optional<BusyScope> scope;
    // When a busy guard is given and the scope cannot be acquired, the click does nothing.
    if (context_.busy) {
        scope.emplace(*context_.busy, QStringLiteral("export"));
        if (!scope->acquired()) return;
    }
    // The main window is disabled while the export runs and enabled again whatever happens.
    struct Enable {
        QWidget* w;
        // This re-enables the main window on every return path, including failed or cancelled
        // exports.
        ~Enable() {
            if (w) w->setEnabled(true);
        }
    } enable{context_.mainWindow};
    if (context_.mainWindow) context_.mainWindow->setEnabled(false);
    // The progress window is destroyed at the end of this method, which also restores the wait
    // cursor if it is still set.
    ExportProgressWindow progress;
    QString folder;
    const ExportResult result = exportScoreList(list_, context_.programFolder,
                                                context_.mainCaption ? context_.mainCaption() : QString(),
                                                QDate::currentDate(), prompter_, &progress, &folder);
    if (!result.written) return;
    // On success the main window is enabled before the messages are shown. Clearing w keeps the
    // guard from enabling it a second time.
    enable.w = nullptr;
    if (context_.mainWindow) context_.mainWindow->setEnabled(true);
    // Where it went, with the folder a click away when the desktop can open it.
    const bool fileManager = context_.hasFileManager();
    if (!fileManager) {
        prompter_.message(msgExported(result.path, false));
    } else if (prompter_.offer(msgExported(result.path, true), kOpenFolder) && !context_.openFolder(folder)) {
        saveerror(QStringLiteral("export: the desktop did not open ") + folder);
        prompter_.message(msgExported(result.path, false));
    }
}

} // namespace sj
