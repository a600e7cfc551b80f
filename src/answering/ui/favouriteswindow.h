// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The favourites window ("收藏"): a category filter, "查询", "取消收藏", "显示当前列表" (the listed
// favourites become a paper) and "取消全部收藏", over a grid whose category, type and text cells are edited
// in place and saved to the answer database. Created on first use and kept; every showing refreshes the
// categories and the list.
#include "answering/favourites.h"

#include <QVector>
#include <QWidget>
#include <functional>

class QComboBox;
class QTableWidget;
class QTableWidgetItem;

namespace sj {

class Prompter;
class Tdm1;

class FavouritesWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumnWidths[4] = {68, 108, 100, 405};

    FavouritesWindow(Tdm1& dm, Prompter& prompter, std::function<QString()> answerDbPath,
                     QWidget* parent = nullptr);

    // Refreshes the categories and the list, and shows the window in front.
    void open();
    void runQuery();        // Button1 "查询"
    void removeSelected();  // Button2 "取消收藏"
    void showCurrentList(); // Button3 "显示当前列表"
    void removeAll();       // Button4 "取消全部收藏"

    const QVector<Favourite>& list() const { return list_; }

signals:
    // The listed questions in list order, and the paper's title (the category, or "收藏试题").
    void showList(const QVector<qlonglong>& ids, const QString& title);

private:
    bool openDatabase();
    void fillGrid();
    void cellEdited(QTableWidgetItem* item);
    // Runs a statement on the favourites; a failure is logged and shown. False on failure.
    bool guarded(const QString& what, const std::function<void(Favourites&)>& action);

    Tdm1& dm_;
    Prompter& prompter_;
    std::function<QString()> answerDbPath_;
    QVector<Favourite> list_;
    QComboBox* category_ = nullptr;
    QTableWidget* grid_ = nullptr;
    bool filling_ = false;
};

} // namespace sj
