// SPDX-License-Identifier: GPL-3.0-or-later
#include "answering/savedlogin.h"

#include "base/gbk.h"

#include <QFile>
#include <QStringList>

namespace sj {

// Decodes the whole file as GBK, then splits it on LF; a file that cannot be opened gives nothing.
std::optional<SavedLogin> readSavedLogin(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QStringList lines = gbk::decode(f.readAll()).split(QLatin1Char('\n'));
    // Removes CR so CR LF line ends read the same as LF; an index past the last line gives an
    // empty string.
    const auto line = [&](int i) {
        return i < lines.size() ? QString(lines[i]).remove(QLatin1Char('\r')) : QString();
    };
    return SavedLogin{line(0), line(1)};
}

} // namespace sj
