#include "stats/workbook.h"

#include "stats/compoundfile.h"

#include <QHash>
#include <QSet>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace sj::xls {

namespace {

// Record types.
enum : quint16 {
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

constexpr int kMaxRecordData = 8224;
constexpr quint16 kBiff8 = 0x0600;
constexpr int kTextFormat = 49; // the built-in "@" number format
// Cell XF indexes: 15 style records come first, then the default cell format and ours.
constexpr quint16 kXfPlain = 15, kXfBordered = 16, kXfBorderedText = 17, kXfText = 18;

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

const Cell kEmptyCell;

// Little-endian record writer into one growing buffer.
class Out {
public:
    QByteArray buf;

    void u8(quint8 v) { buf.append(char(v)); }
    void u16(quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        buf.append(b, 2);
    }
    void u32(quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        buf.append(b, 4);
    }
    void f64(double v) {
        char b[8];
        qToLittleEndian(v, b);
        buf.append(b, 8);
    }
    // Starts a record; end() patches its length.
    void begin(quint16 type) {
        u16(type);
        lengthAt_ = buf.size();
        u16(0);
    }
    void end() { qToLittleEndian(quint16(buf.size() - lengthAt_ - 2), buf.data() + lengthAt_); }
    void record(quint16 type, std::initializer_list<quint16> words) {
        u16(type);
        u16(quint16(words.size() * 2));
        for (quint16 w : words)
            u16(w);
    }
    qsizetype pos() const { return buf.size(); }

private:
    qsizetype lengthAt_ = 0;
};

bool isCompressible(const QString& s) {
    for (QChar c : s)
        if (c.unicode() > 0xFF) return false;
    return true;
}

void writeChars(Out& o, const QString& s, bool compressed, qsizetype from, qsizetype count) {
    if (compressed) {
        for (qsizetype i = from; i < from + count; ++i)
            o.buf.append(char(s.at(i).unicode()));
    } else {
        for (qsizetype i = from; i < from + count; ++i)
            o.u16(s.at(i).unicode());
    }
}

// ShortXLUnicodeString (one-byte length), used by fonts and sheet names.
void shortString(Out& o, const QString& s) {
    const QString t = s.left(255);
    const bool c = isCompressible(t);
    o.u8(quint8(t.size()));
    o.u8(c ? 0 : 1);
    writeChars(o, t, c, 0, t.size());
}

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
constexpr quint32 kBorders2 = 8u | (8u << 7);

// The shared string table: unique texts in order of first use, and the number of references.
struct Strings {
    QHash<QString, quint32> index;
    QList<QString> list;
    quint32 references = 0;

    quint32 add(const QString& s) {
        ++references;
        auto it = index.constFind(s);
        if (it != index.constEnd()) return it.value();
        const quint32 i = quint32(list.size());
        index.insert(s, i);
        list.append(s);
        return i;
    }
};

// SST and EXTSST: strings continue in CONTINUE records, a string's characters re-announced by one flag byte
// after each break. The string header (length and flags) never breaks.
void writeSst(Out& o, const Strings& strings) {
    const quint16 perBucket = quint16(std::max<qsizetype>(8, strings.list.size() / 128 + 1));
    struct Bucket {
        quint32 pos;
        quint16 offset;
    };
    QList<Bucket> buckets;

    qsizetype recordStart = o.pos();
    o.begin(kSst);
    o.u32(strings.references);
    o.u32(quint32(strings.list.size()));
    const auto room = [&] { return kMaxRecordData - (o.pos() - recordStart - 4); };
    const auto nextRecord = [&] {
        o.end();
        recordStart = o.pos();
        o.begin(kContinue);
    };
    for (qsizetype i = 0; i < strings.list.size(); ++i) {
        const QString& s = strings.list[i];
        const bool c = isCompressible(s);
        const int charBytes = c ? 1 : 2;
        if (room() < 3 + charBytes) nextRecord();
        if (i % perBucket == 0) buckets.append({quint32(o.pos()), quint16(o.pos() - recordStart)});
        o.u16(quint16(s.size()));
        o.u8(c ? 0 : 1);
        qsizetype done = 0;
        for (;;) {
            const qsizetype n = std::min<qsizetype>(s.size() - done, room() / charBytes);
            writeChars(o, s, c, done, n);
            done += n;
            if (done >= s.size()) break;
            nextRecord();
            o.u8(c ? 0 : 1);
        }
    }
    o.end();

    o.begin(kExtSst);
    o.u16(perBucket);
    for (const Bucket& b : buckets) {
        o.u32(b.pos);
        o.u16(b.offset);
        o.u16(0);
    }
    o.end();
}

void writeSheet(Out& o, const Sheet& sheet, bool active, Strings& strings) {
    bof(o, 0x0010);
    o.record(kDefColWidth, {8});
    for (auto it = sheet.columnWidths().cbegin(); it != sheet.columnWidths().cend(); ++it) {
        o.begin(kColInfo);
        o.u16(quint16(it.key()));
        o.u16(quint16(it.key()));
        o.u16(quint16(std::clamp(it.value(), 0, 0xFFFF)));
        o.u16(kXfPlain);
        o.u16(0x0002); // width set by the user
        o.u16(0);
        o.end();
    }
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

    for (int r = 0; r < sheet.rowCount(); ++r) {
        for (int c = 0; c < sheet.columnCount(r); ++c) {
            const Cell& cell = sheet.cell(r, c);
            const quint16 xfIndex = xfOf(cell.style);
            switch (cell.kind) {
            case Cell::Kind::Text:
                o.u16(kLabelSst);
                o.u16(10);
                o.u16(quint16(r));
                o.u16(quint16(c));
                o.u16(xfIndex);
                o.u32(strings.add(cell.text));
                break;
            case Cell::Kind::Number:
                o.u16(kNumber);
                o.u16(14);
                o.u16(quint16(r));
                o.u16(quint16(c));
                o.u16(xfIndex);
                o.f64(cell.number);
                break;
            case Cell::Kind::Empty:
                if (cell.style == CellStyle::Plain) break;
                o.record(kBlank, {quint16(r), quint16(c), xfIndex});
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
    if (row < 0 || row >= kMaxRows || column < 0 || column >= kMaxColumns) return nullptr;
    if (row >= rows_.size()) rows_.resize(row + 1);
    QVector<Cell>& r = rows_[row];
    if (column >= r.size()) r.resize(column + 1);
    return &r[column];
}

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
    c->text.clear();
    return true;
}

bool Sheet::setStyle(int row, int column, CellStyle style) {
    Cell* c = mutableCell(row, column);
    if (!c) return false;
    c->style = style;
    return true;
}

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
    Workbook w;
    for (int i = 1; i <= 3; ++i)
        w.sheets.append(Sheet(QStringLiteral("Sheet%1").arg(i)));
    return w;
}

QByteArray Workbook::workbookStream() const {
    // The sheets go first into their own buffer: the string table they fill precedes them in the file.
    Strings strings;
    QList<QByteArray> sheetStreams;
    for (int i = 0; i < sheets.size(); ++i) {
        Out s;
        writeSheet(s, sheets[i], i == activeSheet, strings);
        sheetStreams.append(std::move(s.buf));
    }

    Out g;
    g.buf.reserve(strings.list.size() * 8 + 4096);
    bof(g, 0x0005);
    g.record(kCodepage, {1200});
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
    for (int i = 0; i < 15; ++i)
        xf(g, 0, true, 0, 0);
    xf(g, 0, false, 0, 0);
    xf(g, 0, false, kBorders1, kBorders2);
    xf(g, kTextFormat, false, kBorders1, kBorders2);
    xf(g, kTextFormat, false, 0, 0);
    g.record(kStyle, {0x8000, 0xFF00});

    QList<qsizetype> boundSheetOffsets;
    for (const Sheet& sheet : sheets) {
        g.begin(kBoundSheet);
        boundSheetOffsets.append(g.pos());
        g.u32(0); // patched below
        g.u8(0);  // visible
        g.u8(0);  // worksheet
        shortString(g, sheet.name().isEmpty() ? QStringLiteral("Sheet") : sheet.name().left(31));
        g.end();
    }
    writeSst(g, strings);
    g.record(kEof, {});

    qsizetype total = g.buf.size();
    for (const QByteArray& s : sheetStreams)
        total += s.size();
    QByteArray out;
    out.reserve(std::max<qsizetype>(total, 4096));
    out.append(g.buf);
    for (int i = 0; i < sheetStreams.size(); ++i) {
        qToLittleEndian(quint32(out.size()), out.data() + boundSheetOffsets[i]);
        out.append(sheetStreams[i]);
    }
    // Streams below 4096 bytes would belong in the container's mini stream.
    if (out.size() < 4096) out.append(QByteArray(4096 - out.size(), '\0'));
    return out;
}

QByteArray Workbook::toFile() const {
    return cfb::write({{QStringLiteral("Workbook"), workbookStream()}});
}

// ---- Workbook reader

namespace {

quint16 get16(const char* p) {
    return qFromLittleEndian<quint16>(p);
}
quint32 get32(const char* p) {
    return qFromLittleEndian<quint32>(p);
}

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
    QByteArray data;
};

// Reads records from a position; a record that runs past the end stops the reading.
class Records {
public:
    Records(const QByteArray& s, qsizetype pos) : s_(s), pos_(pos) {}
    bool next(Record& r) {
        if (pos_ < 0 || pos_ + 4 > s_.size()) return false;
        r.type = get16(s_.constData() + pos_);
        const quint16 len = get16(s_.constData() + pos_ + 2);
        if (pos_ + 4 + len > s_.size()) return false;
        r.data = QByteArray::fromRawData(s_.constData() + pos_ + 4, len);
        pos_ += 4 + len;
        return true;
    }
    quint16 peekType() const { return pos_ + 2 <= s_.size() ? get16(s_.constData() + pos_) : 0; }

private:
    const QByteArray& s_;
    qsizetype pos_;
};

// Strings that may continue across record pieces (SST and its CONTINUE records).
class PieceReader {
public:
    explicit PieceReader(QList<QByteArray> pieces) : pieces_(std::move(pieces)) {}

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
                wide = pieces_[part_][0] & 0x01;
                pos_ = 1;
                continue;
            }
            const QByteArray& p = pieces_[part_];
            if (wide) {
                if (pos_ + 2 > p.size()) return false;
                s.append(QChar(get16(p.constData() + pos_)));
                pos_ += 2;
            } else {
                s.append(QChar(quint8(p[pos_])));
                pos_ += 1;
            }
        }
        return bytes(qsizetype(runs) * 4) && bytes(ext);
    }

private:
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
    quint32 offset;
    QString name;
};

} // namespace

std::optional<Workbook> Workbook::read(const QByteArray& file, QString* error) {
    const auto fail = [&](const QString& why) -> std::optional<Workbook> {
        if (error) *error = why;
        return std::nullopt;
    };
    QString cause;
    const std::optional<QByteArray> streamBytes = cfb::readStream(file, QStringLiteral("Workbook"), &cause);
    if (!streamBytes) return fail(QStringLiteral("no workbook stream: ") + cause);
    const QByteArray& stream = *streamBytes;

    Records globals(stream, 0);
    Record rec;
    if (!globals.next(rec) || rec.type != kBof || rec.data.size() < 4 ||
        get16(rec.data.constData()) != kBiff8 || get16(rec.data.constData() + 2) != 0x0005)
        return fail(QStringLiteral("not a BIFF8 workbook"));

    QList<SheetEntry> entries;
    QList<CellStyle> xfStyles;
    QList<QString> sst;
    int active = 0;
    bool sawEof = false;
    while (globals.next(rec)) {
        const QByteArray& d = rec.data;
        if (rec.type == kEof) {
            sawEof = true;
            break;
        }
        if (rec.type == kWindow1 && d.size() >= 12) {
            active = get16(d.constData() + 10);
        } else if (rec.type == kXf && d.size() >= 18) {
            const quint16 format = get16(d.constData() + 2);
            const quint32 borders = get32(d.constData() + 10);
            const bool bordered = (borders & 0xFFFF) != 0, text = format == kTextFormat;
            xfStyles.append(bordered ? (text ? CellStyle::BorderedText : CellStyle::Bordered)
                                     : (text ? CellStyle::Text : CellStyle::Plain));
        } else if (rec.type == kBoundSheet && d.size() >= 8) {
            // Only worksheets are kept; chart and macro sheets are not held by this writer.
            if (quint8(d[5]) != 0) continue;
            const int cch = quint8(d[6]);
            const bool wide = d[7] & 0x01;
            if (8 + cch * (wide ? 2 : 1) > d.size()) return fail(QStringLiteral("damaged sheet entry"));
            QString name(cch, Qt::Uninitialized);
            for (int i = 0; i < cch; ++i)
                name[i] = wide ? QChar(get16(d.constData() + 8 + 2 * i)) : QChar(quint8(d[8 + i]));
            entries.append({get32(d.constData()), name});
        } else if (rec.type == kSst) {
            QList<QByteArray> pieces{QByteArray(d)};
            while (globals.peekType() == kContinue && globals.next(rec))
                pieces.append(QByteArray(rec.data));
            PieceReader p(pieces);
            quint32 total, unique;
            if (!p.u32(total) || !p.u32(unique)) return fail(QStringLiteral("damaged string table"));
            for (quint32 i = 0; i < unique; ++i) {
                QString s;
                if (!p.string(s)) return fail(QStringLiteral("damaged string table"));
                sst.append(s);
            }
        }
    }
    if (!sawEof) return fail(QStringLiteral("workbook globals end early"));

    Workbook w;
    for (const SheetEntry& e : entries) {
        Sheet sheet(e.name);
        Records r(stream, e.offset);
        if (!r.next(rec) || rec.type != kBof || rec.data.size() < 4 || get16(rec.data.constData()) != kBiff8)
            return fail(QStringLiteral("sheet \"%1\" does not start where the workbook says").arg(e.name));
        const auto styleOf = [&](quint16 xfIndex) {
            return xfIndex < xfStyles.size() ? xfStyles[xfIndex] : CellStyle::Plain;
        };
        const auto put = [&](quint16 row, quint16 col, quint16 xfIndex) -> Cell* {
            Cell* c = sheet.mutableCell(row, col);
            if (c) c->style = styleOf(xfIndex);
            return c;
        };
        bool ended = false;
        // Nested substreams (charts embedded in a sheet) are skipped up to their own end.
        int depth = 0;
        while (r.next(rec)) {
            const QByteArray& d = rec.data;
            const char* p = d.constData();
            if (rec.type == kBof) {
                ++depth;
                continue;
            }
            if (rec.type == kEof) {
                if (depth-- == 0) {
                    ended = true;
                    break;
                }
                continue;
            }
            if (depth > 0) continue;
            switch (rec.type) {
            case kColInfo:
                if (d.size() >= 6)
                    for (int c = get16(p); c <= get16(p + 2) && c < kMaxColumns; ++c)
                        sheet.setColumnWidthUnits(c, get16(p + 4));
                break;
            case kLabelSst:
                if (d.size() >= 10) {
                    const quint32 i = get32(p + 6);
                    if (i >= quint32(sst.size()))
                        return fail(QStringLiteral("cell refers past the string table"));
                    if (Cell* c = put(get16(p), get16(p + 2), get16(p + 4))) {
                        c->kind = Cell::Kind::Text;
                        c->text = sst[i];
                    }
                }
                break;
            case kLabel:
                if (d.size() >= 9) {
                    QString s;
                    if (!unicodeString(d, 6, s)) return fail(QStringLiteral("damaged text cell"));
                    if (Cell* c = put(get16(p), get16(p + 2), get16(p + 4))) {
                        c->kind = Cell::Kind::Text;
                        c->text = s;
                    }
                }
                break;
            case kNumber:
                if (d.size() >= 14)
                    if (Cell* c = put(get16(p), get16(p + 2), get16(p + 4))) {
                        c->kind = Cell::Kind::Number;
                        c->number = qFromLittleEndian<double>(p + 6);
                    }
                break;
            case kRk:
                if (d.size() >= 10)
                    if (Cell* c = put(get16(p), get16(p + 2), get16(p + 4))) {
                        c->kind = Cell::Kind::Number;
                        c->number = rkValue(get32(p + 6));
                    }
                break;
            case kMulRk:
                if (d.size() >= 6) {
                    const quint16 row = get16(p);
                    quint16 col = get16(p + 2);
                    for (qsizetype off = 4; off + 6 <= d.size() - 2; off += 6, ++col)
                        if (Cell* c = put(row, col, get16(p + off))) {
                            c->kind = Cell::Kind::Number;
                            c->number = rkValue(get32(p + off + 2));
                        }
                }
                break;
            case kBlank:
                if (d.size() >= 6) put(get16(p), get16(p + 2), get16(p + 4));
                break;
            case kMulBlank:
                if (d.size() >= 6) {
                    const quint16 row = get16(p);
                    quint16 col = get16(p + 2);
                    for (qsizetype off = 4; off + 2 <= d.size() - 2; off += 2, ++col)
                        put(row, col, get16(p + off));
                }
                break;
            case kBoolErr:
                if (d.size() >= 8 && d[7] == 0)
                    if (Cell* c = put(get16(p), get16(p + 2), get16(p + 4))) {
                        c->kind = Cell::Kind::Number;
                        c->number = quint8(d[6]);
                    }
                break;
            case kFormula:
                // The cached result stands for the formula.
                if (d.size() >= 14) {
                    Cell* c = put(get16(p), get16(p + 2), get16(p + 4));
                    if (!c) break;
                    if (get16(p + 12) != 0xFFFF) {
                        c->kind = Cell::Kind::Number;
                        c->number = qFromLittleEndian<double>(p + 6);
                    } else if (quint8(d[6]) == 0 && r.peekType() == kString) {
                        Record s;
                        r.next(s);
                        QString text;
                        if (unicodeString(s.data, 0, text)) {
                            c->kind = Cell::Kind::Text;
                            c->text = text;
                        }
                    } else if (quint8(d[6]) == 1) {
                        c->kind = Cell::Kind::Number;
                        c->number = quint8(d[8]);
                    }
                }
                break;
            default:
                break;
            }
        }
        if (!ended) return fail(QStringLiteral("sheet \"%1\" ends early").arg(e.name));
        w.sheets.append(std::move(sheet));
    }
    if (w.sheets.isEmpty()) return fail(QStringLiteral("no worksheet"));
    w.activeSheet = std::clamp(active, 0, int(w.sheets.size()) - 1);
    return w;
}

} // namespace sj::xls
