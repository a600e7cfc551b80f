// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Message boxes and file dialogs as the core asks for them. The window layer shows real dialogs; tests
// answer them in advance.
#include <QString>

namespace sj {

inline const QString kPromptTitle = QStringLiteral("提示");

// A font as the font dialog gives it: face, size in points and colour (red in the lowest byte).
struct FontChoice {
    QString face;
    int size = 11;
    quint32 color = 0;
};

class Prompter {
public:
    virtual ~Prompter() = default;
    // Modal message with one OK button.
    virtual void message(const QString& text, const QString& title = kPromptTitle) = 0;
    // Yes/No question; true for Yes.
    virtual bool question(const QString& text, const QString& title = kPromptTitle) = 0;
    // File dialogs; the empty text when cancelled. `folder`: where the open dialog starts (empty: the
    // toolkit's choice); `suggested`: the path the save dialog proposes.
    virtual QString openFile(const QString& caption, const QString& filter,
                             const QString& folder = QString()) = 0;
    virtual QString saveFile(const QString& caption, const QString& filter, const QString& suggested) = 0;
    // A message with OK and one more button (`action`); true when that button was chosen.
    virtual bool offer(const QString& text, const QString& action, const QString& title = kPromptTitle) {
        (void)action;
        message(text, title);
        return false;
    }
    // Font and colour dialogs, preset with the value passed in; false (value unchanged) when cancelled.
    virtual bool chooseFont(FontChoice& font) {
        (void)font;
        return false;
    }
    virtual bool chooseColor(quint32& color) {
        (void)color;
        return false;
    }
};

} // namespace sj
