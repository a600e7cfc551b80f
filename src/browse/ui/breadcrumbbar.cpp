// SPDX-License-Identifier: GPL-3.0-or-later
#include "browse/ui/breadcrumbbar.h"

#include <QLabel>
#include <QMouseEvent>

namespace sj {

// Builds the caption and all nine labels. The caption sits at x 8, and every label is only centred
// vertically here: setEntries sets each one's x and text.
BreadcrumbBar::BreadcrumbBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("BreadcrumbBar"));
    setFixedHeight(kHeight);
    // adjustSize runs before the move so the height used for centring is the label's own. For
    // example, a label 16 pixels high gets y = (26 - 16) / 2 = 5.
    auto makeLabel = [this](const QString& name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        l->adjustSize();
        l->move(l->x(), (kHeight - l->height()) / 2);
        return l;
    };
    caption_ = makeLabel(QStringLiteral("LocationCaption"), QStringLiteral("当前位置："));
    caption_->move(8, caption_->y());
    for (int i = 0; i < 5; ++i) {
        labels_[i] = makeLabel(QStringLiteral("bt%1").arg(i + 1), QString());
        labels_[i]->hide();
        // Only bt1..bt4 get the hand cursor, the link colour and this bar's event filter, so a
        // click on bt5 never reaches eventFilter and never emits nodeClicked.
        if (i < 4) {
            labels_[i]->setCursor(Qt::PointingHandCursor);
            labels_[i]->setStyleSheet(QStringLiteral("color: #1a4f9c;"));
            labels_[i]->installEventFilter(this);
        }
    }
    for (int i = 0; i < 4; ++i) {
        separators_[i] = makeLabel(QStringLiteral("jg%1").arg(i + 1), QStringLiteral("->"));
        separators_[i]->hide();
    }
}

void BreadcrumbBar::setEntries(const std::array<BreadcrumbEntry, 5>& entries) {
    for (auto* l : labels_)
        l->hide();
    for (auto* s : separators_)
        s->hide();
    // Layout starts 3 pixels after the caption. Entries that are not visible take no space, so the
    // shown ones close up from left to right.
    int x = caption_->geometry().right() + 1 + kSpacing;
    for (int i = 0; i < 5; ++i) {
        const BreadcrumbEntry& e = entries[i];
        if (i < 4) {
            // A hidden entry stores node -1, so eventFilter never emits a node left over from an
            // earlier call.
            nodes_[i] = e.visible ? e.node : -1;
            trees_[i] = e.tree;
        }
        if (!e.visible) continue;
        QLabel* l = labels_[i];
        l->setText(e.text);
        l->adjustSize();
        l->move(x, (kHeight - l->height()) / 2);
        l->show();
        // geometry().right() is x + width - 1, so adding 1 gives the first free pixel. For
        // example, a label at 100 that is 40 wide has right 139, and the next item starts at 143.
        x = l->geometry().right() + 1 + kSpacing;
        if (i < 4) {
            QLabel* s = separators_[i];
            s->move(x, (kHeight - s->height()) / 2);
            s->show();
            x = s->geometry().right() + 1 + kSpacing;
        }
    }
}

// A left-button release on bt1..bt4 that stands for a node emits nodeClicked and consumes the
// event. Every other event goes to QWidget's filter.
bool BreadcrumbBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        for (int i = 0; i < 4; ++i) {
            if (watched == labels_[i] && nodes_[i] >= 0) {
                emit nodeClicked(trees_[i], nodes_[i]);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace sj
