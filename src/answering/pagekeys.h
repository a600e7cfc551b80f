// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The paper page's keyboard: Tab stops once at each choice and judgement question (its option buttons
// leave the tab order; a written question's stop is its text box), and on a focused question the keys
// 1-9 or A-H choose an option: a single choice or judgement takes it, a multiple choice toggles it, and
// the space bar toggles the option chosen last again.
#include <QString>

namespace sj {

// Run once the page has loaded; running it again changes nothing.
QString pageKeysScript();

inline const QString kKeyboardHelp =
    QStringLiteral("键盘：Tab 下一题，1-9 或 A-H 选择选项（多选按空格切换），Ctrl+Enter 批改，Ctrl+F 查找，"
                   "Ctrl+P 打印，Esc 关闭面板");

} // namespace sj
