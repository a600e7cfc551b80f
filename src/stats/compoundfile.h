// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The compound file container that holds a workbook: a small FAT file system of 512-byte sectors with a
// directory of named streams. Only the root storage's streams are written and read.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace sj::cfb {

struct Stream {
    QString name; // at most 31 characters
    QByteArray data;
};

// A stream given as consecutive pieces, which are written one after the other without being joined.
struct PiecedStream {
    QString name;
    QList<QByteArray> pieces;
};

// Receives a file's bytes in order; false stops the writing.
using Sink = std::function<bool(const char* data, qint64 size)>;

// A version 3 compound file holding the streams in the root storage. Streams below 4096 bytes would belong
// in the mini stream; they are padded to 4096 bytes, so every stream lives in regular sectors.
QByteArray write(const QList<Stream>& streams);
// The same file handed to sink: the header, each stream's pieces as they are, then the directory and the
// sector tables. False when the sink refused bytes.
bool write(const QList<PiecedStream>& streams, const Sink& sink);

// The stream `name` (case-insensitive) of the root storage, or nothing when the bytes are not a compound
// file, the structure is damaged or the stream is absent; error receives the cause.
std::optional<QByteArray> readStream(const QByteArray& file, const QString& name, QString* error = nullptr);

} // namespace sj::cfb
