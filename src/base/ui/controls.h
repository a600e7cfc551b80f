// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small builders of the controls every window makes the same way.
#include <QString>

class QPushButton;
class QWidget;

namespace sj {

// A push button with its object name; a screen reader finds it by `accessible`, or by its caption without
// a trailing "…" when that is empty.
QPushButton* namedButton(const QString& name, const QString& caption, QWidget* parent,
                         const QString& accessible = {});

} // namespace sj
