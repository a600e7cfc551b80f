// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File helpers shared by the packing code: little-endian fields, checked writes, output files that are
// created through a temporary name and renamed into place.
#include "base/atomicfile.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <optional>

namespace sj::pack::io {

// What one content has used of its caps (packing.h); each add throws ContentTooLarge past a cap.
class ContentBudget {
public:
    void addBytes(qint64 n);
    void addChunk();
    void addFolder();

private:
    qint64 bytes_ = 0;
    int chunks_ = 0;
    int folders_ = 0;
};

// The decompressing operations of packing.h, charging one content's budget.
qint64 decompressItem(const QString& containerPath, const QString& targetPath, int mode, qint64 length,
                      qint64 position, QByteArray* memory, ContentBudget& budget);
QString decompress(const QString& containerPath, const QString& targetPath, int mode, qint64 length,
                   qint64 position, QByteArray* memory, ContentBudget& budget);

// A stored file's bytes (one bare item, or chunks that fill `data` exactly) inflated in memory. Throws
// PackError when `data` is anything else, ContentTooLarge past the budget.
QByteArray inflateStored(QByteArrayView data, ContentBudget& budget);

// Hands an error text to the receiver set with setErrorReporter.
void reportError(const QString& text);

void putInt32(QByteArray& out, qint32 value);
quint32 getUInt32(const char* p);

// Writes all bytes or throws std::runtime_error naming the file.
void writeAll(QFile& file, QByteArrayView bytes);

// An output file written in pieces. A new or replaced target is written whole through an AtomicFile (a
// link at the target is refused, never followed); appending writes to the end of an existing target. Without
// commit() the target is left as it was. Failures throw std::runtime_error.
class OutputFile {
public:
    OutputFile(const QString& target, bool append);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(const char* data, qsizetype size);
    void commit();

private:
    std::optional<AtomicFile> whole_; // a new or replaced target
    QFile appended_;                  // an existing target appended to
    qint64 originalSize_ = 0;
    bool committed_ = false;
};

// Creates or replaces `target` with `bytes`; appends them to an existing target.
void createFile(const QString& target, QByteArrayView bytes);
void appendFile(const QString& target, QByteArrayView bytes);

// One compressed item of the next `count` bytes of `in`, read in slices.
QByteArray compressFileRange(QFile& in, qint64 count);

// Compresses the file at `sourcePath` onto the end of `out`: one bare item up to kChunkSize bytes, a chunked
// item above, read piece by piece. Returns the number of bytes appended (0 for an empty or missing source).
qint64 appendSource(QFile& out, const QString& sourcePath);

} // namespace sj::pack::io
