// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The reader's application object: every event goes through the last resort of base/lastresort.h, so an
// exception escaping a handler is logged and shown in a message box instead of ending the program.
#include <QApplication>

namespace sj {

class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace sj
