// SPDX-License-Identifier: GPL-3.0-or-later
#include "browse/pinyin.h"

#include "base/gbk.h"

#include <QFile>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <memory>

// The lookup list is a resource of the static core library, whose resources need registering by hand.
static void initCoreResources() {
    // Q_INIT_RESOURCE cannot be used inside a namespace, which is why this wrapper sits outside
    // `sj`.
    Q_INIT_RESOURCE(core);
}

namespace sj {
namespace {

const char* const kLookupListPath = ":/pinyin/lookup.txt";

// Both ends of the range are inclusive.
struct Level1Range {
    quint16 first;
    quint16 last;
    char initial;
};

// GB2312 level 1 is in pinyin order, so a code range gives the initial. X ends at D188: the X characters
// D1A1..D1B8 are left to the lookup list.
constexpr std::array<Level1Range, 23> kLevel1Ranges{{
    {0xB0A1, 0xB0C4, 'A'}, {0xB0C5, 0xB2C0, 'B'}, {0xB2C1, 0xB4ED, 'C'}, {0xB4EE, 0xB6E9, 'D'},
    {0xB6EA, 0xB7A1, 'E'}, {0xB7A2, 0xB8C0, 'F'}, {0xB8C1, 0xB9FD, 'G'}, {0xB9FE, 0xBBF6, 'H'},
    {0xBBF7, 0xBFA5, 'J'}, {0xBFA6, 0xC0AB, 'K'}, {0xC0AC, 0xC2E7, 'L'}, {0xC2E8, 0xC4C2, 'M'},
    {0xC4C3, 0xC5B5, 'N'}, {0xC5B6, 0xC5BD, 'O'}, {0xC5BE, 0xC6D9, 'P'}, {0xC6DA, 0xC8BA, 'Q'},
    {0xC8BB, 0xC8F5, 'R'}, {0xC8F6, 0xCBF9, 'S'}, {0xCBFA, 0xCDD9, 'T'}, {0xCDDA, 0xCEF3, 'W'},
    {0xCEF4, 0xD188, 'X'}, {0xD1B9, 0xD4D0, 'Y'}, {0xD4D1, 0xD7F9, 'Z'},
}};

// upper_bound finds the first range starting above the code; stepping back gives the last range
// starting at or below it. Example: 0xB0C5 lands past 'A', steps back to 'B', and 0xB0C5 <= 0xB2C0
// gives 'B'. A code in the gap D189..D1B8, or below B0A1, gives 0. This needs the ranges sorted
// and non-overlapping.
char level1Initial(quint16 code) {
    auto it = std::upper_bound(kLevel1Ranges.begin(), kLevel1Ranges.end(), code,
                               [](quint16 c, const Level1Range& r) { return c < r.first; });
    if (it == kLevel1Ranges.begin()) return 0;
    --it;
    return code <= it->last ? it->initial : 0;
}

// The `left` test comes first, so no byte past the end is read.
bool isGb18030FourByte(const unsigned char* p, qsizetype left) {
    return left >= 4 && p[0] >= 0x81 && p[0] <= 0xFE && p[1] >= 0x30 && p[1] <= 0x39 && p[2] >= 0x81 &&
           p[2] <= 0xFE && p[3] >= 0x30 && p[3] <= 0x39;
}

struct LookupList {
    QStringList entries;
    // Initial by double-byte code, 0 where no entry holds the character.
    std::array<char, 0x10000> initialByCode{};
};

// Registration happens only when the resource path is not yet visible. Any read or format failure
// aborts through qFatal, so a partial list is never used.
std::unique_ptr<LookupList> loadLookupList() {
    if (!QFile::exists(QString::fromLatin1(kLookupListPath))) initCoreResources();
    QFile file(QString::fromLatin1(kLookupListPath));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("pinyin lookup list %s cannot be read: %s", kLookupListPath, qPrintable(file.errorString()));
    auto list = std::make_unique<LookupList>();
    // Empty lines are skipped, but a line holding only "\r" is not empty: after the chop it is
    // shorter than 2 and aborts the load.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (line.size() < 2 || line[0] < QLatin1Char('A') || line[0] > QLatin1Char('Z'))
            qFatal("pinyin lookup list %s holds a malformed entry: %s", kLookupListPath, qPrintable(line));
        const char letter = line[0].toLatin1();
        // Walk the entry character by character, so that a match never straddles two characters.
        const QByteArray bytes = gbk::encode(line.mid(1));
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
        const qsizetype n = bytes.size();
        for (qsizetype i = 0; i < n;) {
            if (p[i] < 0x80) {
                ++i;
            } else if (isGb18030FourByte(p + i, n - i)) {
                i += 4;
            } else if (i + 1 < n) {
                // Example: bytes B0 A1 give slot 0xB0A1. Only lead bytes of 0x80 or more reach
                // this line, so slots below 0x8000 always stay 0.
                char& slot = list->initialByCode[(p[i] << 8) | p[i + 1]];
                if (slot == 0) // the first entry holding a character wins
                    slot = letter;
                i += 2;
            } else {
                ++i;
            }
        }
        list->entries.append(line);
    }
    return list;
}

const LookupList& lookupList() {
    // A function-local static is initialised once, even with concurrent first calls.
    static const std::unique_ptr<LookupList> list = loadLookupList();
    return *list;
}

quint16 codeOf(QByteArrayView twoBytes) {
    // Input shorter than two bytes gives code 0, whose slot is always 0, so the lookups return a
    // blank.
    if (twoBytes.size() < 2) return 0;
    // The quint8 casts keep a signed char from sign-extending into the high byte.
    return quint16((quint8(twoBytes[0]) << 8) | quint8(twoBytes[1]));
}

} // namespace

const QStringList& pinyinLookupList() {
    return lookupList().entries;
}

QChar GetPYGBKChar(quint16 code) {
    const char c = lookupList().initialByCode[code];
    return QLatin1Char(c ? c : ' ');
}

QChar GetPYGBKChar(QByteArrayView twoBytes) {
    return GetPYGBKChar(codeOf(twoBytes));
}

QChar GetPYIndexChar(quint16 code) {
    // The level-1 ranges take priority; the lookup list is consulted only for codes outside them.
    if (const char c = level1Initial(code)) return QLatin1Char(c);
    return GetPYGBKChar(code);
}

QChar GetPYIndexChar(QByteArrayView twoBytes) {
    return GetPYIndexChar(codeOf(twoBytes));
}

// Each character gives one output byte: "数a" (3 GBK bytes) gives 2 bytes. The output is never
// longer than the input.
QByteArray cConvertGbk(QByteArrayView gbkBytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(gbkBytes.data());
    const qsizetype n = gbkBytes.size();
    QByteArray out;
    out.reserve(n);
    for (qsizetype i = 0; i < n;) {
        if (p[i] < 0x80) {
            out.append(char(p[i]));
            ++i;
        } else if (isGb18030FourByte(p + i, n - i)) {
            out.append(' ');
            i += 4;
        } else if (i + 1 < n) {
            // The result is an upper-case letter or a blank, so toLatin1 is lossless.
            out.append(GetPYIndexChar(quint16((p[i] << 8) | p[i + 1])).toLatin1());
            i += 2;
        } else {
            out.append(' '); // a lead byte cut off at the end
            ++i;
        }
    }
    return out;
}

QString cConvert(const QString& text) {
    // Every output byte is ASCII, so reading it as Latin-1 gives the same characters.
    return QString::fromLatin1(cConvertGbk(gbk::encode(text)));
}

} // namespace sj
