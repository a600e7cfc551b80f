#include "app/singleinstancename.h"

#include <QCryptographicHash>

namespace sj {

QString singleInstanceKey(const QString& executablePath) {
    return executablePath.right(50);
}

QString singleInstanceServerName(const QString& executablePath) {
    const QByteArray hash =
        QCryptographicHash::hash(singleInstanceKey(executablePath).toUtf8(), QCryptographicHash::Sha1);
    return QStringLiteral("shijuan-") + QString::fromLatin1(hash.toHex().left(24));
}

} // namespace sj
