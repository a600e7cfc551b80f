// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/ui/dragpanel.h"

#include <QMouseEvent>

namespace sj {

PanelDragger::PanelDragger(QWidget* panel, const QList<QWidget*>& bodies) : QObject(panel), panel_(panel) {
    panel->installEventFilter(this);
    for (auto* b : bodies)
        addBody(b);
}

void PanelDragger::addBody(QWidget* body) {
    bodies_.append(body);
    body->installEventFilter(this);
}

bool PanelDragger::eventFilter(QObject* watched, QEvent* event) {
    if (!panel_) return false;
    // Only the panel and its named bodies are watched, so presses on child controls never get here: a
    // child control receives its press first and, when it accepts it, the panel never sees it.
    auto* parent = panel_->parentWidget();
    auto toParent = [&](QMouseEvent* m) {
        return parent ? parent->mapFromGlobal(m->globalPosition().toPoint()) : m->globalPosition().toPoint();
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (m->button() != Qt::LeftButton) return false;
        dragging_ = true;
        grabOffset_ = toParent(m) - panel_->pos();
        return true;
    }
    case QEvent::MouseMove: {
        if (!dragging_) return false;
        auto* m = static_cast<QMouseEvent*>(event);
        panel_->move(toParent(m) - grabOffset_);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!dragging_) return false;
        dragging_ = false;
        return true;
    default:
        return false;
    }
    Q_UNUSED(watched);
}

} // namespace sj
