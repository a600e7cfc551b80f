#pragma once
// The key of the single-instance rule: one running reader per installed copy.
#include <QString>

namespace sj {

// The last 50 characters of the executable's full path (the whole path when shorter). Copies whose paths
// end in the same 50 characters count as one.
QString singleInstanceKey(const QString& executablePath);

// A local-socket name for the key: "shijuan-" + a hex hash of the key, safe on every platform.
QString singleInstanceServerName(const QString& executablePath);

} // namespace sj
