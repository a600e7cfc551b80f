// SPDX-License-Identifier: GPL-3.0-or-later
#include "stats/workbook.h"

#include "stats/compoundfile.h"

#include <QSet>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <vector>

namespace sj::xls {

namespace {

// Record types.
enum : quint16 {
    // BIFF8 record type codes. The writer emits most of them. LABEL, RK, MULRK, MULBLANK, BOOLERR,
    // FORMULA and STRING are only understood by the reader, which must accept cells written by
    // other spreadsheet programs.
    kBof = 0x0809,
    kEof = 0x000A,
    kCodepage = 0x0042,
    kWindow1 = 0x003D,
    kFont = 0x0031,
    kXf = 0x00E0,
    kStyle = 0x0293,
    kBoundSheet = 0x0085,
    kSst = 0x00FC,
    kExtSst = 0x00FF,
    kContinue = 0x003C,
    kDefColWidth = 0x0055,
    kColInfo = 0x007D,
    kDimensions = 0x0200,
    kWindow2 = 0x023E,
    kLabelSst = 0x00FD,
    kLabel = 0x0204,
    kNumber = 0x0203,
    kRk = 0x027E,
    kMulRk = 0x00BD,
    kBlank = 0x0201,
    kMulBlank = 0x00BE,
    kBoolErr = 0x0205,
    kFormula = 0x0006,
    kString = 0x0207,
};

// Largest data part of one record; writeSst starts a CONTINUE record whenever the string table
// would pass it.
constexpr int kMaxRecordData = 8224;
// Version word that the writer puts in every BOF and that the reader requires in the globals' BOF
// and in each sheet's BOF.
constexpr quint16 kBiff8 = 0x0600;
// The reader's styleOfXf uses this same number to tell text-formatted cells from others, so a
// written style survives reading back.
constexpr int kTextFormat = 49; // the built-in "@" number format
// Cell XF indexes: 15 style records come first, then the default cell format and ours.
constexpr quint16 kXfPlain = 15, kXfBordered = 16, kXfBorderedText = 17, kXfText = 18;

// Maps a cell style to one of the four cell XFs that write() emits after the 15 style XFs. Any
// other style, such as Plain, falls back to kXfPlain. These indexes hold only while write() keeps
// that order.
quint16 xfOf(CellStyle s) {
    switch (s) {
    case CellStyle::Bordered:
        return kXfBordered;
    case CellStyle::BorderedText:
        return kXfBorderedText;
    case CellStyle::Text:
        return kXfText;
    default:
        return kXfPlain;
    }
}

// Sheet::cell returns this default Cell for coordinates outside the stored rows, so callers always
// get a reference and reading never grows the sheet.
const Cell kEmptyCell;

// The longest text a cell holds in the common spreadsheet programs; longer texts are cut.
constexpr qsizetype kMaxCellText = 32767;

// Little-endian record writer into one buffer that grows by doubling; `grab` hands out the bytes of the
// next field, so a whole cell record is one bounds check.
class Out {
public:
    // buf_'s size is the capacity and size_ the bytes in use. data_ caches buf_.data() and is
    // refreshed after every resize.
    explicit Out(qsizetype capacity = 4096) {
        buf_.resize(std::max<qsizetype>(capacity, 64));
        data_ = buf_.data();
    }

    // Grows to double the buffer or to exactly what is needed, whichever is larger. The returned
    // pointer is valid only until the next grab, because the resize may move the buffer. Callers
    // therefore fill a grabbed block completely before grabbing again, as cellHeader does with one
    // 14-byte block.
    char* grab(qsizetype n) {
        if (size_ + n > buf_.size()) {
            buf_.resize(std::max(buf_.size() * 2, size_ + n));
            data_ = buf_.data();
        }
        char* p = data_ + size_;
        size_ += n;
        return p;
    }
    void u8(quint8 v) { *grab(1) = char(v); }
    // qToLittleEndian writes through an unaligned pointer, so a field may start at any byte.
    void u16(quint16 v) { qToLittleEndian(v, grab(2)); }
    void u32(quint32 v) { qToLittleEndian(v, grab(4)); }
    void f64(double v) { qToLittleEndian(v, grab(8)); }
    // A zero or negative count writes nothing, so an empty text adds no bytes.
    void bytes(const char* p, qsizetype n) {
        if (n > 0) memcpy(grab(n), p, size_t(n));
    }
    // Starts a record; end() patches its length.
    void begin(quint16 type) {
        u16(type);
        // Only one record can be open at a time: a second begin() before end() overwrites
        // lengthAt_.
        lengthAt_ = size_;
        u16(0);
    }
    // The length is the number of bytes written after the length field. For example, begin at size
    // 0 puts the type at 0–1 and the length at 2–3, so lengthAt_ is 2. After 6 data bytes size_ is
    // 10, and the length is 10−2−2 = 6. The value is cut to 16 bits.
    void end() { qToLittleEndian(quint16(size_ - lengthAt_ - 2), data_ + lengthAt_); }
    // Writes a whole small record from 16-bit words, with length twice the word count. An empty
    // list gives a zero-length record, as EOF needs.
    void record(quint16 type, std::initializer_list<quint16> words) {
        u16(type);
        u16(quint16(words.size() * 2));
        for (quint16 w : words)
            u16(w);
    }
    // Positions, unlike pointers from grab, stay valid when the buffer grows. write() keeps
    // positions and patches through at() once writing is done.
    qsizetype pos() const { return size_; }
    char* at(qsizetype pos) { return data_ + pos; }
    // Hands out the used bytes and leaves this writer empty with no data pointer.
    QByteArray take() {
        buf_.truncate(size_);
        data_ = nullptr;
        size_ = 0;
        return std::move(buf_);
    }

private:
    QByteArray buf_;
    char* data_ = nullptr;
    qsizetype size_ = 0;
    qsizetype lengthAt_ = 0;
};

// A text's characters as the format stores them: one byte each when all are below 0x100 (compressed),
// else UTF-16LE. Returns whether they are wide.
bool encodeChars(QStringView s, QByteArray& out) {
    // The first loop looks for a code unit of 0x100 or above. If there is none, each unit is
    // truncated to one byte. Otherwise every unit takes two bytes, so one wide character makes the
    // whole text wide: "ab中" gives 6 bytes, not 4. An empty text gives no bytes and returns false.
    const char16_t* p = s.utf16();
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n && p[i] < 0x100)
        ++i;
    if (i == n) {
        out.resize(n);
        char* o = out.data();
        for (qsizetype k = 0; k < n; ++k)
            o[k] = char(p[k]);
        return false;
    }
    out.resize(n * 2);
    char* o = out.data();
    for (qsizetype k = 0; k < n; ++k)
        qToLittleEndian(quint16(p[k]), o + 2 * k);
    return true;
}

// ShortXLUnicodeString (one-byte length), used by fonts and sheet names.
void shortString(Out& o, const QString& s) {
    QByteArray chars;
    // The length field is one byte, so only the first 255 UTF-16 units are kept. For example, "宋体"
    // writes length 2, flag 1 and 4 bytes.
    const QStringView t = QStringView(s).left(255);
    const bool wide = encodeChars(t, chars);
    o.u8(quint8(t.size()));
    o.u8(wide ? 1 : 0);
    o.bytes(chars.constData(), chars.size());
}

// `kind` is 0x0005 for the workbook globals and 0x0010 for a worksheet. readGlobals checks for the
// first. The remaining words are written as they stand.
void bof(Out& o, quint16 kind) {
    o.begin(kBof);
    o.u16(kBiff8);
    o.u16(kind);
    o.u16(0x0DBB);
    o.u16(0x07CC);
    o.u32(0);
    o.u32(6);
    o.end();
}

// Writes one XF. `style` chooses the style-record form, used for the first 15, over the cell form.
// The number format and both border words go out as given. The reader's styleOfXf looks only at
// the format at offset 2 and the low 16 bits of borders1 at offset 10.
void xf(Out& o, quint16 format, bool style, quint32 borders1, quint32 borders2) {
    o.begin(kXf);
    o.u16(0);      // font
    o.u16(format); // number format
    o.u16(style ? 0xFFF5 : 0x0001);
    o.u8(0x20); // bottom-aligned
    o.u8(0);
    o.u8(0);
    o.u8(style ? 0 : 0xFC); // attributes given by this format
    o.u32(borders1);
    o.u32(borders2);
    o.u16(0x20C0); // pattern colours
    o.end();
}

// Thin right, top and bottom borders in black.
constexpr quint32 kBorders1 = (1u << 4) | (1u << 8) | (1u << 12) | (8u << 23);
// kBorders1 has bits in its low 16 bits. That is what styleOfXf reads as bordered; a border value
// with only high bits set would come back as Plain or Text.
constexpr quint32 kBorders2 = 8u | (8u << 7);

// The shared string table: unique texts in order of first use, each encoded once into one arena, and the
// number of references. Texts are found again through an open-addressing hash table over the encoded
// bytes (most cells are short digits and ASCII, so hashing and comparing bytes is cheap).
class Strings {
public:
    // offset and bytes locate the encoded characters in the arena. chars is the length in UTF-16
    // units and fits 16 bits because add() cuts texts to kMaxCellText. hash is kept so that grow()
    // can re-place entries without rehashing their bytes.
    struct Entry {
        quint32 offset; // in the arena
        quint32 bytes;
        quint32 hash;
        quint16 chars;
        bool wide;
    };

    // Counts every add() call, repeats included. writeSst writes it as the total ahead of the
    // unique count, entries.size().
    quint32 references = 0;
    QList<Entry> entries;
    QByteArray arena;

    // Returns the text's index in the table, and the same index again for an equal text. For
    // example, adding "12" twice returns 0 both times and leaves references at 2. The table grows
    // before it is half full; an empty table grows at once to 1024 slots. That keeps a free slot
    // on every probe path, so the linear probe always ends.
    quint32 add(const QString& text) {
        ++references;
        const QStringView s = QStringView(text).left(kMaxCellText);
        const bool wide = encodeChars(s, scratch_);
        const quint32 h = hashOf(scratch_, wide);
        if (size_t(entries.size()) * 2 >= slots_.size()) grow();
        const quint32 mask = quint32(slots_.size() - 1);
        for (quint32 i = h & mask;; i = (i + 1) & mask) {
            const quint32 slot = slots_[i];
            if (slot == 0) {
                const quint32 index = quint32(entries.size());
                entries.append({quint32(arena.size()), quint32(scratch_.size()), h, quint16(s.size()), wide});
                arena.append(scratch_);
                // Slots store index + 1, because 0 marks a free slot.
                slots_[i] = index + 1;
                return index;
            }
            const Entry& e = entries[slot - 1];
            // Equal hashes are not enough: width, byte count and the bytes themselves must match
            // too. Because width follows from the characters, an equal text always encodes the
            // same way.
            if (e.hash == h && e.wide == wide && e.bytes == quint32(scratch_.size()) &&
                memcmp(arena.constData() + e.offset, scratch_.constData(), e.bytes) == 0)
                return slot - 1;
        }
    }

private:
    // FNV-1a over the encoded bytes, seeded with the width flag, then folded from 64 to 32 bits by
    // xoring the halves.
    static quint32 hashOf(const QByteArray& b, bool wide) {
        quint64 h = 14695981039346656037ull ^ quint64(wide);
        for (char c : b)
            h = (h ^ quint8(c)) * 1099511628211ull;
        return quint32(h ^ (h >> 32));
    }
    // The size stays a power of two (1024, then doubling), so `& mask` works as a modulo. Entries
    // are already unique, so each one only needs a free slot and no comparison.
    void grow() {
        std::vector<quint32> bigger(std::max<size_t>(1024, slots_.size() * 2), 0);
        const quint32 mask = quint32(bigger.size() - 1);
        for (qsizetype k = 0; k < entries.size(); ++k) {
            quint32 i = entries[k].hash & mask;
            while (bigger[i] != 0)
                i = (i + 1) & mask;
            bigger[i] = quint32(k + 1);
        }
        slots_ = std::move(bigger);
    }

    std::vector<quint32> slots_; // entry index + 1; 0 is free
    QByteArray scratch_;
};

// SST and EXTSST: strings continue in CONTINUE records, a string's characters re-announced by one flag byte
// after each break. The string header (length and flags) never breaks.
void writeSst(Out& o, const Strings& strings) {
    const qsizetype count = strings.entries.size();
    // At least 8 strings per EXTSST bucket, more for large tables, keeping roughly 128 buckets.
    // For example, 1000 strings give 1000/128+1 = 8 per bucket; 5000 strings give 40 per bucket
    // and 125 buckets.
    const quint16 perBucket = quint16(std::max<qsizetype>(8, count / 128 + 1));
    struct Bucket {
        quint32 pos;
        quint16 offset;
    };
    QList<Bucket> buckets;
    buckets.reserve(count / perBucket + 1);

    qsizetype recordStart = o.pos();
    o.begin(kSst);
    o.u32(strings.references);
    o.u32(quint32(count));
    // recordStart is the position of the current record's header. room() is 8224 minus the data
    // written after that 4-byte header, and the two counts just written already use 8 of it.
    const auto room = [&] { return kMaxRecordData - (o.pos() - recordStart - 4); };
    const auto nextRecord = [&] {
        o.end();
        recordStart = o.pos();
        o.begin(kContinue);
    };
    for (qsizetype i = 0; i < count; ++i) {
        const Strings::Entry& e = strings.entries[i];
        const int charBytes = e.wide ? 2 : 1;
        const char* chars = strings.arena.constData() + e.offset;
        // The 3-byte header plus at least one character must fit. Otherwise the string starts in a
        // new CONTINUE record, so a header never breaks.
        if (room() < 3 + charBytes) nextRecord();
        // The bucket keeps the string's position in the globals buffer, which opens the stream so
        // it is a stream offset. It also keeps the offset from the current record's header.
        if (i % perBucket == 0) buckets.append({quint32(o.pos()), quint16(o.pos() - recordStart)});
        char* header = o.grab(3);
        qToLittleEndian(e.chars, header);
        header[2] = char(e.wide ? 1 : 0);
        qsizetype done = 0; // bytes
        for (;;) {
            // Takes the rest of the string, or the room rounded down to whole characters, so a
            // wide character never splits. For example, 10000 wide bytes with 8001 bytes of room
            // write 8000 now and the rest after a break.
            const qsizetype n = std::min<qsizetype>(e.bytes - done, room() / charBytes * charBytes);
            o.bytes(chars + done, n);
            done += n;
            // An empty string writes no characters and breaks at once, without a CONTINUE.
            if (done >= qsizetype(e.bytes)) break;
            nextRecord();
            // The flag byte after each break is what PieceReader::string reads to learn the width
            // of the remaining characters.
            o.u8(e.wide ? 1 : 0);
        }
    }
    o.end();

    o.begin(kExtSst);
    // EXTSST holds the bucket size, then 8 bytes per bucket: stream position, offset within its
    // record, and a zero word.
    o.u16(perBucket);
    for (const Bucket& b : buckets) {
        char* p = o.grab(8);
        qToLittleEndian(b.pos, p);
        qToLittleEndian(b.offset, p + 4);
        qToLittleEndian(quint16(0), p + 6);
    }
    o.end();
}

void writeSheet(Out& o, const Sheet& sheet, bool active, Strings& strings) {
    // Record order: BOF, DEFCOLWIDTH, one COLINFO per set width, DIMENSIONS, the cells row by row,
    // WINDOW2, EOF. Text cells add to the shared table, so every sheet must be written before
    // writeSst runs.
    bof(o, 0x0010);
    o.record(kDefColWidth, {8});
    for (auto it = sheet.columnWidths().cbegin(); it != sheet.columnWidths().cend(); ++it) {
        o.begin(kColInfo);
        // The first and last column are both the key, so each width gets its own COLINFO. Widths
        // are clamped to 16 bits.
        o.u16(quint16(it.key()));
        o.u16(quint16(it.key()));
        o.u16(quint16(std::clamp(it.value(), 0, 0xFFFF)));
        o.u16(kXfPlain);
        o.u16(0x0002); // width set by the user
        o.u16(0);
        o.end();
    }
    // lastColumn ends up as the longest stored row's length, one past its last column index. An
    // empty sheet writes 0 rows and 0 columns.
    int lastColumn = 0;
    for (int r = 0; r < sheet.rowCount(); ++r)
        lastColumn = std::max(lastColumn, sheet.columnCount(r));
    o.begin(kDimensions);
    o.u32(0);
    o.u32(quint32(sheet.rowCount()));
    o.u16(0);
    o.u16(quint16(lastColumn));
    o.u16(0);
    o.end();

    // Fills the first 10 bytes of a grabbed block: record type, data length, row, column and XF
    // index. Row and column are cut to 16 bits.
    const auto cellHeader = [](char* p, quint16 type, quint16 length, int r, int c, quint16 xfIndex) {
        qToLittleEndian(type, p);
        qToLittleEndian(length, p + 2);
        qToLittleEndian(quint16(r), p + 4);
        qToLittleEndian(quint16(c), p + 6);
        qToLittleEndian(xfIndex, p + 8);
    };
    for (int r = 0; r < sheet.rowCount(); ++r) {
        for (int c = 0; c < sheet.columnCount(r); ++c) {
            const Cell& cell = sheet.cell(r, c);
            const quint16 xfIndex = xfOf(cell.style);
            switch (cell.kind) {
            case Cell::Kind::Text: {
                const quint32 index = strings.add(cell.text);
                // LABELSST: a 4-byte header and 10 data bytes, ending in the 32-bit index that
                // strings.add returned.
                char* p = o.grab(14);
                cellHeader(p, kLabelSst, 10, r, c, xfIndex);
                qToLittleEndian(index, p + 10);
                break;
            }
            case Cell::Kind::Number: {
                // NUMBER: a 4-byte header and 14 data bytes, ending in an 8-byte double.
                char* p = o.grab(18);
                cellHeader(p, kNumber, 14, r, c, xfIndex);
                qToLittleEndian(cell.number, p + 10);
                break;
            }
            case Cell::Kind::Empty:
                // An empty plain cell writes nothing. An empty styled cell becomes a BLANK, so its
                // borders or text format survive; the reader's BLANK case brings the style back.
                if (cell.style == CellStyle::Plain) break;
                cellHeader(o.grab(10), kBlank, 6, r, c, xfIndex);
                break;
            }
        }
    }
    o.begin(kWindow2);
    o.u16(active ? 0x06B6 : 0x00B6); // grid, headers, zeros, outline; selected and shown when active
    o.u16(0);
    o.u16(0);
    o.u32(64);
    o.u16(0);
    o.u16(0);
    o.u32(0);
    o.end();
    o.record(kEof, {});
}

} // namespace

// ---- Sheet

Cell* Sheet::mutableCell(int row, int column) {
    // Returns nullptr outside the sheet's limits. Otherwise it grows the rows, and then the row,
    // far enough to hold the cell. For example, (2,3) on an empty sheet leaves rows 0 and 1 empty
    // and row 2 with 4 cells.
    if (row < 0 || row >= kMaxRows || column < 0 || column >= kMaxColumns) return nullptr;
    if (row >= rows_.size()) rows_.resize(row + 1);
    QVector<Cell>& r = rows_[row];
    if (column >= r.size()) r.resize(column + 1);
    return &r[column];
}

// Changes kind and text but keeps the style. Like the other setters, it returns false and leaves
// the sheet as it was when the cell is outside the limits.
bool Sheet::setText(int row, int column, const QString& text) {
    Cell* c = mutableCell(row, column);
    if (!c) return false;
    c->kind = Cell::Kind::Text;
    c->text = text;
    return true;
}

bool Sheet::setNumber(int row, int column, double value) {
    Cell* c = mutableCell(row, column);
    if (!c) return false;
    c->kind = Cell::Kind::Number;
    c->number = value;
    // Clears any earlier text, so a cell turned into a number keeps no stale string.
    c->text.clear();
    return true;
}

bool Sheet::setStyle(int row, int column, CellStyle style) {
    Cell* c = mutableCell(row, column);
    if (!c) return false;
    c->style = style;
    return true;
}

// `!(characters >= 0)` rejects negative values and NaN. The width is capped at 255 characters and
// stored in 1/256 character units: 12.5 becomes 3200, which writeSheet writes as COLINFO.
bool Sheet::setColumnWidth(int column, double characters) {
    if (column < 0 || column >= kMaxColumns || !(characters >= 0)) return false;
    widths_[column] = int(std::lround(std::min(characters, 255.0) * 256));
    return true;
}

const Cell& Sheet::cell(int row, int column) const {
    if (row < 0 || row >= rows_.size() || column < 0 || column >= rows_[row].size()) return kEmptyCell;
    return rows_[row][column];
}

// ---- Workbook writer

Workbook Workbook::blank() {
    // Three empty sheets named Sheet1, Sheet2 and Sheet3; activeSheet keeps its default.
    Workbook w;
    for (int i = 1; i <= 3; ++i)
        w.sheets.append(Sheet(QStringLiteral("Sheet%1").arg(i)));
    return w;
}

bool Workbook::write(const cfb::Sink& sink) const {
    // The sheets go first, into one buffer of their own: the string table they fill precedes them in the
    // stream. The stream is then handed to the container as two pieces, never joined.
    qsizetype cells = 0;
    // The stored cell count sizes the sheet buffer at 14 bytes per cell, the size of a LABELSST,
    // plus 1024 bytes per sheet. This is only a first capacity; Out grows past it.
    for (const Sheet& sheet : sheets)
        for (int r = 0; r < sheet.rowCount(); ++r)
            cells += sheet.columnCount(r);
    Strings strings;
    Out body(cells * 14 + sheets.size() * 1024);
    QList<qsizetype> sheetStarts;
    for (int i = 0; i < sheets.size(); ++i) {
        sheetStarts.append(body.pos());
        // Only the sheet whose index equals activeSheet gets the selected-and-shown WINDOW2 flags.
        writeSheet(body, sheets[i], i == activeSheet, strings);
    }

    // Each CONTINUE break costs a record header and a flag byte; each bucket of the EXTSST 8 bytes.
    Out g(4096 + strings.arena.size() + strings.entries.size() * 3 + strings.arena.size() / 1000 +
          strings.entries.size() / 8 * 8);
    // Globals order: BOF, CODEPAGE, WINDOW1, four FONTs, 19 XFs, STYLE, one BOUNDSHEET per sheet,
    // SST with EXTSST, EOF.
    bof(g, 0x0005);
    g.record(kCodepage, {1200});
    // The sixth word is the active tab, which readGlobals reads back at offset 10. A negative
    // activeSheet is written as 0.
    g.record(kWindow1, {0, 0, 0x4000, 0x2000, 0x0038, quint16(std::max(0, activeSheet)), 0, 1, 0x0258});
    for (int i = 0; i < 4; ++i) { // fonts 0..3 (index 4 is never used by the format)
        g.begin(kFont);
        g.u16(200);    // 10 pt
        g.u16(0);      // attributes
        g.u16(0x7FFF); // automatic colour
        g.u16(400);    // normal weight
        g.u16(0);
        g.u8(0);
        g.u8(0);
        g.u8(134); // GB2312 character set
        g.u8(0);
        shortString(g, QStringLiteral("宋体"));
        g.end();
    }
    // Style XFs take indexes 0–14. Then come 15 plain, 16 bordered, 17 bordered text and 18 text,
    // the order that kXfPlain to kXfText assume.
    for (int i = 0; i < 15; ++i)
        xf(g, 0, true, 0, 0);
    xf(g, 0, false, 0, 0);
    xf(g, 0, false, kBorders1, kBorders2);
    xf(g, kTextFormat, false, kBorders1, kBorders2);
    xf(g, kTextFormat, false, 0, 0);
    g.record(kStyle, {0x8000, 0xFF00});

    // For each BOUNDSHEET, the position in g of its offset field. The field can be filled only
    // once the globals' final length is known.
    QList<qsizetype> boundSheetOffsets;
    for (const Sheet& sheet : sheets) {
        g.begin(kBoundSheet);
        boundSheetOffsets.append(g.pos());
        g.u32(0); // patched below
        g.u8(0);  // visible
        g.u8(0);  // worksheet
        // An empty name is written as "Sheet"; other names are cut to 31 characters.
        shortString(g, sheet.name().isEmpty() ? QStringLiteral("Sheet") : sheet.name().left(31));
        g.end();
    }
    writeSst(g, strings);
    g.record(kEof, {});
    // A sheet starts at g's final size plus its offset inside body, because the stream is g
    // followed by body. For example, 3000 bytes of globals and a sheet at 500 in body give 3500.
    // This patch must follow the last write to g, which is why EOF is written first.
    for (int i = 0; i < sheets.size(); ++i)
        qToLittleEndian(quint32(g.pos() + sheetStarts[i]), g.at(boundSheetOffsets[i]));

    // One stream named "Workbook", given as two pieces; the result is whatever cfb::write reports.
    return cfb::write(QList<cfb::PiecedStream>{{QStringLiteral("Workbook"), {g.take(), body.take()}}}, sink);
}

// The sink appends each chunk and always accepts it. The bool from write() is not passed on, so
// callers get only the bytes collected.
QByteArray Workbook::toFile() const {
    QByteArray out;
    write([&](const char* data, qint64 size) {
        out.append(data, size);
        return true;
    });
    return out;
}

// ---- Workbook reader

namespace {

// Little-endian reads at any byte position.
quint16 get16(const char* p) {
    return qFromLittleEndian<quint16>(p);
}
quint32 get32(const char* p) {
    return qFromLittleEndian<quint32>(p);
}

// With bit 1 set, the upper 30 bits are a signed integer, taken by shifting the qint32. Otherwise
// they are the top bits of a double whose low 32 bits are zero. Bit 0 then divides by 100. For
// example, 0x0E gives 3, 0x0F gives 0.03, and 0x3FF00000 gives 1.0.
double rkValue(quint32 rk) {
    double v;
    if (rk & 0x02) {
        v = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, 8);
    }
    return (rk & 0x01) ? v / 100 : v;
}

struct Record {
    quint16 type = 0;
    // fromRawData refers into the stream's bytes without copying, so a record is usable only while
    // the stream lives.
    QByteArray data;
};

// Reads records from a position; a record that runs past the end stops the reading.
class Records {
public:
    // Keeps a reference to the stream, so the stream must outlive the reader.
    Records(const QByteArray& s, qsizetype pos) : s_(s), pos_(pos) {}
    bool next(Record& r) {
        // First the 4-byte header must fit, then the data. On failure pos_ is unchanged, so
        // further calls keep returning false.
        if (pos_ < 0 || pos_ + 4 > s_.size()) return false;
        r.type = get16(s_.constData() + pos_);
        const quint16 len = get16(s_.constData() + pos_ + 2);
        if (pos_ + 4 + len > s_.size()) return false;
        r.data = QByteArray::fromRawData(s_.constData() + pos_ + 4, len);
        pos_ += 4 + len;
        return true;
    }
    // Returns 0 when no type can be read; none of the record types looked for here is 0.
    quint16 peekType() const { return pos_ + 2 <= s_.size() ? get16(s_.constData() + pos_) : 0; }

private:
    const QByteArray& s_;
    qsizetype pos_;
};

// Strings that may continue across record pieces (SST and its CONTINUE records).
class PieceReader {
public:
    // The pieces are the data parts of an SST and its CONTINUE records, in stream order.
    explicit PieceReader(QList<QByteArray> pieces) : pieces_(std::move(pieces)) {}

    // Reads `n` bytes across piece boundaries with no width byte at a break. It is used for
    // counts, string headers and the skipped run and extension data, and returns false once the
    // pieces run out. `out` is appended to, not replaced.
    bool bytes(qsizetype n, QByteArray* out = nullptr) {
        while (n > 0) {
            if (!ensure()) return false;
            const qsizetype take = std::min(n, pieces_[part_].size() - pos_);
            if (out) out->append(pieces_[part_].constData() + pos_, take);
            pos_ += take;
            n -= take;
        }
        return true;
    }
    bool u8(quint8& v) {
        QByteArray b;
        if (!bytes(1, &b)) return false;
        v = quint8(b[0]);
        return true;
    }
    bool u16(quint16& v) {
        QByteArray b;
        if (!bytes(2, &b)) return false;
        v = get16(b.constData());
        return true;
    }
    bool u32(quint32& v) {
        QByteArray b;
        if (!bytes(4, &b)) return false;
        v = get32(b.constData());
        return true;
    }
    // XLUnicodeRichExtendedString.
    bool string(QString& s) {
        quint16 cch;
        quint8 flags;
        // Flag 0x08 adds a 16-bit rich-text run count and 0x04 a 32-bit extension size. Both are
        // read here and their bytes skipped after the characters, 4 bytes per run.
        if (!u16(cch) || !u8(flags)) return false;
        quint16 runs = 0;
        quint32 ext = 0;
        if ((flags & 0x08) && !u16(runs)) return false;
        if ((flags & 0x04) && !u32(ext)) return false;
        s.clear();
        s.reserve(cch);
        bool wide = flags & 0x01;
        while (s.size() < cch) {
            if (pos_ >= pieces_[part_].size()) {
                // Characters go on in the next piece, after a byte that says their width again.
                if (part_ + 1 >= pieces_.size()) return false;
                ++part_;
                pos_ = 0;
                if (pieces_[part_].isEmpty()) return false;
                // The width can change at a break: the first byte of the next piece decides it for
                // the rest of the string. An empty next piece is treated as damage.
                wide = pieces_[part_][0] & 0x01;
                pos_ = 1;
                continue;
            }
            const QByteArray& p = pieces_[part_];
            if (wide) {
                // A wide character split between two pieces is treated as damage.
                if (pos_ + 2 > p.size()) return false;
                s.append(QChar(get16(p.constData() + pos_)));
                pos_ += 2;
            } else {
                s.append(QChar(quint8(p[pos_])));
                pos_ += 1;
            }
        }
        // Skips the run and extension bytes, which bytes() may take across pieces.
        return bytes(qsizetype(runs) * 4) && bytes(ext);
    }

private:
    // Steps past finished and empty pieces; false when none is left.
    bool ensure() {
        while (part_ < pieces_.size() && pos_ >= pieces_[part_].size()) {
            ++part_;
            pos_ = 0;
        }
        return part_ < pieces_.size();
    }

    QList<QByteArray> pieces_;
    qsizetype part_ = 0;
    qsizetype pos_ = 0;
};

// A cell-level XLUnicodeString (two-byte length) inside one record.
bool unicodeString(const QByteArray& d, qsizetype pos, QString& s) {
    // Reads a 16-bit count, then a flag byte whose bit 0 gives the width, then the characters, all
    // inside one record. Rich-text and extension data are not handled. LABEL uses it at offset 6
    // and STRING at offset 0.
    if (pos + 3 > d.size()) return false;
    const quint16 cch = get16(d.constData() + pos);
    const bool wide = d[pos + 2] & 0x01;
    pos += 3;
    if (pos + qsizetype(cch) * (wide ? 2 : 1) > d.size()) return false;
    s = QString(cch, Qt::Uninitialized);
    for (int i = 0; i < cch; ++i)
        s[i] = wide ? QChar(get16(d.constData() + pos + 2 * i)) : QChar(quint8(d[pos + i]));
    return true;
}

struct SheetEntry {
    // The stream position of the sheet's BOF, taken from its BOUNDSHEET.
    quint32 offset;
    QString name;
};

// A workbook names at most this many worksheets here (the spreadsheet programs make 3 by default); each
// is read from its own place in the stream.
constexpr int kMaxSheets = 256;

// What the workbook globals say: the worksheets and where they start, the cell formats, the shared
// strings and the active sheet.
struct Globals {
    // The worksheets in BOUNDSHEET order, XF styles indexed in XF record order, and the shared
    // strings by index. styleOf gives Plain for an XF index that was never read.
    QList<SheetEntry> entries;
    QList<CellStyle> xfStyles;
    QList<QString> sst;
    int active = 0;

    CellStyle styleOf(quint16 xfIndex) const {
        return xfIndex < xfStyles.size() ? xfStyles[xfIndex] : CellStyle::Plain;
    }
};

// A cell is text exactly when its number format is 49 and bordered when any of the low 16 bits of
// the first border word are set; readGlobals passes only XFs of at least 18 bytes. The four cell
// XFs that write() emits map back to their four styles, and its style XFs map to Plain.
CellStyle styleOfXf(const QByteArray& d) {
    const quint16 format = get16(d.constData() + 2);
    const quint32 borders = get32(d.constData() + 10);
    const bool bordered = (borders & 0xFFFF) != 0, text = format == kTextFormat;
    return bordered ? (text ? CellStyle::BorderedText : CellStyle::Bordered)
                    : (text ? CellStyle::Text : CellStyle::Plain);
}

// A BOUNDSHEET record: a worksheet's entry, or nothing for other sheet kinds (charts, macros), which this
// writer does not hold. False when the name runs past the record.
bool readSheetEntry(const QByteArray& d, std::optional<SheetEntry>& entry) {
    // Byte 5 is the sheet kind: the writer puts 0 for a worksheet, and other kinds give no entry
    // but still succeed. The name is a one-byte count at 6, a flag at 7 and the characters from 8;
    // the offset is the first 4 bytes. readGlobals only passes records of at least 8 bytes.
    entry.reset();
    if (quint8(d[5]) != 0) return true;
    const int cch = quint8(d[6]);
    const bool wide = d[7] & 0x01;
    if (8 + cch * (wide ? 2 : 1) > d.size()) return false;
    QString name(cch, Qt::Uninitialized);
    for (int i = 0; i < cch; ++i)
        name[i] = wide ? QChar(get16(d.constData() + 8 + 2 * i)) : QChar(quint8(d[8 + i]));
    entry = SheetEntry{get32(d.constData()), name};
    return true;
}

// The SST record `first` and the CONTINUE records after it.
bool readStringTable(const QByteArray& first, Records& globals, QList<QString>& sst) {
    // The CONTINUE records right after the SST are taken from the globals reader into the pieces,
    // so readGlobals' loop never sees them. The unique count drives the loop, and any string that
    // runs out fails the table.
    QList<QByteArray> pieces{QByteArray(first)};
    Record rec;
    while (globals.peekType() == kContinue && globals.next(rec))
        pieces.append(QByteArray(rec.data));
    PieceReader p(pieces);
    quint32 total, unique;
    if (!p.u32(total) || !p.u32(unique)) return false;
    for (quint32 i = 0; i < unique; ++i) {
        QString s;
        if (!p.string(s)) return false;
        sst.append(s);
    }
    return true;
}

std::optional<Globals> readGlobals(const QByteArray& stream, QString& cause) {
    // The first record must be a BOF with the BIFF8 version and the globals kind. After that,
    // records are scanned up to EOF, and a stream without EOF fails as ending early.
    Records globals(stream, 0);
    Record rec;
    if (!globals.next(rec) || rec.type != kBof || rec.data.size() < 4 ||
        get16(rec.data.constData()) != kBiff8 || get16(rec.data.constData() + 2) != 0x0005) {
        cause = QStringLiteral("not a BIFF8 workbook");
        return std::nullopt;
    }
    Globals g;
    // Stream positions already claimed. Two worksheets at one position, or more than kMaxSheets,
    // fail the read.
    QSet<quint32> offsets;
    while (globals.next(rec)) {
        const QByteArray& d = rec.data;
        if (rec.type == kEof) return g;
        if (rec.type == kWindow1 && d.size() >= 12) {
            g.active = get16(d.constData() + 10);
        } else if (rec.type == kXf && d.size() >= 18) {
            g.xfStyles.append(styleOfXf(d));
        } else if (rec.type == kBoundSheet && d.size() >= 8) {
            std::optional<SheetEntry> entry;
            if (!readSheetEntry(d, entry)) {
                cause = QStringLiteral("damaged sheet entry");
                return std::nullopt;
            }
            if (!entry) continue;
            if (g.entries.size() >= kMaxSheets || offsets.contains(entry->offset)) {
                cause = QStringLiteral("too many sheets, or two at one place");
                return std::nullopt;
            }
            offsets.insert(entry->offset);
            g.entries.append(*entry);
        } else if (rec.type == kSst && !readStringTable(d, globals, g.sst)) {
            cause = QStringLiteral("damaged string table");
            return std::nullopt;
        }
    }
    cause = QStringLiteral("workbook globals end early");
    return std::nullopt;
}

// One record of a worksheet's cells (or column widths) into `sheet`; `r` is the sheet's record reader, for
// the STRING record that follows a formula. False with the cause when the record is damaged.
bool readCellRecord(const Record& rec, Records& r, Sheet& sheet, const Globals& g, QString& cause) {
    const QByteArray& d = rec.data;
    const char* p = d.constData();
    // Creates the cell through mutableCell and sets its style from the XF. A cell outside the
    // sheet's limits yields nullptr and is dropped without error.
    const auto put = [&](quint16 row, quint16 col, quint16 xfIndex) -> Cell* {
        Cell* c = sheet.mutableCell(row, col);
        if (c) c->style = g.styleOf(xfIndex);
        return c;
    };
    const auto number = [&](quint16 row, quint16 col, quint16 xfIndex, double value) {
        if (Cell* c = put(row, col, xfIndex)) {
            c->kind = Cell::Kind::Number;
            c->number = value;
        }
    };
    const auto text = [&](quint16 row, quint16 col, quint16 xfIndex, const QString& value) {
        if (Cell* c = put(row, col, xfIndex)) {
            c->kind = Cell::Kind::Text;
            c->text = value;
        }
    };
    switch (rec.type) {
    case kColInfo:
        // COLINFO covers columns first to last, stopped at kMaxColumns, with the width kept in its
        // raw units.
        if (d.size() >= 6)
            for (int c = get16(p); c <= get16(p + 2) && c < kMaxColumns; ++c)
                sheet.setColumnWidthUnits(c, get16(p + 4));
        break;
    case kLabelSst:
        if (d.size() >= 10) {
            const quint32 i = get32(p + 6);
            // An index past the string table is damage and stops the whole read.
            if (i >= quint32(g.sst.size())) {
                cause = QStringLiteral("cell refers past the string table");
                return false;
            }
            text(get16(p), get16(p + 2), get16(p + 4), g.sst[i]);
        }
        break;
    case kLabel:
        if (d.size() >= 9) {
            QString s;
            if (!unicodeString(d, 6, s)) {
                cause = QStringLiteral("damaged text cell");
                return false;
            }
            text(get16(p), get16(p + 2), get16(p + 4), s);
        }
        break;
    case kNumber:
        if (d.size() >= 14) number(get16(p), get16(p + 2), get16(p + 4), qFromLittleEndian<double>(p + 6));
        break;
    case kRk:
        if (d.size() >= 10) number(get16(p), get16(p + 2), get16(p + 4), rkValue(get32(p + 6)));
        break;
    case kMulRk:
        if (d.size() >= 6) {
            // Layout is the row, the first column, 6-byte (XF, RK) pairs, and a final 2-byte last
            // column that is not read; columns count up from the first. For example, 18 data bytes
            // hold pairs at 4 and 10 and the last column at 16, giving two cells.
            quint16 col = get16(p + 2);
            for (qsizetype off = 4; off + 6 <= d.size() - 2; off += 6, ++col)
                number(get16(p), col, get16(p + off), rkValue(get32(p + off + 2)));
        }
        break;
    case kBlank:
        if (d.size() >= 6) put(get16(p), get16(p + 2), get16(p + 4));
        break;
    case kMulBlank:
        if (d.size() >= 6) {
            quint16 col = get16(p + 2);
            // Like MULRK with 2-byte XF entries. For example, 10 data bytes hold XFs at 4 and 6
            // and the last column at 8, giving two styled empty cells.
            for (qsizetype off = 4; off + 2 <= d.size() - 2; off += 2, ++col)
                put(get16(p), col, get16(p + off));
        }
        break;
    case kBoolErr:
        // Only when byte 7 is 0; byte 6 is then stored as the number. Any other case adds no cell.
        if (d.size() >= 8 && d[7] == 0) number(get16(p), get16(p + 2), get16(p + 4), quint8(d[6]));
        break;
    case kFormula:
        // The cached result stands for the formula.
        if (d.size() >= 14) {
            // The cached result is 8 bytes at offset 6. A top word of 0xFFFF marks a result that
            // is not a number, and byte 6 then gives its kind. With 0, the text is in the
            // following STRING record, which is consumed here so the sheet loop skips it. With 1,
            // byte 8 becomes a number. Any other kind leaves a styled empty cell.
            if (get16(p + 12) != 0xFFFF) {
                number(get16(p), get16(p + 2), get16(p + 4), qFromLittleEndian<double>(p + 6));
            } else if (quint8(d[6]) == 0 && r.peekType() == kString) {
                Record s;
                r.next(s);
                QString value;
                if (unicodeString(s.data, 0, value))
                    text(get16(p), get16(p + 2), get16(p + 4), value);
                else
                    put(get16(p), get16(p + 2), get16(p + 4));
            } else if (quint8(d[6]) == 1) {
                number(get16(p), get16(p + 2), get16(p + 4), quint8(d[8]));
            } else {
                put(get16(p), get16(p + 2), get16(p + 4));
            }
        }
        break;
    default:
        break;
    }
    return true;
}

std::optional<Sheet> readSheet(const QByteArray& stream, const SheetEntry& e, const Globals& g,
                               QString& cause) {
    Sheet sheet(e.name);
    // Only the BOF's version is checked here, not its kind.
    Records r(stream, e.offset);
    Record rec;
    if (!r.next(rec) || rec.type != kBof || rec.data.size() < 4 || get16(rec.data.constData()) != kBiff8) {
        cause = QStringLiteral("sheet \"%1\" does not start where the workbook says").arg(e.name);
        return std::nullopt;
    }
    // Nested substreams (charts embedded in a sheet) are skipped up to their own end.
    int depth = 0;
    // depth counts nested BOFs; records inside a nested substream are passed over without reading.
    while (r.next(rec)) {
        if (rec.type == kBof) {
            ++depth;
        } else if (rec.type == kEof) {
            // Compares before decrementing: EOF at depth 0 ends the sheet, and a nested EOF moves
            // depth from 1 back to 0.
            if (depth-- == 0) return sheet;
        } else if (depth == 0 && !readCellRecord(rec, r, sheet, g, cause)) {
            return std::nullopt;
        }
    }
    cause = QStringLiteral("sheet \"%1\" ends early").arg(e.name);
    return std::nullopt;
}

} // namespace

// Runs three stages: take the "Workbook" stream out of the container, read the globals, then read
// each worksheet in BOUNDSHEET order. The first failure returns nullopt and writes its cause to
// *error when one is given.
std::optional<Workbook> Workbook::read(const QByteArray& file, QString* error) {
    QString cause;
    const auto fail = [&]() -> std::optional<Workbook> {
        if (error) *error = cause;
        return std::nullopt;
    };
    const std::optional<QByteArray> stream = cfb::readStream(file, QStringLiteral("Workbook"), &cause);
    if (!stream) {
        cause = QStringLiteral("no workbook stream: ") + cause;
        return fail();
    }
    const std::optional<Globals> globals = readGlobals(*stream, cause);
    if (!globals) return fail();
    Workbook w;
    for (const SheetEntry& e : globals->entries) {
        std::optional<Sheet> sheet = readSheet(*stream, e, *globals, cause);
        if (!sheet) return fail();
        w.sheets.append(std::move(*sheet));
    }
    // A workbook with only chart or macro sheets, or with no BOUNDSHEET at all, fails here.
    if (w.sheets.isEmpty()) {
        cause = QStringLiteral("no worksheet");
        return fail();
    }
    // A WINDOW1 naming a sheet past the end is clamped: active 5 with 3 sheets becomes 2.
    w.activeSheet = std::clamp(globals->active, 0, int(w.sheets.size()) - 1);
    return w;
}

} // namespace sj::xls
