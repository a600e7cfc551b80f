// SPDX-License-Identifier: GPL-3.0-or-later
#include "bank/import/zipread.h"

#include <quazip.h>
#include <quazipfile.h>

namespace sj::authoring {

namespace {
// Cap on the sum of the sizes the entries declare once unpacked, 256 MiB; it is checked before
// each entry is opened, so an oversized archive fails before much is read.
constexpr qint64 kMaxUnpacked = 256LL * 1024 * 1024;
} // namespace

std::optional<QHash<QString, QByteArray>> readZipEntries(const QString& path, QString* error) {
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip)) {
        if (error) *error = QStringLiteral("不是可读的 ZIP 文件（错误 %1）").arg(zip.getZipError());
        return std::nullopt;
    }
    QHash<QString, QByteArray> entries;
    qint64 total = 0;
    // Any failure returns nothing at all, never a partial map; the error text, when asked for,
    // says which entry failed.
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info)) continue;
        // Directory entries are neither counted against the cap nor put in the map.
        if (info.name.endsWith(QLatin1Char('/'))) continue;
        total += qint64(info.uncompressedSize);
        if (total > kMaxUnpacked) {
            if (error) *error = QStringLiteral("解压后超过 256 MiB");
            return std::nullopt;
        }
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::ReadOnly)) {
            if (error) *error = QStringLiteral("无法读取其中的 %1").arg(info.name);
            return std::nullopt;
        }
        // Read no more than the entry says it holds, plus one byte to notice a lie.
        QByteArray bytes = file.read(qint64(info.uncompressedSize) + 1);
        file.close();
        // More bytes than declared, or a QuaZip error after closing the entry, both count as a
        // damaged entry.
        if (bytes.size() > qint64(info.uncompressedSize) || file.getZipError() != UNZ_OK) {
            if (error) *error = QStringLiteral("其中的 %1 已损坏").arg(info.name);
            return std::nullopt;
        }
        // A name that appears twice keeps the bytes of its last entry.
        entries.insert(info.name, bytes);
    }
    // goToNextFile also returns false on failure, so this check tells a finished listing from a
    // broken one.
    if (zip.getZipError() != UNZ_OK) {
        if (error) *error = QStringLiteral("不是可读的 ZIP 文件（错误 %1）").arg(zip.getZipError());
        return std::nullopt;
    }
    return entries;
}

} // namespace sj::authoring
