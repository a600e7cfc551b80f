// SPDX-License-Identifier: GPL-3.0-or-later
#include "stats/compoundfile.h"

#include <QSet>
#include <QVector>
#include <QtEndian>
#include <algorithm>

namespace sj::cfb {

namespace {

// Marks kept in FAT entries instead of a next-sector number. kNoStream is the empty sibling or
// child link of a directory entry, and it has the same value as a free mark.
constexpr quint32 kFreeSect = 0xFFFFFFFF;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFatSect = 0xFFFFFFFD;
constexpr quint32 kDifSect = 0xFFFFFFFC;
constexpr quint32 kNoStream = 0xFFFFFFFF;
// The writer always uses 512-byte sectors. A FAT sector therefore holds 128 four-byte entries, and
// the header itself can list up to 109 FAT sectors.
constexpr int kSector = 512;
constexpr int kEntriesPerFatSector = kSector / 4;
constexpr int kHeaderDifat = 109;
// Streams below this size would belong in a mini stream. The writer pads every stream to at least
// this size, so it never needs one; the reader takes the limit from the header instead.
constexpr quint32 kMiniCutoff = 4096;
constexpr int kDirEntry = 128;
const char kSignature[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};

void put16(char* p, quint16 v) {
    qToLittleEndian(v, p);
}
void put32(char* p, quint32 v) {
    qToLittleEndian(v, p);
}
quint16 get16(const char* p) {
    return qFromLittleEndian<quint16>(p);
}
quint32 get32(const char* p) {
    return qFromLittleEndian<quint32>(p);
}

int sectorsFor(qint64 bytes) {
    // Whole sectors for a byte count, rounded up: 1000 bytes give (1000 + 511) / 512 = 2.
    return int((bytes + kSector - 1) / kSector);
}

// Directory order of sibling names: shorter first, then by upper-case code units.
bool nameLess(const QString& a, const QString& b) {
    // Length decides first, so "AB" comes before "abc" whatever the letters are; only names of
    // equal length are compared by their upper-case forms.
    if (a.size() != b.size()) return a.size() < b.size();
    return a.toUpper() < b.toUpper();
}

void writeEntry(char* e, const QString& name, quint8 type, quint32 left, quint32 right, quint32 child,
                quint32 start, quint32 size) {
    // The name is cut to 31 code units so that it and its terminating zero fit the 64-byte name
    // field. The length field counts bytes including that zero, so 5 characters give 12. Bytes not
    // written here keep the buffer's zeros.
    const QString n = name.left(31);
    for (int i = 0; i < n.size(); ++i)
        put16(e + 2 * i, n.at(i).unicode());
    put16(e + 64, quint16((n.size() + 1) * 2));
    e[66] = char(type);
    e[67] = 1; // black
    put32(e + 68, left);
    put32(e + 72, right);
    put32(e + 76, child);
    put32(e + 116, start);
    put32(e + 120, size);
}

// A balanced tree over sorted[lo, hi): returns the index (directory id - 1) of its root.
quint32 buildTree(const QList<int>& sorted, int lo, int hi, QList<quint32>& left, QList<quint32>& right) {
    // The middle element becomes the root and each half is built the same way. For three sorted
    // streams, index 1 is the root, with index 0 on its left and index 2 on its right. One is
    // added because directory id 0 is the root entry.
    if (lo >= hi) return kNoStream;
    const int mid = (lo + hi) / 2;
    const int node = sorted[mid];
    left[node] = buildTree(sorted, lo, mid, left, right);
    right[node] = buildTree(sorted, mid + 1, hi, left, right);
    return quint32(node + 1);
}

// Where each part of the file goes, in sectors after the header: the streams, then the directory, the FAT
// and the DIFAT.
struct Layout {
    QList<qint64> sizes; // each stream's size as stored: at least the mini-stream limit
    // Sector numbers, counted after the header, where each stream begins; streams are placed back
    // to back in the caller's order.
    QList<int> firstSector;
    int dataSectors = 0;
    int dirSectors = 0;
    int fatSectors = 0;
    int difatSectors = 0;

    int dirStart() const { return dataSectors; }
    int fatStart() const { return dirStart() + dirSectors; }
    int difatStart() const { return fatStart() + fatSectors; }
    int totalSectors() const { return difatStart() + difatSectors; }
};

Layout layoutOf(const QList<PiecedStream>& streams) {
    Layout l;
    for (const PiecedStream& s : streams) {
        qint64 size = 0;
        for (const QByteArray& piece : s.pieces)
            size += piece.size();
        // A 10-byte stream is stored as 4096 bytes, which takes 8 sectors.
        l.sizes.append(std::max<qint64>(size, kMiniCutoff));
        l.firstSector.append(l.dataSectors);
        l.dataSectors += sectorsFor(l.sizes.last());
    }
    // One entry more for the root; a 512-byte sector holds four 128-byte entries.
    const int dirEntries = int(streams.size()) + 1;
    l.dirSectors = (dirEntries * kDirEntry + kSector - 1) / kSector;
    // FAT and DIFAT sectors are themselves entries of the FAT: grow until the counts settle.
    for (;;) {
        // One stream of 10 bytes gives 8 data sectors and 1 directory sector. On the first pass
        // the total is 9, which needs 1 FAT sector. On the second pass the total is 10, still 1,
        // so the loop stops: data in sectors 0–7, the directory in 8, the FAT in 9.
        const int total = l.dataSectors + l.dirSectors + l.fatSectors + l.difatSectors;
        const int needFat = (total + kEntriesPerFatSector - 1) / kEntriesPerFatSector;
        // Beyond 109 FAT sectors, each DIFAT sector lists 127 more, because its last slot is a
        // link. So 110 FAT sectors need (1 + 126) / 127 = 1 DIFAT sector.
        const int needDifat = needFat > kHeaderDifat ? (needFat - kHeaderDifat + 126) / 127 : 0;
        if (needFat == l.fatSectors && needDifat == l.difatSectors) break;
        l.fatSectors = needFat;
        l.difatSectors = needDifat;
    }
    return l;
}

QByteArray headerOf(const Layout& l) {
    QByteArray headerBytes(kSector, '\0');
    char* header = headerBytes.data();
    memcpy(header, kSignature, 8);
    // Offsets 26, 30 and 32 hold what Reader::open checks: major version 3, sector shift 9 (512
    // bytes) and mini shift 6. The mini FAT start at offset 60 is end-of-chain because no mini
    // stream is written.
    put16(header + 24, 0x003E);
    put16(header + 26, 0x0003);
    put16(header + 28, 0xFFFE);
    put16(header + 30, 9);
    put16(header + 32, 6);
    put32(header + 44, quint32(l.fatSectors));
    put32(header + 48, quint32(l.dirStart()));
    put32(header + 56, kMiniCutoff);
    put32(header + 60, kEndOfChain);
    put32(header + 68, l.difatSectors ? quint32(l.difatStart()) : kEndOfChain);
    put32(header + 72, quint32(l.difatSectors));
    // The first 109 FAT sector numbers sit in the header; slots beyond the FAT's sector count are
    // marked free.
    for (int i = 0; i < kHeaderDifat; ++i)
        put32(header + 76 + 4 * i, i < l.fatSectors ? quint32(l.fatStart() + i) : kFreeSect);
    return headerBytes;
}

// Stream contents, straight from the caller's pieces, each stream padded to whole sectors.
bool writeStreams(const QList<PiecedStream>& streams, const Layout& l, const Sink& sink) {
    // Padding runs from the bytes actually written up to the padded size. A 10-byte stream needs
    // 4086 zeros, sent as seven 512-byte calls and then one call of 502. A failing sink stops the
    // write at once, and bytes it already took stay with the caller.
    static const char zeros[kSector] = {};
    for (int i = 0; i < streams.size(); ++i) {
        qint64 written = 0;
        for (const QByteArray& piece : streams[i].pieces) {
            if (piece.isEmpty()) continue;
            if (!sink(piece.constData(), piece.size())) return false;
            written += piece.size();
        }
        for (qint64 pad = qint64(sectorsFor(l.sizes[i])) * kSector - written; pad > 0; pad -= kSector)
            if (!sink(zeros, std::min<qint64>(pad, kSector))) return false;
    }
    return true;
}

// The directory: the root, then the streams, siblings as a balanced tree in directory order.
void writeDirectory(char* dir, const QList<PiecedStream>& streams, const Layout& l) {
    // Indices are sorted rather than the streams themselves. Entries keep the caller's order (id =
    // index + 1), while the tree links follow name order.
    QList<int> order(streams.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return nameLess(streams[a].name, streams[b].name); });
    QList<quint32> left(streams.size(), kNoStream), right(streams.size(), kNoStream);
    const quint32 rootChild = buildTree(order, 0, int(order.size()), left, right);
    // Each 128-byte slot of the directory sectors gets empty links, including unused slots after
    // the last stream. Their other fields stay zero.
    for (int i = 0; i < l.dirSectors * kSector / kDirEntry; ++i) {
        char* e = dir + qsizetype(i) * kDirEntry;
        put32(e + 68, kNoStream);
        put32(e + 72, kNoStream);
        put32(e + 76, kNoStream);
    }
    // The root (type 5) points to the root of the sibling tree; its start of end-of-chain and size
    // of 0 say there is no mini stream container. Streams are type 2, and each records its padded
    // size.
    writeEntry(dir, QStringLiteral("Root Entry"), 5, kNoStream, kNoStream, rootChild, kEndOfChain, 0);
    for (int i = 0; i < streams.size(); ++i)
        writeEntry(dir + qsizetype(i + 1) * kDirEntry, streams[i].name, 2, left[i], right[i], kNoStream,
                   quint32(l.firstSector[i]), quint32(l.sizes[i]));
}

// The FAT: chains of the streams and the directory, then the marks of FAT and DIFAT sectors.
void writeFat(char* fat, const Layout& l) {
    // Every entry is marked free first, so entries past the last used sector in the final FAT
    // sector stay free.
    for (qsizetype k = 0; k < qsizetype(l.fatSectors) * kEntriesPerFatSector; ++k)
        put32(fat + 4 * k, kFreeSect);
    const auto chain = [&](int first, int count) {
        // Each sector of a run points to the next one, and the last gets end-of-chain. A run of
        // count 0 writes nothing.
        for (int k = 0; k < count; ++k)
            put32(fat + 4 * qsizetype(first + k), k + 1 < count ? quint32(first + k + 1) : kEndOfChain);
    };
    for (int i = 0; i < l.sizes.size(); ++i)
        chain(l.firstSector[i], sectorsFor(l.sizes[i]));
    chain(l.dirStart(), l.dirSectors);
    for (int i = 0; i < l.fatSectors; ++i)
        put32(fat + 4 * qsizetype(l.fatStart() + i), kFatSect);
    for (int i = 0; i < l.difatSectors; ++i)
        put32(fat + 4 * qsizetype(l.difatStart() + i), kDifSect);
}

// DIFAT sectors: the FAT sector numbers beyond the header's 109, 127 a sector, then the next link.
void writeDifat(char* first, const Layout& l) {
    for (int d = 0; d < l.difatSectors; ++d) {
        char* s = first + qsizetype(d) * kSector;
        // Slot k of DIFAT sector d holds FAT sector number 109 + d * 127 + k, or a free mark past
        // the FAT's count. Slot 127 links to the next DIFAT sector or ends the chain.
        for (int k = 0; k < 127; ++k) {
            const int f = kHeaderDifat + d * 127 + k;
            put32(s + 4 * k, f < l.fatSectors ? quint32(l.fatStart() + f) : kFreeSect);
        }
        put32(s + 4 * 127, d + 1 < l.difatSectors ? quint32(l.difatStart() + d + 1) : kEndOfChain);
    }
}

} // namespace

bool write(const QList<PiecedStream>& streams, const Sink& sink) {
    // Stream bytes go to the sink straight from the caller's pieces. Only the header and the tail
    // are built in memory, and they are written in layout order: header, streams, then tail.
    const Layout l = layoutOf(streams);
    const QByteArray header = headerOf(l);
    if (!sink(header.constData(), header.size()) || !writeStreams(streams, l, sink)) return false;
    // The directory, FAT and DIFAT sectors follow the streams.
    QByteArray tail(qsizetype(l.totalSectors() - l.dirStart()) * kSector, '\0');
    // Maps an absolute sector number into the tail buffer; the directory's first sector is at
    // offset 0.
    const auto sector = [&](int n) { return tail.data() + qsizetype(n - l.dirStart()) * kSector; };
    writeDirectory(sector(l.dirStart()), streams, l);
    writeFat(sector(l.fatStart()), l);
    writeDifat(sector(l.difatStart()), l);
    return sink(tail.constData(), tail.size());
}

QByteArray write(const QList<Stream>& streams) {
    QList<PiecedStream> pieced;
    // The reservation allows for each stream's data, up to 4096 bytes of padding and a sector
    // more, plus a sixty-fourth for the tables. This sink never fails, so the result of the pieced
    // write is not checked.
    qsizetype total = kSector;
    for (const Stream& s : streams) {
        pieced.append({s.name, {s.data}});
        total += s.data.size() + kMiniCutoff + kSector;
    }
    QByteArray out;
    out.reserve(total + total / 64);
    write(pieced, [&](const char* data, qint64 size) {
        out.append(data, size);
        return true;
    });
    return out;
}

namespace {

class Reader {
public:
    // Keeps a reference to the file's bytes, which must outlive the Reader. open reads the header,
    // the FAT and the directory, and must succeed before stream is called.
    explicit Reader(const QByteArray& file) : f_(file) {}

    bool open() {
        if (f_.size() < 512 || memcmp(f_.constData(), kSignature, 8) != 0) return fail("not a compound file");
        const char* h = f_.constData();
        const quint16 major = get16(h + 26), shift = get16(h + 30), miniShift = get16(h + 32);
        // Accepted are 512-byte sectors with major version 3 and 4096-byte sectors with major
        // version 4; mini sectors must always be 64 bytes.
        if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)) || miniShift != 6)
            return fail("unsupported sector sizes");
        sector_ = 1 << shift;
        if (f_.size() < 2 * qint64(sector_)) return fail("no sector after the header");
        // Sectors after the header; a last one cut short counts only for the bytes it holds.
        sectorCount_ = quint32((f_.size() - sector_ + sector_ - 1) / sector_);
        miniCutoff_ = get32(h + 56);
        return readFat(h) && readDirectory(h);
    }

    // Only the root's own sibling tree is searched. Child links of other entries are not followed,
    // so a stream inside a storage is not found. The first type-2 entry whose name matches,
    // ignoring case, is taken.
    std::optional<QByteArray> stream(const QString& name) {
        const char* root = dir_.constData();
        if (root[66] != 5) return failed("no root entry");
        // Walk the root's children (a binary tree of siblings).
        QList<quint32> todo{get32(root + 76)};
        QSet<quint32> seen;
        const quint32 entries = quint32(dir_.size() / kDirEntry);
        while (!todo.isEmpty()) {
            const quint32 id = todo.takeLast();
            // Ids past the directory's end are skipped rather than failing, and seen stops a tree
            // that links back from being walked forever.
            if (id == kNoStream || id >= entries || seen.contains(id)) continue;
            seen.insert(id);
            const char* e = dir_.constData() + qsizetype(id) * kDirEntry;
            todo.append(get32(e + 68));
            todo.append(get32(e + 72));
            // The length field counts bytes with the terminating zero. It is bounded so that a bad
            // value cannot read past the 64-byte name field.
            const int len = qBound(0, (get16(e + 64) / 2) - 1, 31);
            QString n(len, Qt::Uninitialized);
            for (int i = 0; i < len; ++i)
                n[i] = QChar(get16(e + 2 * i));
            if (e[66] != 2 || n.compare(name, Qt::CaseInsensitive) != 0) continue;
            // Files with 4096-byte sectors have a 64-bit size field; in 512-byte files only the
            // low 32 bits are read.
            const quint64 size = sector_ == 512 ? get32(e + 120) : qFromLittleEndian<quint64>(e + 120);
            if (size > quint64(f_.size())) return failed("stream larger than the file");
            // The header's cutoff chooses between the mini stream and the FAT. Streams made by
            // write are at least 4096 bytes, so they always go through the FAT.
            if (size < miniCutoff_) return miniStream(get32(e + 116), qint64(size));
            return chain(get32(e + 116), fat_, qint64(size));
        }
        return failed("stream not found");
    }

    QString error;

private:
    // Sector s when the file holds it whole, else nullptr: the sector tables are read only from whole
    // sectors.
    const char* whole(quint32 s) const {
        // Sector s starts at (s + 1) * sector_ because the header takes the first sector's room.
        // In 4096-byte files, this skips the bytes after the 512-byte header.
        const qint64 begin = (qint64(s) + 1) * sector_;
        return begin + sector_ <= f_.size() ? f_.constData() + begin : nullptr;
    }

    // The FAT: its sector list (109 entries in the header, the rest in the DIFAT chain), then its sectors.
    bool readFat(const char* h) {
        QList<quint32> fatSectors;
        const quint32 fatCount = get32(h + 44);
        if (fatCount > sectorCount_) return fail("FAT larger than the file");
        for (int i = 0; i < kHeaderDifat && quint32(fatSectors.size()) < fatCount; ++i)
            fatSectors.append(get32(h + 76 + 4 * i));
        quint32 difat = get32(h + 68);
        QSet<quint32> seen;
        // A link at or past the sector count ends the walk, and end-of-chain or free marks always
        // are. A list still shorter than fatCount then fails below.
        while (quint32(fatSectors.size()) < fatCount && difat < sectorCount_) {
            if (seen.contains(difat)) return fail("DIFAT loop");
            seen.insert(difat);
            const char* s = whole(difat);
            if (!s) return fail("DIFAT sector cut short");
            // The last four bytes of a DIFAT sector are the link, which leaves 127 entries in a
            // 512-byte sector.
            const int per = sector_ / 4 - 1;
            for (int k = 0; k < per && quint32(fatSectors.size()) < fatCount; ++k)
                fatSectors.append(get32(s + 4 * k));
            difat = get32(s + 4 * per);
        }
        if (quint32(fatSectors.size()) < fatCount) return fail("FAT sector list incomplete");
        // Each FAT sector must lie whole in the file; fat_ gains sector_ / 4 entries from each
        // one.
        for (quint32 fs : fatSectors) {
            const char* s = fs < sectorCount_ ? whole(fs) : nullptr;
            if (!s) return fail("FAT sector outside the file");
            for (int k = 0; k < sector_ / 4; ++k)
                fat_.append(get32(s + 4 * k));
        }
        return true;
    }

    bool readDirectory(const char* h) {
        // The directory is read as a whole chain. Its first entry must be the root, which stream
        // checks.
        const std::optional<QByteArray> dir = chain(get32(h + 48), fat_, -1);
        if (!dir) return false;
        dir_ = *dir;
        if (dir_.size() < kDirEntry) return fail("empty directory");
        return true;
    }

    bool fail(const char* what) {
        error = QString::fromLatin1(what);
        return false;
    }
    std::optional<QByteArray> failed(const char* what) {
        fail(what);
        return std::nullopt;
    }

    // The bytes of a sector chain; size -1 takes the whole chain.
    std::optional<QByteArray> chain(quint32 start, const QList<quint32>& table, qint64 size) {
        QByteArray out;
        if (size > 0) out.reserve(size);
        quint32 s = start;
        QVector<bool> visited(sectorCount_, false);
        // The loop stops at end-of-chain or once size bytes are gathered. A short last sector of
        // the file contributes only the bytes it holds. A free mark or an out-of-range entry
        // fails, and visited lets each sector be read at most once, so a loop fails instead of
        // running on.
        while (s != kEndOfChain && (size < 0 || out.size() < size)) {
            if (s >= sectorCount_ || s >= quint32(table.size()))
                return failed("sector chain leaves the file");
            if (visited[s]) return failed("sector chain loops");
            visited[s] = true;
            const qsizetype begin = qsizetype(s + 1) * sector_;
            out.append(f_.constData() + begin, std::min<qsizetype>(sector_, f_.size() - begin));
            s = table[s];
        }
        if (size >= 0) {
            if (out.size() < size) return failed("stream shorter than its size");
            out.truncate(size);
        }
        return out;
    }

    std::optional<QByteArray> miniStream(quint32 start, qint64 size) {
        const char* h = f_.constData();
        const char* root = dir_.constData();
        // The mini stream container is the root entry's chain, and the mini FAT chain starts at
        // header offset 60. Both are read in full on every call.
        const std::optional<QByteArray> container = chain(get32(root + 116), fat_, -1);
        const std::optional<QByteArray> miniFatBytes = chain(get32(h + 60), fat_, -1);
        if (!container || !miniFatBytes) return std::nullopt;
        QList<quint32> miniFat;
        for (qsizetype k = 0; k + 4 <= miniFatBytes->size(); k += 4)
            miniFat.append(get32(miniFatBytes->constData() + k));
        QByteArray out;
        quint32 s = start;
        QVector<bool> visited(miniFat.size(), false);
        while (s != kEndOfChain && out.size() < size) {
            // Mini sector s is 64 bytes at offset s * 64 in the container and must lie whole
            // inside it; the result is cut to size at the end.
            const qsizetype begin = qsizetype(s) * 64;
            if (s >= quint32(miniFat.size()) || begin + 64 > container->size())
                return failed("mini sector chain leaves the stream");
            if (visited[s]) return failed("mini sector chain loops");
            visited[s] = true;
            out.append(container->constData() + begin, 64);
            s = miniFat[s];
        }
        if (out.size() < size) return failed("stream shorter than its size");
        out.truncate(size);
        return out;
    }

    const QByteArray& f_;
    int sector_ = kSector;
    quint32 sectorCount_ = 0;
    quint32 miniCutoff_ = kMiniCutoff;
    QList<quint32> fat_;
    QByteArray dir_;
};

} // namespace

std::optional<QByteArray> readStream(const QByteArray& file, const QString& name, QString* error) {
    // A fresh Reader parses the file on every call. The error is written only on failure, with the
    // message from whichever step failed.
    Reader r(file);
    std::optional<QByteArray> s;
    if (r.open()) s = r.stream(name);
    if (!s && error) *error = r.error;
    return s;
}

} // namespace sj::cfb
