// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The statistics window (TForm6, "答题情况统计"): the score records of the answer database in the grid
// DBGrid1 on the page "答题情况", a curve of the scores on the page "成绩曲线", and below them "重新答题"
// (answer a record's paper again) and "导出为EXCEL文件" (the list into the day's workbook).
#include "stats/gridexport.h"

#include <QStringList>
#include <QVector>
#include <QWidget>
#include <functional>

class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTableView;

namespace sj {

class Busy;
class Prompter;
class Tdm1;

class StatsWindow : public QWidget {
    Q_OBJECT
public:
    // The desktop has a file manager to open a folder: its opener (xdg-open) is installed.
    static bool desktopHasFileManager();

    struct Context {
        QString programFolder;
        std::function<QString()> mainCaption; // the main window's caption, for the export's title line
        QWidget* mainWindow = nullptr;        // disabled while the export runs
        // Opens a folder in the desktop's file manager (false: the desktop could not); tests record instead.
        std::function<bool(const QString&)> openFolder;
        // Whether the desktop has a file manager to offer (the toolkit can tell only by trying: the
        // desktop's opener being installed is the test).
        std::function<bool()> hasFileManager;
        Busy* busy = nullptr; // the application's guard: no export while another long operation runs
    };

    StatsWindow(Tdm1& dm, Prompter& prompter, Context context, QWidget* parent = nullptr);

    // Reads the list again (every show does).
    void reload();
    const GridData& list() const { return list_; }
    QTableView* grid() const { return grid_; }

    void answerAgain(); // Button6
    void exportList();  // Button7

signals:
    // "重新答题": build the paper of these questions with this title.
    void paperRequested(const QString& title, const QVector<qlonglong>& questionIds);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillGrid();
    void fillChart();

    Tdm1& dm_;
    Prompter& prompter_;
    Context context_;
    GridData list_;
    QTabWidget* pages_ = nullptr;
    QTableView* grid_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    QWidget* chartPage_ = nullptr;
    QPushButton* again_ = nullptr;
    QPushButton* export_ = nullptr;
};

} // namespace sj
