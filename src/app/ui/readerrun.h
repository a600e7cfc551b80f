// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The reader's run of a main window: the creation half of the start-up, then the event loop until the
// window has finished. Messages of the creation half run their own loops before the main loop does; a
// window that finishes there ends the run without entering the main loop, which would otherwise never be
// asked to end.
class QString;

namespace sj {

class MainWindow;

// The reader cannot start safely (its private folder or its instance lock): the cause goes to standard
// error and a message box ("软件无法启动：" + cause); returns the exit code, 1.
int refuseStart(const QString& cause);

// Starts `window` and runs the application's event loop until the window finished; returns the exit code
// (non-zero after a start-up failure).
int runMainWindow(MainWindow& window);

} // namespace sj
