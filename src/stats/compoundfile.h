#pragma once
// The compound file container that holds a workbook: a small FAT file system of 512-byte sectors with a
// directory of named streams. Only the root storage's streams are written and read.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace sj::cfb {

struct Stream {
    QString name; // at most 31 characters
    QByteArray data;
};

// A version 3 compound file holding the streams in the root storage. Streams below 4096 bytes would belong
// in the mini stream; callers pad them to 4096 bytes (the workbook writer does), and shorter ones are
// padded here, so every stream lives in regular sectors.
QByteArray write(const QList<Stream>& streams);

// The stream `name` (case-insensitive) of the root storage, or nothing when the bytes are not a compound
// file, the structure is damaged or the stream is absent; error receives the cause.
std::optional<QByteArray> readStream(const QByteArray& file, const QString& name, QString* error = nullptr);

} // namespace sj::cfb
