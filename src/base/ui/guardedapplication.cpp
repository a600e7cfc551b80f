// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/ui/guardedapplication.h"

#include "base/lastresort.h"
#include "base/prompter.h"

#include <QMessageBox>

namespace sj {

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    // The toolkit's own delivery runs inside deliverGuarded; the second function is how a failure
    // text is shown, as a critical box with no parent window.
    return deliverGuarded([&] { return QApplication::notify(receiver, event); },
                          [](const QString& text) { QMessageBox::critical(nullptr, kPromptTitle, text); });
}

} // namespace sj
