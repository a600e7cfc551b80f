// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The key of the single-instance rule: one running reader per bank folder.
#include <QString>

namespace sj {

// The bank folder's full path with links resolved (as given when it does not exist): two starts on the same
// bank meet, whatever path led to it; two banks run side by side.
QString singleInstanceKey(const QString& bankFolder);

// A name for the key, safe as a file name: "instance-" + a hex hash of the key. The endpoint and its lock
// are this name + ".sock" and + ".lock" in the user's private folder.
QString singleInstanceName(const QString& bankFolder);

} // namespace sj
