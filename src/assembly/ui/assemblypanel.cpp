// SPDX-License-Identifier: GPL-3.0-or-later
#include "assembly/ui/assemblypanel.h"

#include "assembly/assembler.h"
#include "assembly/mockexam.h"
#include "assembly/savedconditions.h"
#include "base/errorlog.h"
#include "base/ui/controls.h"
#include "browse/chaptertree.h"
#include "store/datamodule.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace sj {

namespace {
// Height in pixels of the grid heading and of every condition row.
constexpr int kRowHeight = 20;

// An editable box that starts with no item chosen, takes at most 10 typed characters and never
// adds the typed text to its list, so the list holds only the given items.
QComboBox* editableBox(const QString& name, const QStringList& items, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(true);
    c->addItems(items);
    c->setCurrentIndex(-1);
    c->lineEdit()->setMaxLength(10);
    c->setInsertPolicy(QComboBox::NoInsert);
    return c;
}
} // namespace

// Builds the widgets top to bottom, fills the grid from the assembler's current conditions and
// starts hidden until openPanel shows it.
AssemblyPanel::AssemblyPanel(Assembler& assembler, Tdm1& dm, QWidget* parent)
    : QWidget(parent), assembler_(assembler), dm_(dm) {
    setObjectName(QStringLiteral("Panel4"));
    setAutoFillBackground(true);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(6, 6, 6, 6);
    auto* title = new QLabel(kAssemblyPanelTitle, this);
    title->setObjectName(QStringLiteral("AssemblyTitle"));
    title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    v->addWidget(title);
    v->addLayout(makeConditionFields());
    // The kinds of the selected chapter's questions, kept for the conditions; never shown.
    chapterTypes_ = new QComboBox(this);
    chapterTypes_->setObjectName(QStringLiteral("ChapterTypes"));
    chapterTypes_->setAccessibleName(QStringLiteral("题型"));
    chapterTypes_->hide();
    v->addLayout(makeGridButtons());
    v->addWidget(makeGrid(), 1);
    v->addWidget(makeScopePanel());
    v->addLayout(makeActions());
    showGrid();
    hide();
}

// The range and the fields of one condition: type, difficulty, count.
QGridLayout* AssemblyPanel::makeConditionFields() {
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("试题范围"), this), 0, 0);
    range_ = new QComboBox(this);
    range_->setObjectName(QStringLiteral("ComboBox4"));
    range_->addItems(rangeItems());
    range_->setCurrentIndex(-1); // no selection counts as "全部试题"
    fields->addWidget(range_, 0, 1);

    fields->addWidget(new QLabel(QStringLiteral("题型："), this), 1, 0);
    type_ = editableBox(QStringLiteral("ComboBox9"),
                        {QStringLiteral("单选"), QStringLiteral("多选"), QStringLiteral("判断"),
                         QStringLiteral("填空"), QStringLiteral("简答"), QStringLiteral("其它")},
                        this);
    fields->addWidget(type_, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("难度"), this), 1, 2);
    difficulty_ = editableBox(
        QStringLiteral("ComboBox8"),
        {QStringLiteral("很难"), QStringLiteral("难"), QStringLiteral("中"), QStringLiteral("易")}, this);
    fields->addWidget(difficulty_, 1, 3);
    fields->addWidget(new QLabel(QStringLiteral("题数"), this), 1, 4);
    // The count starts at 1 and takes at most four characters, enough for the upper bound of 2000.
    count_ = new QLineEdit(QStringLiteral("1"), this);
    count_->setObjectName(QStringLiteral("Edit2"));
    count_->setMaxLength(4);
    // Digits only, checked as they are typed: a count is 0 to 2000.
    count_->setValidator(new QIntValidator(0, ConditionGrid::kMaxCount, count_));
    count_->setMaximumWidth(60);
    fields->addWidget(count_, 1, 5);
    return fields;
}

// "添加条件", "删除条件" and "模拟考试" over the grid, and the hidden "获取题型".
QHBoxLayout* AssemblyPanel::makeGridButtons() {
    auto* gridButtons = new QHBoxLayout;
    auto* add = namedButton(QStringLiteral("Button5"), QStringLiteral("添加条件"), this);
    auto* del = namedButton(QStringLiteral("Button6"), QStringLiteral("删除条件"), this);
    auto* types = namedButton(QStringLiteral("Button85"), QStringLiteral("获取题型"), this);
    // The hidden button stays connected to refreshTypes; openPanel calls refreshTypes itself.
    types->hide();
    auto* mock = namedButton(QStringLiteral("MockExam"), QStringLiteral("模拟考试"), this);
    mock->setToolTip(QStringLiteral("每种题型一行，从全部目录取题"));
    gridButtons->addWidget(add);
    gridButtons->addWidget(del);
    gridButtons->addWidget(mock);
    gridButtons->addStretch(1);
    connect(mock, &QPushButton::clicked, this, &AssemblyPanel::fillMockExam);
    connect(add, &QPushButton::clicked, this, &AssemblyPanel::addCondition);
    connect(del, &QPushButton::clicked, this, &AssemblyPanel::deleteCondition);
    connect(types, &QPushButton::clicked, this, &AssemblyPanel::refreshTypes);
    return gridButtons;
}

// The condition grid: a heading row and one row per condition, 20 pixels each.
QTableWidget* AssemblyPanel::makeGrid() {
    // Starts with one row and four columns; showGrid sets the row count to the number of condition
    // rows on every redraw.
    grid_ = new QTableWidget(1, 4, this);
    grid_->setObjectName(QStringLiteral("StringGrid4"));
    grid_->setHorizontalHeaderLabels({QStringLiteral("题型"), QStringLiteral("难度"),
                                      QStringLiteral("取题数"), QStringLiteral("实际取题数")});
    grid_->setColumnWidth(0, 120);
    grid_->setColumnWidth(1, 60);
    grid_->setColumnWidth(2, 60);
    grid_->setColumnWidth(3, 100);
    grid_->horizontalHeader()->setFixedHeight(kRowHeight);
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells cannot be edited in place: conditions change only through the fields above and the
    // add, delete and mock-exam buttons.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setMinimumHeight(100);
    return grid_;
}

// The chapter scope: the current chapter, the chapters below it, or every chapter.
QWidget* AssemblyPanel::makeScopePanel() {
    scopePanel_ = new QWidget(this);
    scopePanel_->setObjectName(QStringLiteral("Panel6"));
    auto* scopes = new QHBoxLayout(scopePanel_);
    scopes->setContentsMargins(0, 0, 0, 0);
    current_ = new QRadioButton(QStringLiteral("当前章节试题"), scopePanel_);
    current_->setObjectName(QStringLiteral("RadioButton20"));
    // The current chapter is the default scope; the three buttons share one parent, so Qt keeps
    // only one of them checked.
    current_->setChecked(true);
    branch_ = new QRadioButton(QStringLiteral("当前目录下章节试题"), scopePanel_);
    branch_->setObjectName(QStringLiteral("RadioButton21"));
    all_ = new QRadioButton(QStringLiteral("全部目录试题"), scopePanel_);
    all_->setObjectName(QStringLiteral("RadioButton18"));
    scopes->addWidget(current_);
    scopes->addWidget(branch_);
    scopes->addWidget(all_);
    scopes->addStretch(1);
    return scopePanel_;
}

// "组卷" and "关闭" (also Esc).
QHBoxLayout* AssemblyPanel::makeActions() {
    auto* actions = new QHBoxLayout;
    auto* go = namedButton(QStringLiteral("Button54"), QStringLiteral("组卷"), this);
    auto* close = namedButton(QStringLiteral("Button65"), QStringLiteral("关闭"), this);
    actions->addStretch(1);
    actions->addWidget(go);
    actions->addWidget(close);
    connect(go, &QPushButton::clicked, this, &AssemblyPanel::assemble);
    connect(close, &QPushButton::clicked, this, &AssemblyPanel::closePanel);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Esc works only while focus is inside the panel, so it does not close the panel from
    // elsewhere in the window.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &AssemblyPanel::closePanel);
    return actions;
}

void AssemblyPanel::closePanel() {
    // Hidden before closed is emitted, so receivers already see the panel gone.
    hide();
    emit closed();
}

void AssemblyPanel::openPanel(bool singleChapter) {
    show();
    raise();
    // Esc closes it from here on.
    grid_->setFocus();
    refreshTypes();
    // With a single chapter the scope choice is hidden; opening again without it leaves the scope
    // panel's visibility as it was.
    if (singleChapter) scopePanel_->hide();
}

void AssemblyPanel::refreshTypes() {
    QStringList types;
    // Any exception from the bank query, or an empty list, leaves the box's items untouched.
    try {
        types = bankQuestionTypes(dm_);
    } catch (const std::exception&) {
        return; // the list keeps its items; nothing is at stake
    }
    if (types.isEmpty()) return;
    // The typed text survives the refill: it is saved, the list is replaced with no item chosen,
    // and the text is put back, so a half-typed "单" stays in the box.
    const QString typed = type_->currentText();
    type_->clear();
    type_->addItems(types);
    type_->setCurrentIndex(-1);
    type_->setEditText(typed);
}

void AssemblyPanel::setHideGradedRanges(bool hide) {
    // The old selection is kept when the new list still has that index; otherwise, as with index 4
    // in a three-item list, nothing is chosen, which takeConditions reads as Range::All.
    const int index = range_->currentIndex();
    range_->clear();
    range_->addItems(rangeItems(hide));
    range_->setCurrentIndex(index < range_->count() ? index : -1);
}

void AssemblyPanel::showConditions() {
    const AssemblyConditions& c = assembler_.conditions;
    // An empty selection stays empty when the conditions say All; otherwise the item at the
    // range's enum value is chosen, so with All and an item already selected, index
    // int(Range::All) is picked.
    range_->setCurrentIndex(c.range == Range::All && range_->currentIndex() < 0 ? -1 : int(c.range));
    current_->setChecked(c.scope == Scope::CurrentChapter);
    branch_->setChecked(c.scope == Scope::ChapterBranch);
    all_->setChecked(c.scope == Scope::AllChapters);
    showGrid();
}

void AssemblyPanel::takeConditions() {
    AssemblyConditions& c = assembler_.conditions;
    c.range = range_->currentIndex() < 0 ? Range::All : rangeFromText(range_->currentText());
    // With neither the branch nor the all button checked, the scope is the current chapter.
    c.scope = branch_->isChecked() ? Scope::ChapterBranch
              : all_->isChecked()  ? Scope::AllChapters
                                   : Scope::CurrentChapter;
}

// Fixes the scope to all chapters, hides the choice and stores it in the conditions at once.
void AssemblyPanel::chooseAllChaptersHidden() {
    all_->setChecked(true);
    scopePanel_->hide();
    takeConditions();
}

void AssemblyPanel::showGrid() {
    const ConditionGrid& g = assembler_.conditions.grid;
    // Grid row 0 is the heading and is not drawn, so grid row r shows at table row r - 1.
    // setRowCount drops surplus rows, and existing items are reused rather than recreated.
    grid_->setRowCount(g.rowCount() - 1);
    for (int r = 1; r < g.rowCount(); ++r) {
        const ConditionRow& row = g.row(r);
        const QStringList cells{row.type, row.difficulty, row.count, row.actual};
        for (int c = 0; c < 4; ++c) {
            QTableWidgetItem* item = grid_->item(r - 1, c);
            if (!item) {
                item = new QTableWidgetItem;
                grid_->setItem(r - 1, c, item);
            }
            item->setText(cells[c]);
        }
        grid_->setRowHeight(r - 1, kRowHeight);
    }
}

void AssemblyPanel::showActualCount(int gridRow) {
    const ConditionGrid& g = assembler_.conditions.grid;
    // Rows outside 1 .. rowCount - 1 are ignored; when the table and the grid differ in length,
    // the whole grid is redrawn instead of one cell.
    if (gridRow < 1 || gridRow >= g.rowCount()) return;
    if (grid_->rowCount() != g.rowCount() - 1) {
        showGrid();
        return;
    }
    QTableWidgetItem* item = grid_->item(gridRow - 1, 3);
    if (!item) {
        item = new QTableWidgetItem;
        grid_->setItem(gridRow - 1, 3, item);
    }
    item->setText(g.row(gridRow).actual);
}

void AssemblyPanel::addCondition() {
    // The condition takes the three fields' texts as they stand, including text typed into a box
    // that is not in its list.
    assembler_.conditions.grid.addCondition(type_->currentText(), difficulty_->currentText(), count_->text());
    showGrid();
    keepConditions();
}

void AssemblyPanel::fillMockExam() {
    QVector<ConditionRow> rows;
    try {
        rows = mockExamRows(dm_.ADOConnection1);
    } catch (const std::exception& e) {
        // A failed query is logged and leaves rows empty, which then keeps the conditions
        // unchanged.
        saveerror(QStringLiteral("mock exam rows: ") + QString::fromUtf8(e.what()));
    }
    if (rows.isEmpty()) return; // the rows stay as they were
    // The whole conditions are replaced, range and scope included, so every widget is refreshed
    // through showConditions rather than only the grid.
    assembler_.conditions = mockExamConditions(rows);
    showConditions();
    keepConditions();
}

void AssemblyPanel::keepConditions() {
    // Without a file nothing is saved, and the range and scope on screen are not copied into the
    // conditions either.
    if (keptConditionsFile.isEmpty()) return;
    // Copies the range and scope from the widgets first, so the file holds what the screen shows.
    takeConditions();
    QString error;
    // Not kept: the rows on screen still serve this run.
    if (!saveConditions(keptConditionsFile, assembler_.conditions, &error))
        saveerror(QStringLiteral("assembly conditions: ") + error);
}

void AssemblyPanel::deleteCondition() {
    // The selected grid row (the heading is grid row 0); without a selection nothing is deleted.
    const QList<QTableWidgetItem*> selected = grid_->selectedItems();
    if (selected.isEmpty()) return;
    // Rows are selected whole and one at a time, so the first selected item gives the row; adding
    // 1 turns table row 0 into grid row 1.
    assembler_.conditions.grid.deleteCondition(selected.first()->row() + 1);
    showGrid();
    keepConditions();
}

void AssemblyPanel::refillChapterTypes(const QString& nodeKey) {
    QStringList types;
    try {
        // Types of the chapter with this node key; a failed query is logged, and an empty result
        // leaves the box's items as they were.
        types = ChapterTree::questionTypes(dm_, nodeKey);
    } catch (const std::exception& e) {
        saveerror(QStringLiteral("question types of a chapter: ") + QString::fromUtf8(e.what()));
        return; // the box keeps its items
    }
    if (types.isEmpty()) return;
    chapterTypes_->clear();
    chapterTypes_->addItems(types);
}

void AssemblyPanel::assemble() {
    // Order matters: the range and scope are taken from the widgets before the hook and the
    // assembly read them, and the grid is redrawn afterward so any counts the assembly changed
    // appear before the conditions are kept.
    takeConditions();
    if (beforeAssemble) beforeAssemble();
    assembler_.assemble();
    showGrid();
    keepConditions();
}

} // namespace sj
