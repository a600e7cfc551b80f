// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/lastresort.h"

#include "base/errorlog.h"

#include <exception>

namespace sj {

QString msgUnexpectedFailure(const QString& cause) {
    return QStringLiteral("程序出错：") + cause;
}

bool deliverGuarded(const std::function<bool()>& deliver, const std::function<void(const QString&)>& show) {
    // One flag shared by every call: while `show` is up, a failure raised by the shown box's own
    // events is logged but not shown again, so boxes cannot pile up.
    static bool showing = false;
    QString cause;
    try {
        // Without an exception the delivery's own result is handed back unchanged.
        return deliver();
    } catch (const std::exception& e) {
        cause = QString::fromUtf8(e.what());
    } catch (...) {
        cause = QStringLiteral("unknown exception");
    }
    // Every escaped exception is logged, whether or not it is shown.
    saveerror(QStringLiteral("exception escaped an event handler: ") + cause);
    if (!showing && show) {
        showing = true;
        show(msgUnexpectedFailure(cause));
        showing = false;
    }
    return false;
}

} // namespace sj
