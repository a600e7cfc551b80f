// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/singleinstancename.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace sj {

// canonicalFilePath is empty for a path that does not exist; the absolute path is then used,
// resolved against the working folder, with "." and ".." removed by cleanPath.
QString singleInstanceKey(const QString& bankFolder) {
    const QFileInfo info(bankFolder);
    const QString canonical = info.canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

QString singleInstanceName(const QString& bankFolder) {
    const QByteArray hash =
        QCryptographicHash::hash(singleInstanceKey(bankFolder).toUtf8(), QCryptographicHash::Sha1);
    // The first 24 hex digits of the SHA-1 of the key's UTF-8 bytes, so every name is 33
    // characters long.
    return QStringLiteral("instance-") + QString::fromLatin1(hash.toHex().left(24));
}

} // namespace sj
