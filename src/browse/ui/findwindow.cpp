// SPDX-License-Identifier: GPL-3.0-or-later
#include "browse/ui/findwindow.h"

#include "base/errorlog.h"
#include "base/prompter.h"
#include "store/sqlengine.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace sj {

namespace {

// Sets the object name and accessible name, and returns the same pointer with its own type so it
// can be used right where the widget is created.
template <class W> W* named(W* widget, const QString& name, const QString& accessible) {
    widget->setObjectName(name);
    widget->setAccessibleName(accessible);
    return widget;
}

// The buddy ties the label to the field it names.
QLabel* label(const QString& text, QWidget* parent, QWidget* buddy) {
    auto* l = new QLabel(text, parent);
    l->setBuddy(buddy);
    return l;
}

} // namespace

// scope_ may be empty, in which case request() leaves the scope fields other than the scope kind
// untouched.
FindWindow::FindWindow(Database& bank, Prompter& prompter, std::function<void(FindRequest&)> scope,
                       QWidget* parent)
    : QWidget(parent, Qt::Window), bank_(bank), prompter_(prompter), scope_(std::move(scope)) {
    setObjectName(QStringLiteral("TForm10"));
    setWindowTitle(QStringLiteral("试题查找"));
    setAccessibleName(windowTitle());
    resize(560, 480);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("Panel1"));
    auto* g = new QGridLayout(top);
    chapter_ = named(new QRadioButton(QStringLiteral("当前节点查询"), top), QStringLiteral("RadioButton1"),
                     QStringLiteral("当前节点查询"));
    subject_ = named(new QRadioButton(QStringLiteral("当前科目"), top), QStringLiteral("RadioButton2"),
                     QStringLiteral("当前科目"));
    all_ = named(new QRadioButton(QStringLiteral("全部试题"), top), QStringLiteral("RadioButton3"),
                 QStringLiteral("全部试题"));
    // A new window searches the current chapter by default.
    chapter_->setChecked(true);
    auto* scopes = new QHBoxLayout;
    for (QRadioButton* b : {chapter_, subject_, all_})
        scopes->addWidget(b);
    scopes->addStretch(1);
    g->addLayout(scopes, 0, 0, 1, 6);

    // A blank first item stands for "any"; the designed items follow until the bank's types replace them.
    type_ = named(new QComboBox(top), QStringLiteral("ComboBox1"), QStringLiteral("题型"));
    type_->addItem(QString());
    type_->addItems(defaultFindTypes());
    difficulty_ = named(new QComboBox(top), QStringLiteral("ComboBox2"), QStringLiteral("难度"));
    // Difficulty also starts with a blank "any" item.
    difficulty_->addItem(QString());
    difficulty_->addItems(findDifficulties());
    g->addWidget(label(QStringLiteral("题型"), top, type_), 1, 0);
    g->addWidget(type_, 1, 1);
    g->addWidget(label(QStringLiteral("难度"), top, difficulty_), 1, 2);
    g->addWidget(difficulty_, 1, 3);

    // The coefficient bounds are passed on as raw text, defaulting to 0.1 and 0.9.
    // checkFindRequest decides whether they are acceptable.
    low_ =
        named(new QLineEdit(QStringLiteral("0.1"), top), QStringLiteral("Edit2"), QStringLiteral("难度系数"));
    high_ = named(new QLineEdit(QStringLiteral("0.9"), top), QStringLiteral("Edit3"), QStringLiteral("至"));
    auto* range = new QHBoxLayout;
    range->addWidget(low_);
    range->addWidget(label(QStringLiteral("至"), top, high_));
    range->addWidget(high_);
    g->addWidget(label(QStringLiteral("难度系数"), top, low_), 1, 4);
    g->addLayout(range, 1, 5);

    keyword_ = named(new QLineEdit(top), QStringLiteral("Edit1"), QStringLiteral("试题关键字："));
    auto* query = named(new QPushButton(QStringLiteral("查询"), top), QStringLiteral("Button1"),
                        QStringLiteral("查询"));
    auto* show = named(new QPushButton(QStringLiteral("显示当前列表"), top), QStringLiteral("Button2"),
                       QStringLiteral("显示当前列表"));
    g->addWidget(label(QStringLiteral("试题关键字："), top, keyword_), 2, 0);
    g->addWidget(keyword_, 2, 1, 1, 3);
    g->addWidget(query, 2, 4);
    g->addWidget(show, 2, 5);

    grid_ = named(new QTableWidget(0, 3, this), QStringLiteral("StringGrid1"), QStringLiteral("查询结果"));
    grid_->setHorizontalHeaderLabels(
        {QStringLiteral("序号"), QStringLiteral("题型"), QStringLiteral("题目")});
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->verticalHeader()->hide();
    grid_->setColumnWidth(1, kTypeColumnWidth);
    grid_->setColumnWidth(2, kTextColumnWidth);

    auto* v = new QVBoxLayout(this);
    v->addWidget(top);
    v->addWidget(grid_, 1);

    // The button and Return in the keyword field both run the same query.
    connect(query, &QPushButton::clicked, this, &FindWindow::runQuery);
    connect(keyword_, &QLineEdit::returnPressed, this, &FindWindow::runQuery);
    connect(show, &QPushButton::clicked, this, &FindWindow::showCurrentList);
}

// The bank's types are loaded only on the first open. The flag is set before the query, so a
// failing query is not retried on later opens. Because clear is reached only after findTypeItems
// returns, a failure keeps the designed items.
void FindWindow::open() {
    if (!typesFilled_) {
        typesFilled_ = true;
        try {
            const QStringList types = findTypeItems(bank_);
            type_->clear();
            type_->addItem(QString());
            type_->addItems(types);
        } catch (const SqlError& e) {
            saveerror(QStringLiteral("find types: ") + e.message());
        }
    }
    show();
    raise();
    activateWindow();
}

// Scope precedence is whole bank, then subject, then chapter. The scope callback runs after
// r.scope is set, so it can see which scope it is filling in. Filter texts are copied exactly as
// typed.
FindRequest FindWindow::request() const {
    FindRequest r;
    r.scope = all_->isChecked()       ? FindScope::WholeBank
              : subject_->isChecked() ? FindScope::CurrentSubject
                                      : FindScope::CurrentChapter;
    if (scope_) scope_(r);
    r.type = type_->currentText();
    r.difficulty = difficulty_->currentText();
    r.keyword = keyword_->text();
    r.minCoefficient = low_->text();
    r.maxCoefficient = high_->text();
    return r;
}

void FindWindow::backInFront() {
    // The message box belongs to the main window, which comes to the front when the box closes; the
    // search goes on here.
    raise();
    activateWindow();
    // Focus goes back to the keyword so the user can edit the search at once.
    keyword_->setFocus();
}

// Returns false when the request is refused or the query fails. A refused request returns before
// fillGrid, so the previous result and grid stay. A failed query empties both.
bool FindWindow::runQuery() {
    const FindRequest r = request();
    if (const QString refused = checkFindRequest(r); !refused.isEmpty()) {
        prompter_.message(refused);
        backInFront();
        return false;
    }
    bool ok = true;
    try {
        result_ = findQuestions(bank_, r);
        // The keyword is kept with its result, so showCurrentList titles the list by the search
        // shown even if the field was edited since.
        resultKeyword_ = r.keyword;
    } catch (const SqlError& e) {
        ok = false;
        result_ = {};
        resultKeyword_.clear();
        saveerror(QStringLiteral("find: ") + e.message());
        prompter_.message(QStringLiteral("查询出错：") + e.message());
        backInFront();
    }
    fillGrid();
    return ok;
}

void FindWindow::fillGrid() {
    // Setting the count to 0 first removes the old rows' items before the new count is set.
    grid_->setRowCount(0);
    grid_->setRowCount(int(result_.rows.size()));
    for (int i = 0; i < result_.rows.size(); ++i) {
        const FoundQuestion& q = result_.rows[i];
        // Row numbers in the first column start at 1.
        grid_->setItem(i, 0, new QTableWidgetItem(QString::number(i + 1)));
        grid_->setItem(i, 1, new QTableWidgetItem(q.type));
        grid_->setItem(i, 2, new QTableWidgetItem(q.leadingText));
    }
    if (!result_.rows.isEmpty()) grid_->selectRow(0);
}

// Does nothing on an empty result. The ids follow grid order. The window closes before showList is
// emitted.
void FindWindow::showCurrentList() {
    if (result_.rows.isEmpty()) return;
    QVector<qlonglong> ids;
    ids.reserve(result_.rows.size());
    for (const FoundQuestion& q : std::as_const(result_.rows))
        ids << q.id;
    grid_->selectRow(0);
    close();
    emit showList(ids, findPaperTitle(resultKeyword_));
}

} // namespace sj
