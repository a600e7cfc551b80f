// SPDX-License-Identifier: GPL-3.0-or-later
#include "classmode/ui/teacherview.h"

#include "base/ui/controls.h"
#include "classmode/classjoin.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace sj {

// The count given is the number of rows in the scores table.
QString msgClassRead(int gradings) {
    return QStringLiteral("共 %1 次批改").arg(gradings);
}

QString msgClassNotRead(const QString& cause) {
    return QStringLiteral("班级成绩无法读取：") + cause;
}

namespace {
struct Tab {
    const char* objectName;
    const char* caption;
};
// The order here is the order present() fills: scores, students, chapters, questions; table(i) is
// tab i.
const Tab kTabs[] = {{"ScoresTable", "成绩"},
                     {"StudentsTable", "学生"},
                     {"ChaptersTable", "章节"},
                     {"QuestionsTable", "试题"}};

void fill(QTableWidget* t, const ReportTable& r) {
    // Sorting is off while items go in, because a sorting table moves rows during setItem and
    // later items would land in the wrong rows.
    t->setSortingEnabled(false);
    // clear() drops the items and header labels but not the counts, which are set anew below.
    t->clear();
    t->setColumnCount(int(r.header.size()));
    t->setHorizontalHeaderLabels(r.header);
    t->setRowCount(int(r.rows.size()));
    for (int row = 0; row < r.rows.size(); ++row)
        for (int c = 0; c < r.rows[row].size(); ++c) {
            auto* item = new QTableWidgetItem();
            bool number = false;
            const double v = r.rows[row][c].toDouble(&number);
            // Numbers sort as numbers; ids and texts as they are written.
            if (number && c >= 2)
                item->setData(Qt::DisplayRole, v);
            else
                item->setText(r.rows[row][c]);
            t->setItem(row, c, item);
        }
    // Turning sorting back on re-sorts the rows by the header's current sort indicator.
    t->setSortingEnabled(true);
    t->resizeColumnsToContents();
}
} // namespace

TeacherView::TeacherView(QMap<QString, QString> teacher,
                         std::function<QHash<QString, QuestionInfo>(const QStringList&)> questions,
                         QWidget* parent)
    : QWidget(parent, Qt::Window), teacher_(std::move(teacher)), questions_(std::move(questions)) {
    setObjectName(QStringLiteral("TeacherView"));
    setWindowTitle(kTeacherViewCaption);
    setAccessibleName(kTeacherViewCaption);
    resize(800, 500);
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("TeacherStatus"));
    status_->setAccessibleName(QStringLiteral("读取结果"));
    refresh_ = namedButton(QStringLiteral("RefreshButton"), QStringLiteral("刷新"), this);
    top->addWidget(status_, 1);
    top->addWidget(refresh_);
    v->addLayout(top);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("TeacherTabs"));
    tabs_->setAccessibleName(kTeacherViewCaption);
    for (const Tab& tab : kTabs) {
        auto* t = new QTableWidget(tabs_);
        t->setObjectName(QString::fromLatin1(tab.objectName));
        t->setAccessibleName(QString::fromUtf8(tab.caption));
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        t->horizontalHeader()->setStretchLastSection(true);
        tabs_->addTab(t, QString::fromUtf8(tab.caption));
        // tables_ grows in kTabs order, so its index i is tab i.
        tables_ << t;
    }
    v->addWidget(tabs_, 1);
    connect(refresh_, &QPushButton::clicked, this, &TeacherView::reload);
}

QTableWidget* TeacherView::table(int tab) const {
    return tables_.value(tab);
}

QString TeacherView::statusText() const {
    return status_->text();
}

void TeacherView::reload() {
    // A click while a read runs does nothing; the button also stays disabled until present().
    if (loading_) return;
    loading_ = true;
    refresh_->setEnabled(false);
    status_->setText(kMsgReadingClass);
    // With this as context, present() is never called once the view has been destroyed.
    loadTeacherReports(teacher_, this, questions_, [this](const TeacherReports& r) { present(r); });
}

void TeacherView::present(const TeacherReports& r) {
    loading_ = false;
    refresh_->setEnabled(true);
    // The tables are filled even after an error, showing what was read, or nothing.
    const QList<const ReportTable*> parts = {&r.scores, &r.students, &r.chapters, &r.questions};
    for (int i = 0; i < parts.size(); ++i)
        fill(tables_[i], *parts[i]);
    // The count shown is the number of rows in the scores table.
    status_->setText(r.error.isEmpty() ? msgClassRead(int(r.scores.rows.size())) : msgClassNotRead(r.error));
    emit loaded();
}

} // namespace sj
