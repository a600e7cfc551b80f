// SPDX-License-Identifier: GPL-3.0-or-later
// Compressed items and chunked items, in memory and in files.
//
// Scrambling of a compressed item's body (the first L = 4 + Z bytes):
//   seed s      drawn with QRandomGenerator from 1..64 (kSeedMin..kSeedMax)
//   R = 173     range length: the first ((L - 1) mod R) + 1 body bytes are scrambled
//   A = 53      addend, M = 29 multiplier: byte k gets s + A + k*M added, modulo 256
//   D = 19      marker step: trailer T[i] = s + i*D for i = 0..9, so T[9] <= 64 + 171 = 235 < 256
// An item of more than 10 bytes whose last 10 bytes satisfy T[i] = T[0] + i*D for i = 1..6 (as whole
// numbers) is scrambled; anything else is an unscrambled body.
//
// Inflating never trusts the declared size U for memory: in memory the output grows in steps as bytes
// actually come out of the stream (at most doubling), and files are written through a fixed 256 KiB buffer,
// so an item claiming 4 GB that inflates to 10 bytes costs a few kilobytes.
//
// The zlib streams carry their Adler-32 check value as usual, but it is computed and verified here with a
// vector implementation (store/adler32.h) instead of zlib's scalar one; the bytes are those zlib writes.
#include "store/packing.h"

#include "store/adler32.h"
#include "store/packingio.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtGlobal>
#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <zlib.h>

namespace sj::pack {

const unsigned char kChunkSignature[8] = {0x14, 0x20, 0x2E, 0x3E, 0x50, 0x64, 0x7A, 0x92};

namespace {

constexpr int kSeedMin = 1;
constexpr int kSeedMax = 64;
constexpr int kRange = 173;
constexpr int kAddend = 53;
constexpr int kMultiplier = 29;
constexpr int kStep = 19;
constexpr int kTrailerSize = 10;
static_assert(kRange < 256 && kSeedMax + 9 * kStep < 256);

// Output beyond U that a stream may carry before it counts as inconsistent (the extra is dropped).
constexpr qsizetype kMaxExcessOutput = 64 * 1024;

ErrorReporter& reporterSlot() {
    static ErrorReporter reporter;
    return reporter;
}

bool isScrambled(QByteArrayView item) {
    if (item.size() <= kTrailerSize) return false;
    const auto* t = reinterpret_cast<const unsigned char*>(item.data() + item.size() - kTrailerSize);
    for (int i = 1; i <= 6; ++i)
        if (int(t[i]) != int(t[0]) + i * kStep) return false;
    return true;
}

// Where inflated bytes go: space() offers room (at least one byte), commit() takes what was written there.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual char* space(qsizetype& room) = 0;
    virtual void commit(qsizetype n) = 0;
};

// Grows a byte array as bytes come out, never beyond the declared size.
class MemorySink : public ByteSink {
public:
    MemorySink(quint32 declared, qsizetype streamSize) : limit_(declared) {
        const qint64 guess = std::max<qint64>(64 * 1024, qint64(streamSize) * 4);
        out_.resize(qsizetype(std::min<qint64>(limit_, guess)));
    }
    char* space(qsizetype& room) override {
        if (used_ == out_.size())
            out_.resize(qsizetype(std::min<qint64>(limit_, qint64(out_.size()) * 2 + 4096)));
        room = out_.size() - used_;
        return out_.data() + used_;
    }
    void commit(qsizetype n) override { used_ += n; }
    QByteArray take() {
        out_.resize(used_);
        return std::move(out_);
    }

private:
    qint64 limit_;
    QByteArray out_;
    qsizetype used_ = 0;
};

// Streams to an output file through a fixed buffer: no piece of the output is held whole.
class FileSink : public ByteSink {
public:
    explicit FileSink(io::OutputFile& file) : file_(file), buffer_(new char[kSize]) {}
    char* space(qsizetype& room) override {
        room = kSize;
        return buffer_.get();
    }
    void commit(qsizetype n) override { file_.write(buffer_.get(), n); }

private:
    static constexpr qsizetype kSize = 256 * 1024;
    io::OutputFile& file_;
    std::unique_ptr<char[]> buffer_;
};

// The head of a compressed item: U, and the scrambled prefix undone on a small copy (the rest of the
// stream is read in place).
struct ItemHead {
    quint32 declared = 0;
    unsigned char prefix[kRange];
    qsizetype prefixSize = 0;
    qsizetype bodySize = 0;

    explicit ItemHead(QByteArrayView item) {
        bodySize = item.size();
        if (isScrambled(item)) {
            bodySize = item.size() - kTrailerSize;
            const int seed = static_cast<unsigned char>(item[bodySize]);
            prefixSize = (bodySize - 1) % kRange + 1;
            for (qsizetype k = 0; k < prefixSize; ++k)
                prefix[k] =
                    (unsigned char)((static_cast<unsigned char>(item[k]) - seed - kAddend - k * kMultiplier) &
                                    0xFF);
        }
        if (bodySize < 4) throw PackError("compressed item too short");
        for (int i = 3; i >= 0; --i)
            declared = declared << 8 | (i < prefixSize ? prefix[i] : static_cast<unsigned char>(item[i]));
    }
};

// Inflates the stream of one item into `sink`, keeping exactly the declared number of bytes.
class ItemInflater {
public:
    ItemInflater(quint32 declared, ByteSink& sink) : declared_(declared), sink_(sink) {
        if (inflateInit(&zs_) != Z_OK) throw PackError("cannot start inflating");
        // The check value is verified by finish() with our faster Adler-32.
        inflateValidate(&zs_, 0);
    }
    ~ItemInflater() { inflateEnd(&zs_); }
    ItemInflater(const ItemInflater&) = delete;
    ItemInflater& operator=(const ItemInflater&) = delete;

    void feed(const char* data, qsizetype size) {
        zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        zs_.avail_in = uInt(size);
        char scratch[4096];
        while (!ended_ && zs_.avail_in > 0) {
            const bool full = produced_ >= qint64(declared_);
            qsizetype room = sizeof scratch;
            char* out = scratch;
            if (!full) {
                out = sink_.space(room);
                room = qsizetype(std::min<qint64>({qint64(room), qint64(declared_) - produced_, 1 << 30}));
            }
            zs_.next_out = reinterpret_cast<Bytef*>(out);
            zs_.avail_out = uInt(room);
            const int rc = inflate(&zs_, Z_NO_FLUSH);
            const qsizetype got = room - qsizetype(zs_.avail_out);
            check_ = adler32(check_, out, got);
            if (full) {
                excess_ += got;
                if (excess_ > kMaxExcessOutput)
                    throw PackError("compressed item inflates to more than its declared size");
            } else if (got > 0) {
                sink_.commit(got);
                produced_ += got;
            }
            if (rc == Z_STREAM_END)
                ended_ = true;
            else if (rc == Z_BUF_ERROR && got == 0 && zs_.avail_in > 0)
                throw PackError("compressed item does not inflate");
            else if (rc != Z_OK && rc != Z_BUF_ERROR)
                throw PackError("compressed item is damaged");
        }
    }

    // `storedByte` gives the byte at a stream offset; the check value is the stream's last four bytes.
    template <typename ByteAt> void finish(ByteAt storedByte) const {
        if (produced_ < qint64(declared_) || !ended_)
            throw PackError("compressed item inflates to fewer bytes than declared");
        const qint64 end = qint64(zs_.total_in);
        quint32 stored = 0;
        for (qint64 i = end - 4; i < end; ++i)
            stored = stored << 8 | storedByte(i);
        if (stored != check_) throw PackError("compressed item fails its check value");
    }

private:
    z_stream zs_{};
    quint32 declared_;
    ByteSink& sink_;
    qint64 produced_ = 0;
    qint64 excess_ = 0;
    quint32 check_ = 1;
    bool ended_ = false;
};

void inflateInto(QByteArrayView item, const ItemHead& head, ByteSink& sink, io::ContentBudget* budget) {
    // Charged before inflating: an item never gives more than it declares (the rest is dropped), and one
    // that gives less is damaged, so a content past its cap is refused before anything is written.
    if (budget) budget->addBytes(head.declared);
    if (head.declared == 0) return; // nothing to keep, whatever follows
    ItemInflater inflater(head.declared, sink);
    if (head.prefixSize > 4)
        inflater.feed(reinterpret_cast<const char*>(head.prefix) + 4, head.prefixSize - 4);
    // zlib takes at most 4 GB per call: feed in slices.
    for (qsizetype pos = std::max<qsizetype>(head.prefixSize, 4); pos < head.bodySize;) {
        const qsizetype len = std::min<qsizetype>(head.bodySize - pos, 1 << 30);
        inflater.feed(item.data() + pos, len);
        pos += len;
    }
    inflater.finish([&](qint64 streamOffset) -> quint32 {
        const qsizetype i = qsizetype(4 + streamOffset);
        return i < head.prefixSize ? head.prefix[i] : static_cast<unsigned char>(item[i]);
    });
}

bool isMemoryTarget(const QString& target, int mode) {
    return mode == InMemory || target.isEmpty() || target == QLatin1String("no file");
}

bool startsWithSignature(QByteArrayView data) {
    return data.size() >= 8 && memcmp(data.data(), kChunkSignature, 8) == 0;
}

// Builds one compressed item from a source handed over in pieces: a raw deflate stream between a zlib
// header and trailer of our own (the same bytes zlib's compress2 writes, with the check value from our
// faster Adler-32), then the scrambling.
class ItemDeflater {
public:
    ItemDeflater(quint64 size, const ItemOptions& options) : size_(size), scramble_(options.scramble) {
        if (size > 0xFFFFFFFFu) throw std::runtime_error("source too large for one compressed item");
        const int level = options.level < 0 ? 6 : std::min(options.level, 9);
        if (deflateInit2(&zs_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("zlib cannot start compressing");
        item_.resize(qsizetype(6 + deflateBound(&zs_, uLong(size)) + 4 + kTrailerSize));
        auto* body = reinterpret_cast<unsigned char*>(item_.data());
        for (int i = 0; i < 4; ++i)
            body[i] = (size >> (8 * i)) & 0xFF;
        const unsigned levelFlags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
        unsigned header = (Z_DEFLATED + ((MAX_WBITS - 8) << 4)) << 8 | levelFlags << 6;
        header += 31 - header % 31;
        body[4] = (unsigned char)(header >> 8);
        body[5] = (unsigned char)(header & 0xFF);
        used_ = 6;
    }
    ~ItemDeflater() { deflateEnd(&zs_); }
    ItemDeflater(const ItemDeflater&) = delete;
    ItemDeflater& operator=(const ItemDeflater&) = delete;

    void feed(const char* data, qsizetype size) {
        check_ = adler32(check_, data, size);
        fed_ += quint64(size);
        if (fed_ > size_) throw std::runtime_error("source grew while it was compressed");
        while (size > 0) {
            const qsizetype n = std::min<qsizetype>(size, 1 << 30);
            run(data, n, Z_NO_FLUSH);
            data += n;
            size -= n;
        }
    }

    QByteArray finish() {
        if (fed_ != size_) throw std::runtime_error("source shrank while it was compressed");
        run(nullptr, 0, Z_FINISH);
        ensureRoom(4 + kTrailerSize);
        auto* body = reinterpret_cast<unsigned char*>(item_.data());
        for (int i = 0; i < 4; ++i)
            body[used_ + i] = (unsigned char)(check_ >> (24 - 8 * i));
        const qsizetype bodySize = used_ + 4;
        if (!scramble_) {
            item_.resize(bodySize);
            return std::move(item_);
        }
        const int seed = int(QRandomGenerator::global()->bounded(kSeedMin, kSeedMax + 1));
        const qsizetype n = (bodySize - 1) % kRange + 1;
        for (qsizetype k = 0; k < n; ++k)
            body[k] = (unsigned char)((body[k] + seed + kAddend + k * kMultiplier) & 0xFF);
        for (int i = 0; i < kTrailerSize; ++i)
            body[bodySize + i] = (unsigned char)(seed + i * kStep);
        item_.resize(bodySize + kTrailerSize);
        return std::move(item_);
    }

private:
    void ensureRoom(qsizetype n) {
        if (item_.size() - used_ < n) item_.resize(std::max(used_ + n, item_.size() + item_.size() / 2));
    }

    void run(const char* data, qsizetype size, int flush) {
        zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        zs_.avail_in = uInt(size);
        for (;;) {
            ensureRoom(4096);
            const qsizetype room = std::min<qsizetype>(item_.size() - used_, 1 << 30);
            zs_.next_out = reinterpret_cast<Bytef*>(item_.data() + used_);
            zs_.avail_out = uInt(room);
            const int rc = deflate(&zs_, flush);
            used_ += room - qsizetype(zs_.avail_out);
            if (rc == Z_STREAM_END) return;
            if (rc != Z_OK && rc != Z_BUF_ERROR) throw std::runtime_error("zlib cannot compress the source");
            if (flush == Z_NO_FLUSH && zs_.avail_in == 0 && zs_.avail_out > 0) return;
        }
    }

    z_stream zs_{};
    quint64 size_;
    quint64 fed_ = 0;
    bool scramble_;
    QByteArray item_;
    qsizetype used_ = 0;
    quint32 check_ = 1;
};

} // namespace

void setErrorReporter(ErrorReporter reporter) {
    reporterSlot() = std::move(reporter);
}

// ---- in-memory forms ----

QByteArray compressItem(QByteArrayView source, const ItemOptions& options) {
    ItemDeflater deflater(quint64(source.size()), options);
    deflater.feed(source.data(), source.size());
    return deflater.finish();
}

namespace {
QByteArray inflateItemWithin(QByteArrayView item, io::ContentBudget& budget) {
    const ItemHead head(item);
    MemorySink sink(head.declared, head.bodySize - 4);
    inflateInto(item, head, sink, &budget);
    return sink.take();
}
} // namespace

QString msgContentTooLarge() {
    return QStringLiteral("内容超出允许的大小，已拒绝打开");
}

QByteArray inflateItem(QByteArrayView item) {
    io::ContentBudget budget;
    return inflateItemWithin(item, budget);
}

QByteArray inflateItem(QByteArrayView item, qint64 maxBytes) {
    if (ItemHead(item).declared > maxBytes)
        throw ContentTooLarge("item declares more than " + std::to_string(maxBytes) + " bytes");
    return inflateItem(item);
}

QByteArray compressSource(QByteArrayView source) {
    if (source.size() <= kChunkSize) return compressItem(source);
    QByteArray out;
    for (qsizetype pos = 0; pos < source.size(); pos += kChunkSize) {
        const QByteArray item =
            compressItem(source.sliced(pos, std::min<qsizetype>(kChunkSize, source.size() - pos)));
        out.append(reinterpret_cast<const char*>(kChunkSignature), 8);
        io::putInt32(out, qint32(item.size()));
        out.append(item);
    }
    return out;
}

QByteArray inflateSource(QByteArrayView data) {
    io::ContentBudget budget;
    if (!startsWithSignature(data)) return inflateItemWithin(data, budget);
    QByteArray out;
    qsizetype pos = 0;
    while (pos + 12 <= data.size() && startsWithSignature(data.sliced(pos))) {
        const qint64 c = qint32(io::getUInt32(data.data() + pos + 8));
        if (c < 0 || c > data.size() - pos - 12) throw PackError("chunk runs past the end of the data");
        budget.addChunk();
        out.append(inflateItemWithin(data.sliced(pos + 12, qsizetype(c)), budget));
        pos += 12 + qsizetype(c);
    }
    return out;
}

namespace io {

QByteArray inflateStored(QByteArrayView data, ContentBudget& budget) {
    if (!startsWithSignature(data)) return inflateItemWithin(data, budget);
    QByteArray out;
    qsizetype pos = 0;
    while (pos < data.size()) {
        if (data.size() - pos < 12 || !startsWithSignature(data.sliced(pos)))
            throw PackError("stored content does not end with its last chunk");
        const qint64 c = qint32(getUInt32(data.data() + pos + 8));
        if (c < 0 || c > data.size() - pos - 12) throw PackError("chunk runs past the end of the data");
        budget.addChunk();
        out.append(inflateItemWithin(data.sliced(pos + 12, qsizetype(c)), budget));
        pos += 12 + qsizetype(c);
    }
    return out;
}

} // namespace io

// ---- file forms ----

namespace io {

QByteArray compressFileRange(QFile& in, qint64 count) {
    ItemDeflater deflater(quint64(count), {});
    // Read in slices: the whole range is never held, only its compressed form.
    constexpr qint64 kSlice = 256 * 1024;
    std::unique_ptr<char[]> buffer(new char[kSlice]);
    for (qint64 remaining = count; remaining > 0;) {
        const qint64 n = in.read(buffer.get(), std::min(remaining, kSlice));
        if (n <= 0)
            throw std::runtime_error(
                ("cannot read " + in.fileName() + ": " + in.errorString()).toStdString());
        deflater.feed(buffer.get(), qsizetype(n));
        remaining -= n;
    }
    return deflater.finish();
}

} // namespace io

QByteArray Compressionfile(const QString& sourcePath, qint64 offset, qint64 count) {
    if (sourcePath.isEmpty()) return {};
    QFile f(sourcePath);
    if (!f.exists()) return {};
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read " + sourcePath + ": " + f.errorString()).toStdString());
    if (count == 0) {
        offset = 0;
        count = f.size();
    }
    if (offset < 0 || count < 0 || offset + count > f.size() || !f.seek(offset))
        throw std::runtime_error(("slice outside " + sourcePath).toStdString());
    return io::compressFileRange(f, count);
}

qint64 Compressionfile1(const QString& sourcePath, const QString& targetPath) {
    const QFileInfo source(sourcePath);
    if (sourcePath.isEmpty() || !source.isFile() || source.size() == 0) return 0;
    QFile out(targetPath);
    if (!out.open(QIODevice::ReadWrite)) return 0;
    const qint64 originalSize = out.size();
    try {
        if (!out.seek(originalSize))
            throw std::runtime_error(("cannot append to " + targetPath).toStdString());
        const qint64 written = io::appendSource(out, sourcePath);
        if (!out.flush())
            throw std::runtime_error(("cannot write " + targetPath + ": " + out.errorString()).toStdString());
        return written;
    } catch (...) {
        out.resize(originalSize); // leave the target as it was
        throw;
    }
}

qint64 DeCompressionfile1(const QString& containerPath, const QString& targetPath, int mode, qint64 length,
                          qint64 position, QByteArray* memory) {
    io::ContentBudget budget;
    return io::decompressItem(containerPath, targetPath, mode, length, position, memory, budget);
}

QString DeCompressionfile(const QString& containerPath, const QString& targetPath, int mode, qint64 length,
                          qint64 position, QByteArray* memory) {
    io::ContentBudget budget;
    return io::decompress(containerPath, targetPath, mode, length, position, memory, budget);
}

qint64 io::decompressItem(const QString& containerPath, const QString& targetPath, int mode, qint64 length,
                          qint64 position, QByteArray* memory, ContentBudget& budget) {
    if (length == 0) {
        if (isMemoryTarget(targetPath, mode)) {
            if (memory) memory->clear();
        } else if (mode == Replace || !QFileInfo(targetPath).exists()) {
            io::createFile(targetPath, {});
        }
        return 0;
    }
    QFile f(containerPath);
    if (!f.open(QIODevice::ReadOnly)) throw PackError(("cannot read " + containerPath).toStdString());
    if (length < 0 || position < 0 || position > f.size() || length > f.size() - position ||
        !f.seek(position))
        throw PackError("compressed item runs past the end of its container");
    const QByteArray item = f.read(length);
    if (item.size() != length)
        throw PackError(("cannot read " + containerPath + ": " + f.errorString()).toStdString());
    const ItemHead head(item);
    if (isMemoryTarget(targetPath, mode)) {
        QByteArray bytes = inflateItemWithin(item, budget);
        if (memory) *memory = std::move(bytes);
    } else {
        // Inflated straight into the file: a damaged item leaves the target as it was.
        io::OutputFile out(targetPath, mode != Replace);
        FileSink sink(out);
        inflateInto(item, head, sink, &budget);
        out.commit();
    }
    return head.declared;
}

QString io::decompress(const QString& containerPath, const QString& targetPath, int mode, qint64 length,
                       qint64 position, QByteArray* memory, ContentBudget& budget) {
    QFile f(containerPath);
    if (!f.exists()) return targetPath;
    if (!f.open(QIODevice::ReadOnly) || position < 0 || position > f.size() || length < 0 ||
        (length > 0 && position >= f.size()) || !f.seek(position))
        return QStringLiteral("error");
    const qint64 size = f.size();
    const QByteArray head = f.read(std::min<qint64>(8, size - position));
    if (head.size() < std::min<qint64>(8, length) || f.error() != QFileDevice::NoError)
        return QStringLiteral("error");

    const bool chunked = startsWithSignature(head);
    // A bare item must lie inside the container; a chunk sequence may end early at its end.
    if (!chunked && length > size - position) return QStringLiteral("error");

    const bool toMemory = isMemoryTarget(targetPath, mode);
    if (mode == Replace && !toMemory) QFile::remove(targetPath); // a link is removed itself, never its target

    if (!chunked) {
        decompressItem(containerPath, targetPath, mode, length, position, memory, budget);
        return targetPath;
    }

    // Chunked: one piece at a time; the first with the caller's mode, later ones appended.
    QByteArray joined;
    qint64 pos = position;
    qint64 consumed = 0;
    bool first = true;
    try {
        for (;;) {
            if (!f.seek(pos + 8)) break;
            const QByteArray lenField = f.read(4);
            if (lenField.size() != 4) break;
            const qint64 c = qint32(io::getUInt32(lenField.constData()));
            if (c < 0 || c > size - pos - 12 || (length > 0 && consumed + 12 + c > length))
                throw PackError("chunk runs past the end of its item");
            budget.addChunk();
            QByteArray piece;
            decompressItem(containerPath, toMemory ? QString() : targetPath, first ? mode : Append, c,
                           pos + 12, toMemory ? &piece : nullptr, budget);
            if (toMemory) joined.append(piece);
            first = false;
            pos += 12 + c;
            consumed += 12 + c;
            if (pos >= size || consumed >= length) break;
            if (!f.seek(pos)) break;
            if (!startsWithSignature(f.read(8))) break;
        }
    } catch (const ContentTooLarge&) {
        // Nothing of a refused content is kept: the pieces already written go with it.
        if (!toMemory && mode == Replace) QFile::remove(targetPath);
        throw;
    }
    if (toMemory && memory) *memory = std::move(joined);
    return targetPath;
}

// ---- helpers shared by the packing files ----

namespace io {

void ContentBudget::addBytes(qint64 n) {
    bytes_ += n;
    if (bytes_ > kMaxContentBytes)
        throw ContentTooLarge("content unpacks to more than " + std::to_string(kMaxContentBytes) + " bytes");
}

void ContentBudget::addChunk() {
    if (++chunks_ > kMaxContentChunks)
        throw ContentTooLarge("content has more than " + std::to_string(kMaxContentChunks) + " chunks");
}

void ContentBudget::addFolder() {
    if (++folders_ > kMaxContentFolders)
        throw ContentTooLarge("content has more than " + std::to_string(kMaxContentFolders) + " folders");
}

void reportError(const QString& text) {
    if (reporterSlot())
        reporterSlot()(text);
    else
        qWarning("%s", qPrintable(text));
}

void putInt32(QByteArray& out, qint32 value) {
    const quint32 v = quint32(value);
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
    out.append(b, 4);
}

quint32 getUInt32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
}

void writeAll(QFile& file, QByteArrayView bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            throw std::runtime_error(
                ("cannot write " + file.fileName() + ": " + file.errorString()).toStdString());
        done += qsizetype(n);
    }
}

OutputFile::OutputFile(const QString& target, bool append) {
    const QFileInfo info(target);
    if (append && info.exists()) {
        // Appending never goes through a link at the target.
        const int fd =
            ::open(QFile::encodeName(target).constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 ||
            !appended_.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
            if (fd >= 0) ::close(fd);
            throw std::runtime_error(("cannot append to " + target).toStdString());
        }
        originalSize_ = appended_.size();
        return;
    }
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder)) throw std::runtime_error(("cannot create folder " + folder).toStdString());
    whole_.emplace(target);
    if (!whole_->open()) throw std::runtime_error(whole_->errorString().toStdString());
}

OutputFile::~OutputFile() {
    // An uncommitted AtomicFile removes its temporary file itself.
    if (!committed_ && appended_.isOpen()) appended_.resize(originalSize_);
}

void OutputFile::write(const char* data, qsizetype size) {
    if (whole_) {
        if (!whole_->write(data, size)) throw std::runtime_error(whole_->errorString().toStdString());
        return;
    }
    writeAll(appended_, QByteArrayView(data, size));
}

void OutputFile::commit() {
    if (whole_) {
        if (!whole_->commit()) throw std::runtime_error(whole_->errorString().toStdString());
    } else if (!appended_.flush()) {
        throw std::runtime_error(
            ("cannot write " + appended_.fileName() + ": " + appended_.errorString()).toStdString());
    } else {
        appended_.close();
    }
    committed_ = true;
}

void createFile(const QString& target, QByteArrayView bytes) {
    OutputFile out(target, false);
    out.write(bytes.data(), bytes.size());
    out.commit();
}

void appendFile(const QString& target, QByteArrayView bytes) {
    OutputFile out(target, true);
    out.write(bytes.data(), bytes.size());
    out.commit();
}

qint64 appendSource(QFile& out, const QString& sourcePath) {
    QFile in(sourcePath);
    if (!in.exists()) return 0;
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read " + sourcePath + ": " + in.errorString()).toStdString());
    const qint64 size = in.size();
    if (size == 0) return 0;
    qint64 written = 0;
    qint64 remaining = size;
    const bool chunked = size > kChunkSize;
    while (remaining > 0) {
        const qint64 pieceSize = std::min(remaining, kChunkSize);
        const QByteArray item = compressFileRange(in, pieceSize);
        if (chunked) {
            QByteArray head(reinterpret_cast<const char*>(kChunkSignature), 8);
            putInt32(head, qint32(item.size()));
            writeAll(out, head);
            written += head.size();
        }
        writeAll(out, item);
        written += item.size();
        remaining -= pieceSize;
    }
    return written;
}

} // namespace io
} // namespace sj::pack
