#pragma once
// File helpers shared by the packing code: little-endian fields, checked writes, output files that are
// created through a temporary name and renamed into place.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace sj::pack::io {

// Hands an error text to the receiver set with setErrorReporter.
void reportError(const QString& text);

void putInt32(QByteArray& out, qint32 value);
quint32 getUInt32(const char* p);

// Writes all bytes or throws std::runtime_error naming the file.
void writeAll(QFile& file, QByteArrayView bytes);

// An output file written in pieces. A new or replaced target is written to a temporary file in the
// target's folder, created exclusively, and renamed over the target by commit() (a link at the target is
// replaced, never followed). A long target (256 characters or more) uses its first 253 characters followed
// by "~1" as the temporary name when that name stays in the same folder. Appending writes to the end of an
// existing target. Without commit() the target is left as it was. Failures throw std::runtime_error.
class OutputFile {
public:
    OutputFile(const QString& target, bool append);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(const char* data, qsizetype size);
    void commit();

private:
    QString target_;
    QString temp_;
    QFile file_;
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
