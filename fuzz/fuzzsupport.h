// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared by the fuzz targets: a scratch folder for the process, and a file written there from the input.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzz {

inline QByteArray bytesOf(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// One scratch folder per process, removed at exit: in memory (/dev/shm) where there is such a file system,
// so that writing every input, and a sync, costs no disk.
inline const QString& scratch() {
    static const QString base =
        QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    static QTemporaryDir dir(base + QStringLiteral("/shijuan-fuzz-XXXXXX"));
    static const QString path = dir.path();
    return path;
}

// Writes the input to a file in the scratch folder and returns its path; aborts when it cannot.
inline QString inputFile(const QString& name, const QByteArray& bytes) {
    const QString path = scratch() + u'/' + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) std::abort();
    f.close();
    return path;
}

} // namespace fuzz
