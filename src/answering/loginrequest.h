// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the login window is shown for: the student panel, the editing bank's password, the saved entries.
#include <QString>

namespace sj {

// What the login window is shown for.
struct LoginRequest {
    bool editingBank = false;  // the editing bank's login (save-password box hidden); confirm has no effect
    bool studentPanel = false; // "姓名"/"登录号" in front; the main window stays hidden
    bool showSavePassword = false;
    bool savePasswordTicked = false;
    bool acceptAnyName = false;
    QString prompt; // text appended to the prompt panel
    QString savedLoginFile;
    QString savedPasswordFile;
};

} // namespace sj
