// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The top toolbar (Panel73): flat buttons with the picture above the caption, placed by the toolbar model.
#include "app/toolbarmodel.h"

#include <QHash>
#include <QWidget>

class QToolButton;

namespace sj {

class MainToolBar : public QWidget {
    Q_OBJECT
public:
    explicit MainToolBar(QWidget* parent = nullptr);

    // loadbtpic: pictures, captions, visibility and places from the model.
    void apply(const ToolbarModel& model);
    QToolButton* button(ToolButton id) const { return buttons_.value(id); }

signals:
    void clicked(sj::ToolButton id);

private:
    QHash<ToolButton, QToolButton*> buttons_;
};

} // namespace sj
