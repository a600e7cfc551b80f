// SPDX-License-Identifier: GPL-3.0-or-later
#include "answering/ui/navigatorbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>

namespace sj {

namespace {

// Gives each cell state its own background and text colour as a style sheet. A value that none of
// the four cases matches gets an empty sheet, which leaves the button's default look.
QString cellStyle(CellState state) {
    switch (state) {
    case CellState::Unanswered:
        return QStringLiteral("background:#ffffff;color:#333;");
    case CellState::Answered:
        return QStringLiteral("background:#cfe3ff;color:#000;");
    case CellState::Right:
        return QStringLiteral("background:#c8f0c8;color:#060;");
    case CellState::Wrong:
        return QStringLiteral("background:#f8c8c8;color:#900;");
    }
    return {};
}

} // namespace

// The bar starts hidden and shows only once showCells gets at least one cell. The cells sit in
// strip_ inside a horizontal scroll area with a fixed height of 34 and no vertical scroll bar, so
// a long paper scrolls sideways and the bar does not grow.
NavigatorBar::NavigatorBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("NavigatorBar"));
    setAccessibleName(QStringLiteral("题目导航"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("NavigatorCells"));
    scroll->setAccessibleName(QStringLiteral("题目导航"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(34);
    strip_ = new QWidget(scroll);
    cellsLayout_ = new QHBoxLayout(strip_);
    cellsLayout_->setContentsMargins(0, 0, 0, 0);
    cellsLayout_->setSpacing(2);
    // The trailing stretch keeps the cells packed at the left; every new button is inserted before
    // it.
    cellsLayout_->addStretch(1);
    scroll->setWidget(strip_);
    layout->addWidget(scroll, 1);

    // caption_ is a child of the bar but is not put in its layout; the window takes it through
    // caption() and places it elsewhere.
    caption_ = new QLabel(this);
    caption_->setObjectName(QStringLiteral("answeredCount"));
    caption_->setAccessibleName(QStringLiteral("已答题数"));
    hide();
}

void NavigatorBar::showCells(const QVector<NavigatorCell>& cells, const QString& caption) {
    caption_->setText(caption);
    caption_->setAccessibleDescription(caption);
    // An empty list hides both the bar and its caption.
    caption_->setVisible(!cells.isEmpty());
    setVisible(!cells.isEmpty());
    // The buttons of the last paper are kept and relabelled; only the difference is made or removed.
    while (buttons_.size() > cells.size())
        delete buttons_.takeLast();
    while (buttons_.size() < cells.size()) {
        auto* b = new QToolButton(strip_);
        b->setFixedSize(28, 24);
        b->setFocusPolicy(Qt::NoFocus);
        // The lambda reads the id from the button's property at click time. A reused button
        // therefore jumps to the question it was last relabelled for, not the one it was made for.
        connect(b, &QToolButton::clicked, this,
                [this, b] { emit jump(b->property("questionId").toString()); });
        // Inserting at count() - 1 lands just before the stretch, so the order of buttons_ matches
        // the order on screen.
        cellsLayout_->insertWidget(cellsLayout_->count() - 1, b);
        buttons_.append(b);
    }
    // Each kept or new button is relabelled from the cell at the same index. For example, a cell
    // numbered 3 becomes object name nav_3, text "3", the colour of its state, and an accessible
    // name "第3题 " followed by the state's text.
    for (int i = 0; i < cells.size(); ++i) {
        QToolButton* b = buttons_[i];
        const NavigatorCell& c = cells[i];
        const QString state = cellStateText(c.state);
        b->setObjectName(QStringLiteral("nav_%1").arg(c.number));
        b->setProperty("questionId", c.id);
        b->setText(QString::number(c.number));
        b->setStyleSheet(cellStyle(c.state));
        b->setAccessibleName(QStringLiteral("第%1题 %2").arg(c.number).arg(state));
        b->setToolTip(QStringLiteral("第%1题：%2").arg(c.number).arg(state));
    }
}

// Goes by position in buttons_, not by each cell's number field. 1 is the first button; 0, a
// negative number or one past the count gives null.
QToolButton* NavigatorBar::cell(int number) const {
    return number >= 1 && number <= buttons_.size() ? buttons_[number - 1] : nullptr;
}

} // namespace sj
