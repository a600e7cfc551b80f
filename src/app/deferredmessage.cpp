// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/deferredmessage.h"

#include "app/banksettings.h"
#include "base/prompter.h"

namespace sj {

// Only the two known codes have a text; any other code gives an empty string, and fire() then
// shows nothing.
QString DeferredMessage::textOf(int code) {
    switch (code) {
    case kBankDataError:
        return kMsgBankDataError;
    case kVersionTooOld:
        // A line break a message box shows as one (a bare carriage return is not).
        return QStringLiteral("软件版本太低，无法打开新版本数据\r\n请到主站") + maker::kSite +
               QStringLiteral("下载新版本软件!");
    default:
        return {};
    }
}

DeferredMessage::Fired DeferredMessage::take() {
    Fired f;
    f.code = pending_;
    // Cleared before the result is built, so a second take() returns code 0, an empty text and no
    // close.
    pending_ = 0;
    f.text = textOf(f.code);
    f.closeMainWindow = closesMainWindow(f.code);
    return f;
}

bool DeferredMessage::fire(Prompter& prompter) {
    const Fired f = take();
    // The text is shown before the close decision is returned to the caller.
    if (!f.text.isEmpty()) prompter.message(f.text);
    return f.closeMainWindow;
}

void showmymessage(Prompter& prompter, const QString& text) {
    prompter.message(text);
}

QString showerrorText(int number, const QString& detail) {
    QString text;
    if (number > 0) text += QStringLiteral("异常 M") + QString::number(number);
    // A detail of 5 or more characters goes after the contact on its own line; a shorter one
    // follows the number directly.
    const bool longDetail = detail.size() >= 5;
    if (!longDetail) text += detail;
    text += QStringLiteral("，请与软件作者联系!E-mail:") + maker::kContactEmail + u'!';
    if (longDetail) text += u'\n' + detail;
    return text;
}

void showerror(Prompter& prompter, int number, const QString& detail) {
    prompter.message(showerrorText(number, detail));
}

} // namespace sj
