// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Messages of the application: the plain message box, the error message with the maker's contact, and the
// deferred message shown from a timer after the current handler returned.
#include <QString>

namespace sj {

class Prompter;

inline const QString kMsgBankDataError = QStringLiteral("题库数据出错!");

// The deferred message: a pending code. The window layer starts its one-shot timer when a code is posted
// and calls fire() when the timer runs out.
class DeferredMessage {
public:
    static constexpr int kBankDataError = 501; // "题库数据出错!", closes the main window
    static constexpr int kVersionTooOld = 504; // program too old for the bank, closes the main window

    // Posting while another code is pending replaces it.
    void post(int code) { pending_ = code; }
    bool isPending() const { return pending_ != 0; }
    int pendingCode() const { return pending_; }

    struct Fired {
        int code = 0;
        QString text; // empty for codes without a text (nothing is shown)
        bool closeMainWindow = false;
    };
    // Takes the pending code (none left afterwards); code 0 when nothing was pending.
    Fired take();
    // take(), show the text through the prompter (when there is one); returns whether the main window
    // must be closed now.
    bool fire(Prompter& prompter);

    static QString textOf(int code);
    static bool closesMainWindow(int code) { return code == kBankDataError || code == kVersionTooOld; }

private:
    int pending_ = 0;
};

// showmymessage: one OK box titled "提示".
void showmymessage(Prompter& prompter, const QString& text);

// The text of showerror: "异常 M" + number (number > 0), the detail when shorter than 5 characters,
// "，请与软件作者联系!E-mail:" + contact + "!", and a line break with the detail when it is longer.
QString showerrorText(int number, const QString& detail);
void showerror(Prompter& prompter, int number, const QString& detail);

} // namespace sj
