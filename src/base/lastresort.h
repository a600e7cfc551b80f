// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The last resort at the event loop: an exception that escapes an event handler is logged and shown, and
// the program goes on, instead of ending it.
#include <QString>
#include <functional>

namespace sj {

// "程序出错：" + the cause.
QString msgUnexpectedFailure(const QString& cause);

// Runs one delivery. An exception escaping it is logged (base/errorlog.h) and its message handed to `show`
// (not while an earlier one is still being shown: a failure repeated by the shown box's own events is only
// logged); the delivery then counts as not handled.
bool deliverGuarded(const std::function<bool()>& deliver, const std::function<void(const QString&)>& show);

} // namespace sj
