// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Makes a floating panel movable: a mouse press on the panel's body (or on one of the sub-panels named)
// starts a move that follows the mouse until the button is released. Presses on the panel's controls
// (grids, buttons, edits) act on those controls as usual.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

namespace sj {

class PanelDragger : public QObject {
    Q_OBJECT
public:
    // The helper belongs to the panel. `bodies` are the panel's sub-panels that also move it.
    explicit PanelDragger(QWidget* panel, const QList<QWidget*>& bodies = {});
    void addBody(QWidget* body);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> panel_;
    QList<QPointer<QWidget>> bodies_;
    bool dragging_ = false;
    QPoint grabOffset_; // mouse position in the parent minus the panel's position at the press
};

} // namespace sj
