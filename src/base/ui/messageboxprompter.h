// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The prompter of the running program: message boxes titled as asked, the system's file dialogs.
#include "base/prompter.h"

class QWidget;

namespace sj {

class MessageBoxPrompter : public Prompter {
public:
    // The boxes are owned by `parent` (the application window when null).
    explicit MessageBoxPrompter(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }

    void message(const QString& text, const QString& title = kPromptTitle) override;
    bool question(const QString& text, const QString& title = kPromptTitle) override;
    QString openFile(const QString& caption, const QString& filter, const QString& folder) override;
    QString saveFile(const QString& caption, const QString& filter, const QString& suggested) override;
    bool offer(const QString& text, const QString& action, const QString& title = kPromptTitle) override;
    bool chooseFont(FontChoice& font) override;
    bool chooseColor(quint32& color) override;

private:
    QWidget* parent_;
};

} // namespace sj
