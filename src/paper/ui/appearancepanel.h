// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The appearance panel (Panel75) over the paper: "字体设置" with its field (Edit23) and "设置" (Button69),
// "背景颜色" with its field coloured by the choice (Edit24) and "设置" (Button73), "确定" (Button94) and
// "恢复默认" (Button96). The choices' logic is AppearanceChoices; "确定" hides the panel and asks for the
// page to be reloaded.
#include <QFrame>

class QLineEdit;

namespace sj {

class AppearanceChoices;

class AppearancePanel : public QFrame {
    Q_OBJECT
public:
    AppearancePanel(AppearanceChoices& choices, QWidget* parent = nullptr);

    // "界面设置": the fields from the settings, the panel in front.
    void openPanel();

signals:
    void confirmed(); // Button94

private:
    void showChoices();

    AppearanceChoices& choices_;
    QLineEdit* font_ = nullptr;       // Edit23
    QLineEdit* background_ = nullptr; // Edit24
};

} // namespace sj
