// SPDX-License-Identifier: GPL-3.0-or-later
// Compressed items and chunked items: in memory and through the file operations.
#include "store/adler32.h"
#include "store/packing.h"
#include "testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace sj::pack;
using sjtest::readFile;
using sjtest::writeFile;

namespace {

// Deterministic content: compressible text mixed with noise.
QByteArray content(qsizetype size, quint32 seed = 7) {
    // Each step appends either a fixed HTML tag or one pseudo-random byte, so the output
    // compresses fairly well and still differs from seed to seed.
    QByteArray out;
    out.reserve(size);
    quint32 x = seed;
    while (out.size() < size) {
        // Linear congruential step: the same seed always gives the same bytes, so a failing case
        // can be reproduced.
        x = x * 1103515245u + 12345u;
        // About one step in three appends the 20-byte tag; the rest append the generator's top
        // byte as noise.
        if ((x >> 16) % 3 == 0)
            out.append("<p>question text</p>");
        else
            out.append(char(x >> 24));
    }
    // The last tag can run past the requested size, so the result is cut back to exactly size
    // bytes; size 0 skips the loop and returns an empty array.
    out.truncate(size);
    return out;
}

// Four-byte little-endian encoding, the form of the declared size U at the head of an item and of
// each chunk length; for example, 5 becomes 05 00 00 00.
QByteArray le32(quint32 v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

// Reads back what le32 writes, from the four bytes starting at at; the caller must keep at + 3
// inside b.
quint32 readLe32(const QByteArray& b, qsizetype at) {
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v |= quint32(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return v;
}

// An unscrambled item written straight from zlib, as another writer of the format would.
QByteArray plainItem(const QByteArray& source) {
    // compressBound gives zlib's worst-case output size, so compress2 has room; len then shrinks
    // to the real stream length.
    uLongf len = compressBound(uLong(source.size()));
    QByteArray stream(qsizetype(len), '\0');
    compress2(reinterpret_cast<Bytef*>(stream.data()), &len,
              reinterpret_cast<const Bytef*>(source.constData()), uLong(source.size()),
              Z_DEFAULT_COMPRESSION);
    stream.truncate(qsizetype(len));
    // The result is the source size as U, then the raw zlib stream, with no scrambling and no
    // trailing marker.
    return le32(quint32(source.size())) + stream;
}

// These are the eight bytes that open each chunk of a chunked item.
QByteArray signature() {
    return QByteArray(reinterpret_cast<const char*>(kChunkSignature), 8);
}

// Returns true when the item's last ten bytes change by one fixed step and the first of them is
// above zero, e.g. 3, 5, 7, ..., 21. The differences are taken as int, so they do not wrap at 256.
bool hasMarker(const QByteArray& item) {
    const QByteArray t = item.right(10);
    for (int i = 1; i < 10; ++i)
        if (static_cast<unsigned char>(t[i]) - static_cast<unsigned char>(t[i - 1]) !=
            static_cast<unsigned char>(t[1]) - static_cast<unsigned char>(t[0]))
            return false;
    return static_cast<unsigned char>(t[0]) > 0;
}

} // namespace

// The signature follows a quadratic rule: for i = 1 the first byte must be 1 + 9 + 10 = 20, and
// for i = 8 the last byte must be 64 + 72 + 10 = 146.
TEST(CompressedItem, ChunkSignatureFollowsItsRule) {
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(kChunkSignature[i - 1], i * i + 9 * i + 10);
}

TEST(CompressedItem, RoundTripsEverySizeScrambledOrNot) {
    struct Case {
        qsizetype size;
        bool scramble;
        int level;
    };
    // The sizes run from an empty and a one-byte source to 300000 bytes. Level -1 is zlib's
    // default level and 9 is its strongest.
    const Case cases[] = {{0, true, -1},    {0, false, -1},     {1, true, -1},
                          {1, false, 9},    {172, true, 9},     {173, true, -1},
                          {5000, true, -1}, {70000, false, -1}, {300000, true, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Seeding with the size gives every case different content.
        const QByteArray source = content(c.size, quint32(c.size));
        const QByteArray item = compressItem(source, {c.scramble, c.level});
        EXPECT_EQ(inflateItem(item), source);
        if (c.scramble) {
            // A scrambled item must end with the evenly stepped ten-byte marker that hasMarker
            // looks for.
            EXPECT_TRUE(hasMarker(item));
        } else {
            // An unscrambled item is U followed by a plain zlib stream.
            EXPECT_EQ(readLe32(item, 0), quint32(c.size));
            // The spare byte lets uncompress produce more output than U without failing, so a
            // stream longer than declared shows up as a mismatch below; it also keeps the buffer
            // non-empty for size 0.
            QByteArray back(c.size + 1, '\0');
            uLongf len = uLongf(back.size());
            ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &len,
                                 reinterpret_cast<const Bytef*>(item.constData() + 4),
                                 uLong(item.size() - 4)),
                      Z_OK);
            EXPECT_EQ(back.left(qsizetype(len)), source);
        }
    }
}

TEST(CompressedItem, ScramblingChangesOnlyTheHeadOfTheBody) {
    const QByteArray source = content(100000);
    // compressItem with default options scrambles, so this item carries the ten extra marker
    // bytes.
    const QByteArray scrambled = compressItem(source);
    const QByteArray plain = compressItem(source, {false, -1});
    ASSERT_EQ(scrambled.size(), plain.size() + 10);
    EXPECT_NE(scrambled.left(4), plain.left(4));                       // U is hidden
    // From byte 300 up to the marker, the two items are byte for byte equal.
    EXPECT_EQ(scrambled.mid(300, plain.size() - 300), plain.mid(300)); // the range is below 256 bytes
}

TEST(CompressedItem, ShortAndForeignItemsInflateWithoutUnscrambling) {
    // A bare zero size with no stream at all inflates to nothing instead of throwing.
    EXPECT_EQ(inflateItem(le32(0)), QByteArray());
    EXPECT_EQ(inflateItem(le32(0) + QByteArray("\x78\x9c\x03\x00\x00\x00", 6)), QByteArray()); // 10 bytes
    // Items from another zlib writer carry no marker and must come back unchanged.
    EXPECT_EQ(inflateItem(plainItem("abc")), QByteArray("abc"));
    EXPECT_EQ(inflateItem(plainItem(QByteArray())), QByteArray());
}

TEST(CompressedItem, DamagedItemsThrow) {
    const QByteArray source = content(50000);
    const QByteArray item = plainItem(source);
    QByteArray claimsMore = item;
    claimsMore.replace(0, 4, le32(0xFFFFFFFFu)); // 4 GB declared, 50 KB inflate: no 4 GB allocation
    QByteArray badChecksum = item;
    // Flipping bits in the last byte spoils the Adler-32 check value that ends every zlib stream.
    badChecksum[badChecksum.size() - 1] = char(badChecksum[badChecksum.size() - 1] ^ 0x55);
    QByteArray badHeader = item;
    // Byte 4 is the first byte of the zlib stream after U, and zeroing it makes the stream header
    // invalid.
    badHeader[4] = 0;
    // Each of these must raise PackError: two truncated streams, a size the stream cannot fill, a
    // bad check value, a bad header, a three-byte item too short to hold U, and a scrambled item
    // cut to 200 bytes.
    const QByteArray cases[] = {
        item.left(item.size() / 2), item.left(item.size() - 1),    claimsMore, badChecksum, badHeader,
        QByteArray("\1\0\0", 3),    compressItem(source).left(200)};
    for (const QByteArray& damaged : cases)
        EXPECT_THROW(inflateItem(damaged), PackError) << damaged.size();
}

TEST(CompressedItem, ExtraOutputBeyondTheDeclaredSizeIsDropped) {
    QByteArray item = plainItem("hello world");
    // U is set to 5 while the stream holds 11 bytes, so inflateItem stops at the declared 5 and
    // returns hello.
    item.replace(0, 4, le32(5));
    EXPECT_EQ(inflateItem(item), QByteArray("hello"));
}

TEST(ChunkedItem, TwoMebibytesIsOneBareItemOneMoreByteMakesTwoChunks) {
    // Exactly kChunkSize bytes still fit in one item, so the result is a bare item with no
    // signature.
    const QByteArray exact = content(kChunkSize);
    const QByteArray bare = compressSource(exact);
    EXPECT_NE(bare.left(8), signature());
    EXPECT_EQ(inflateSource(bare), exact);

    const QByteArray larger = exact + "x";
    const QByteArray chunked = compressSource(larger);
    ASSERT_EQ(chunked.left(8), signature());
    // A chunk is eight signature bytes, a four-byte little-endian item length, then the item, so
    // the second chunk starts at 12 + c1.
    const qsizetype c1 = qsizetype(readLe32(chunked, 8));
    const qsizetype second = 12 + c1;
    ASSERT_EQ(chunked.mid(second, 8), signature());
    const qsizetype c2 = qsizetype(readLe32(chunked, second + 8));
    // Nothing follows the second chunk's item.
    EXPECT_EQ(second + 12 + c2, chunked.size());
    // The one byte beyond kChunkSize forms a chunk of its own.
    EXPECT_EQ(inflateItem(chunked.mid(second + 12, c2)), QByteArray("x"));
    EXPECT_EQ(inflateSource(chunked), larger);
}

TEST(ChunkedItem, FileFormsAtTheBoundary) {
    QTemporaryDir dir;
    // The sizes cover an empty source, a small one, exactly one chunk, one byte over, and just
    // over two chunks.
    for (qint64 size : {qint64(0), qint64(10), kChunkSize, kChunkSize + 1, 2 * kChunkSize + 5}) {
        SCOPED_TRACE(size);
        const QString source = dir.filePath("src.bin");
        const QString container = dir.filePath("container.bin");
        const QByteArray bytes = content(size, quint32(size));
        writeFile(source, bytes);
        writeFile(container, "HEAD"); // items are appended after what is there
        // Compressionfile1 returns how many bytes it appended after the four-byte HEAD prefix.
        const qint64 written = Compressionfile1(source, container);
        EXPECT_EQ(QFileInfo(container).size(), 4 + written);
        if (size == 0) {
            // An empty source appends nothing.
            EXPECT_EQ(written, 0);
            continue;
        }
        // Only sources larger than kChunkSize are written in chunked form.
        EXPECT_EQ(readFile(container).mid(4, 8) == signature(), size > kChunkSize);

        const QString target = dir.filePath("out/unpacked.bin");
        // Reading written bytes from offset 4 returns the target path. The out folder did not
        // exist beforehand, so the call must create it.
        EXPECT_EQ(DeCompressionfile(container, target, Replace, written, 4), target);
        EXPECT_EQ(readFile(target), bytes);
        QByteArray memory;
        // With an empty target and a buffer, the same range is inflated into memory.
        DeCompressionfile(container, QString(), Replace, written, 4, &memory);
        EXPECT_EQ(memory, bytes);
    }
}

TEST(ChunkedItem, SequenceEndingEarlyEndsTheOutput) {
    // Two full chunks plus 100 bytes make three chunks, so each case below ends the sequence
    // before the second chunk.
    const QByteArray source = content(2 * kChunkSize + 100);
    const QByteArray chunked = compressSource(source);
    const qsizetype firstEnd = 12 + qsizetype(readLe32(chunked, 8));
    QByteArray missingSignature = chunked;
    // Overwriting the first byte of the second chunk's signature breaks it.
    missingSignature[firstEnd] = 'X';

    QTemporaryDir dir;
    struct Case {
        QByteArray container;
        qint64 length;
    };
    const Case cases[] = {{chunked.left(firstEnd), chunked.size()}, // container ends after the first chunk
                          {missingSignature, chunked.size()},
                          {chunked, firstEnd}}; // the declared length covers one chunk
    // In all three cases the output stops quietly after the first chunk, both through the file
    // call and in memory, and no PackError is raised.
    for (const Case& c : cases) {
        writeFile(dir.filePath("c.bin"), c.container);
        QByteArray memory;
        DeCompressionfile(dir.filePath("c.bin"), "no file", Replace, c.length, 0, &memory);
        EXPECT_EQ(memory, source.left(kChunkSize));
        EXPECT_EQ(inflateSource(c.container.left(qsizetype(c.length))), source.left(kChunkSize));
    }
}

TEST(ChunkedItem, DamagedChunkThrows) {
    const QByteArray source = content(kChunkSize + 1000);
    QByteArray chunked = compressSource(source);
    const qsizetype firstEnd = 12 + qsizetype(readLe32(chunked, 8));
    // The second signature and length stay whole and only 20 - 12 = 8 bytes of its item remain.
    // Unlike a missing signature, this throws.
    QByteArray cut = chunked.left(firstEnd + 20); // the second chunk's item is cut short
    EXPECT_THROW(inflateSource(cut), PackError);
    QTemporaryDir dir;
    writeFile(dir.filePath("c.bin"), cut);
    EXPECT_THROW(DeCompressionfile(dir.filePath("c.bin"), dir.filePath("t"), Replace, cut.size(), 0),
                 PackError);
}

TEST(DecompressFile, ModesAndUnreadablePositions) {
    QTemporaryDir dir;
    const QString container = dir.filePath("c.bin");
    const QByteArray item = compressItem("payload");
    // The item sits after a four-byte prefix, so every read below starts at offset 4.
    writeFile(container, "1234" + item);
    const QString target = dir.filePath("t.txt");

    writeFile(target, "old-");
    // Append puts the inflated text after the target's existing bytes.
    DeCompressionfile(container, target, Append, item.size(), 4);
    EXPECT_EQ(readFile(target), QByteArray("old-payload"));
    DeCompressionfile(container, target, Replace, item.size(), 4);
    EXPECT_EQ(readFile(target), QByteArray("payload"));

    QByteArray memory;
    // InMemory fills memory, returns the 7 inflated bytes and creates no file.
    EXPECT_EQ(DeCompressionfile1(container, dir.filePath("m.txt"), InMemory, item.size(), 4, &memory), 7);
    EXPECT_EQ(memory, QByteArray("payload"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("m.txt")));

    // Length 0: an empty target file, an existing one kept in append mode.
    EXPECT_EQ(DeCompressionfile1(container, dir.filePath("empty.txt"), Replace, 0, 4), 0);
    // Replace with length 0 still creates the target, and leaves it empty.
    EXPECT_EQ(QFileInfo(dir.filePath("empty.txt")).size(), 0);
    DeCompressionfile1(container, target, Append, 0, 4);
    EXPECT_EQ(readFile(target), QByteArray("payload"));

    const QString untouched = dir.filePath("never.txt");
    // Each unreadable request returns "error": a position past the end, a range 50 bytes past the
    // end, and a negative position.
    EXPECT_EQ(DeCompressionfile(container, untouched, Replace, item.size(), 4 + item.size() + 1), "error");
    EXPECT_EQ(DeCompressionfile(container, untouched, Replace, item.size() + 50, 4), "error");
    EXPECT_EQ(DeCompressionfile(container, untouched, Replace, item.size(), -1), "error");
    // A missing container returns the target path but writes nothing.
    EXPECT_EQ(DeCompressionfile(dir.filePath("missing.bin"), untouched, Replace, 10, 0), untouched);
    EXPECT_FALSE(QFileInfo::exists(untouched));
    // Position 5 with length item.size ends one byte past the file, which is 4 + item.size long;
    // DeCompressionfile1 throws PackError for this request.
    EXPECT_THROW(DeCompressionfile1(container, untouched, Replace, item.size(), 5), PackError);
}

TEST(DecompressFile, LongTargetGetsItsFullName) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QString(120, 'f'));
    // The file name fills the path to exactly 300 characters.
    const QString target = folder + "/" + QString(300 - folder.size() - 1, 'n');
    ASSERT_EQ(target.size(), 300);
    const QString container = dir.filePath("c.bin");
    writeFile(container, compressItem("long"));
    DeCompressionfile(container, target, Replace, QFileInfo(container).size(), 0);
    EXPECT_EQ(readFile(target), QByteArray("long"));
    // No name cut to 253 characters with ~1 appended is created instead.
    EXPECT_FALSE(QFileInfo::exists(target.left(253) + "~1"));
}

TEST(CompressFile, SlicesAndMissingSources) {
    QTemporaryDir dir;
    writeFile(dir.filePath("s.txt"), "0123456789");
    // Without an offset and length the whole file is compressed; offset 3 with length 4 takes
    // 3456.
    EXPECT_EQ(inflateItem(Compressionfile(dir.filePath("s.txt"))), QByteArray("0123456789"));
    EXPECT_EQ(inflateItem(Compressionfile(dir.filePath("s.txt"), 3, 4)), QByteArray("3456"));
    EXPECT_TRUE(Compressionfile(dir.filePath("none.txt")).isEmpty());
    EXPECT_TRUE(Compressionfile(QString()).isEmpty());
    // A missing source and a target in a missing folder both give 0 written bytes. The
    // decompression side, by contrast, created its target's folder.
    EXPECT_EQ(Compressionfile1(dir.filePath("none.txt"), dir.filePath("t.bin")), 0);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("t.bin")));
    EXPECT_EQ(Compressionfile1(dir.filePath("s.txt"), dir.filePath("no/such/folder/t.bin")), 0);
}

TEST(CompressedItem, CheckValueMatchesZlibAtEveryLengthAndOffset) {
    const QByteArray data = content(20000, 3) + QByteArray(12000, '\xFF'); // long runs of 255 stress the sums
    // Offsets 0, 1, 7 and 31 start the data at unaligned addresses.
    for (qsizetype offset : {0, 1, 7, 31}) {
        // 5551 to 5553, and 11104 (twice 5552), lie at and around the run length after which
        // zlib's Adler-32 must reduce its sums modulo 65521. The longest read ends at byte 31 +
        // 100 + 31000 = 31131 of the 32000.
        for (qsizetype len : {0, 1, 31, 32, 33, 63, 64, 65, 1000, 5551, 5552, 5553, 11104, 11200, 31000}) {
            const char* p = data.constData() + offset;
            EXPECT_EQ(sj::pack::adler32(1, p, len),
                      ::adler32(1, reinterpret_cast<const Bytef*>(p), uInt(len)))
                << offset << "+" << len;
            // Continuing from a running value.
            const quint32 head = ::adler32(1, reinterpret_cast<const Bytef*>(p), 100);
            // The 100-byte prefix's value is passed on as the starting value, so both
            // implementations must also agree mid-stream.
            EXPECT_EQ(sj::pack::adler32(head, p + 100, len),
                      ::adler32(head, reinterpret_cast<const Bytef*>(p + 100), uInt(len)));
        }
    }
}
