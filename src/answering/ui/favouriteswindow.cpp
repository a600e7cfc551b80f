// SPDX-License-Identifier: GPL-3.0-or-later
#include "answering/ui/favouriteswindow.h"

#include "base/errorlog.h"
#include "base/prompter.h"
#include "base/ui/controls.h"
#include "store/datamodule.h"
#include "store/sqlengine.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace sj {

namespace {

// Grid columns 1..3 and the favourite's field they show.
constexpr FavouriteColumn kEditable[] = {FavouriteColumn::Category, FavouriteColumn::Type,
                                         FavouriteColumn::Text};

// The Text case breaks out to the shared return, so each column maps to exactly one field.
QString fieldOf(const Favourite& f, FavouriteColumn column) {
    switch (column) {
    case FavouriteColumn::Category:
        return f.category;
    case FavouriteColumn::Type:
        return f.type;
    case FavouriteColumn::Text:
        break;
    }
    return f.text;
}

} // namespace

FavouritesWindow::FavouritesWindow(Tdm1& dm, Prompter& prompter, std::function<QString()> answerDbPath,
                                   QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint), dm_(dm),
      prompter_(prompter), answerDbPath_(std::move(answerDbPath)) {
    setObjectName(QStringLiteral("TForm9"));
    setWindowTitle(QStringLiteral("收藏"));
    setAccessibleName(windowTitle());
    resize(760, 480);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("Panel1"));
    auto* h = new QHBoxLayout(bar);
    auto* caption = new QLabel(QStringLiteral("分类"), bar);
    category_ = new QComboBox(bar);
    category_->setObjectName(QStringLiteral("ComboBox1"));
    category_->setAccessibleName(QStringLiteral("分类"));
    category_->setEditable(true);
    category_->setMinimumWidth(140);
    caption->setBuddy(category_);
    auto* query = namedButton(QStringLiteral("Button1"), QStringLiteral("查询"), bar);
    auto* remove = namedButton(QStringLiteral("Button2"), QStringLiteral("取消收藏"), bar);
    auto* show = namedButton(QStringLiteral("Button3"), QStringLiteral("显示当前列表"), bar);
    auto* removeAll = namedButton(QStringLiteral("Button4"), QStringLiteral("取消全部收藏"), bar);
    for (QWidget* w : std::initializer_list<QWidget*>{caption, category_, query, remove, show, removeAll})
        h->addWidget(w);
    h->addStretch(1);

    // Four columns: the row number, then the three editable fields in kEditable order.
    grid_ = new QTableWidget(0, 4, this);
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    grid_->setAccessibleName(QStringLiteral("收藏试题"));
    grid_->setHorizontalHeaderLabels(
        {QStringLiteral("序号"), QStringLiteral("分类"), QStringLiteral("题型"), QStringLiteral("题目")});
    grid_->verticalHeader()->hide();
    for (int c = 0; c < 4; ++c)
        grid_->setColumnWidth(c, kColumnWidths[c]);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* v = new QVBoxLayout(this);
    v->addWidget(bar);
    v->addWidget(grid_, 1);

    connect(query, &QPushButton::clicked, this, &FavouritesWindow::runQuery);
    connect(remove, &QPushButton::clicked, this, &FavouritesWindow::removeSelected);
    connect(show, &QPushButton::clicked, this, &FavouritesWindow::showCurrentList);
    connect(removeAll, &QPushButton::clicked, this, &FavouritesWindow::removeAll);
    connect(grid_, &QTableWidget::itemChanged, this, &FavouritesWindow::cellEdited);
}

bool FavouritesWindow::openDatabase() {
    return openFavouritesDatabase(dm_, answerDbPath_ ? answerDbPath_() : QString());
}

// The database is opened at each call. If it cannot be opened, the no-favourites message is shown
// and the action never runs; a SqlError from the action is logged with `what` and shown.
bool FavouritesWindow::guarded(const QString& what, const std::function<void(Favourites&)>& action) {
    if (!openDatabase()) {
        prompter_.message(kMsgNoFavourites);
        return false;
    }
    try {
        // Statements run on ADOConnection2, which is the connection openFavouritesDatabase is
        // expected to have opened.
        Favourites f(dm_.ADOConnection2);
        action(f);
    } catch (const SqlError& e) {
        saveerror(QStringLiteral("favourites ") + what + QStringLiteral(": ") + e.message());
        prompter_.message(kMsgSaveFailed + e.message());
        return false;
    }
    return true;
}

void FavouritesWindow::open() {
    QStringList categories;
    guarded(QStringLiteral("categories"), [&](Favourites& f) { categories = f.categories(); });
    // Keeps the typed or chosen filter text across the refill of the category list.
    const QString text = category_->currentText();
    category_->clear();
    category_->addItems(categories);
    category_->setCurrentText(text);
    runQuery();
    show();
    raise();
    activateWindow();
}

void FavouritesWindow::runQuery() {
    QVector<Favourite> rows;
    guarded(QStringLiteral("list"), [&](Favourites& f) { rows = f.list(category_->currentText()); });
    // When the query fails, rows stays empty, so the grid is cleared rather than left showing
    // stale rows.
    list_ = rows;
    fillGrid();
}

void FavouritesWindow::fillGrid() {
    // While filling_ is set, cellEdited ignores the itemChanged signals raised by setItem.
    filling_ = true;
    // Setting the count to 0 first discards the old items before the new rows are made.
    grid_->setRowCount(0);
    grid_->setRowCount(int(list_.size()));
    for (int i = 0; i < list_.size(); ++i) {
        auto* number = new QTableWidgetItem(QString::number(i + 1));
        number->setFlags(number->flags() & ~Qt::ItemIsEditable);
        grid_->setItem(i, 0, number);
        for (int c = 0; c < 3; ++c)
            grid_->setItem(i, c + 1, new QTableWidgetItem(fieldOf(list_[i], kEditable[c])));
    }
    if (!list_.isEmpty()) grid_->setCurrentCell(0, 1);
    filling_ = false;
}

void FavouritesWindow::cellEdited(QTableWidgetItem* item) {
    // Skips programmatic changes, the row-number column and rows beyond the list.
    if (filling_ || !item || item->column() < 1 || item->row() >= list_.size()) return;
    Favourite& f = list_[item->row()];
    const FavouriteColumn column = kEditable[item->column() - 1];
    const QString value = item->text();
    // Writes nothing when the text did not change, e.g. when an edit was left with the same value.
    if (value == fieldOf(f, column)) return;
    QString refused;
    // Success needs both: guarded ran the update without a SqlError, and update() returned no
    // refusal text. Only then is the in-memory copy changed.
    if (guarded(QStringLiteral("edit"),
                [&](Favourites& fav) { refused = fav.update(f.rowId, column, value); }) &&
        refused.isEmpty()) {
        switch (column) {
        case FavouriteColumn::Category:
            f.category = value;
            break;
        case FavouriteColumn::Type:
            f.type = value;
            break;
        case FavouriteColumn::Text:
            f.text = value;
            break;
        }
        return;
    }
    if (!refused.isEmpty()) {
        if (refused.startsWith(kMsgSaveFailed)) saveerror(refused);
        prompter_.message(refused);
    }
    // The stored row stays as it was; so does the cell.
    filling_ = true;
    item->setText(fieldOf(f, column));
    filling_ = false;
}

void FavouritesWindow::removeSelected() {
    const int row = grid_->currentRow();
    if (list_.isEmpty() || row < 0 || row >= list_.size()) return;
    const qlonglong id = list_[row].questionId;
    // Removes by question id, then queries again so the grid and numbering follow the database.
    guarded(QStringLiteral("delete"), [&](Favourites& f) { f.remove(id); });
    runQuery();
}

void FavouritesWindow::showCurrentList() {
    if (list_.isEmpty()) {
        prompter_.message(kMsgQueryFavouritesFirst);
        return;
    }
    QVector<qlonglong> ids;
    ids.reserve(list_.size());
    for (const Favourite& f : std::as_const(list_))
        ids << f.questionId;
    const QString category = category_->currentText();
    // Resets the current cell before closing, so the window reopens at the first row.
    grid_->setCurrentCell(0, 1);
    close();
    // An empty category becomes the favourites paper title.
    emit showList(ids, category.isEmpty() ? kFavouritesPaperTitle : category);
}

void FavouritesWindow::removeAll() {
    if (!prompter_.question(kAskRemoveAllFavourites)) return;
    // The question is asked even when nothing is listed; with an empty list, nothing is deleted.
    if (list_.isEmpty()) return;
    // Every favourite of the bank, whatever the category filter.
    guarded(QStringLiteral("delete all"), [](Favourites& f) { f.removeAll(); });
    runQuery();
}

} // namespace sj
