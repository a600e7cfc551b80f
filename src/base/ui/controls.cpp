// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/ui/controls.h"

#include <QPushButton>

namespace sj {

QPushButton* namedButton(const QString& name, const QString& caption, QWidget* parent,
                         const QString& accessible) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // The caption is copied before the ellipsis is removed, so the visible text keeps it; every
    // "…" goes, so "打开…" is read out as "打开".
    b->setAccessibleName(accessible.isEmpty() ? QString(caption).remove(QStringLiteral("…")) : accessible);
    return b;
}

} // namespace sj
