// SPDX-License-Identifier: GPL-3.0-or-later
// Pinyin initials: level-1 code ranges, the lookup list and the conversion of whole texts.
#include "browse/pinyin.h"
#include "base/gbk.h"

#include <QMap>
#include <QSet>
#include <gtest/gtest.h>

namespace {

quint16 codeOf(QChar ch) {
    const QByteArray b = sj::gbk::encode(QString(ch));
    EXPECT_EQ(b.size(), 2) << "not a double-byte character: " << QString(ch).toStdString();
    return b.size() == 2 ? quint16((quint8(b[0]) << 8) | quint8(b[1])) : 0;
}

TEST(PinyinConvert, Texts) {
    const struct {
        const char* text;
        const char* initials;
    } cases[] = {
        {"中国人民", "ZGRM"}, {"中1a", "Z1a"}, {"", ""}, {"Ab 9\t;", "Ab 9\t;"},
        {"锕亍丌", "ACJ"}, // from the lookup list
        {"选迅", "XX"},    // X characters after the end of the X range
        {"，", " "},       // double-byte punctuation: in no range and in no entry
        {"中😀国", "Z G"},  // outside GBK: one blank per character
        {"한글", "  "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sj::cConvert(QString::fromUtf8(c.text)).toStdString(), c.initials) << c.text;
}

TEST(PinyinConvert, GbkBytes) {
    EXPECT_EQ(sj::cConvertGbk("\xD6\xD0"
                              "a\xB9\xFA"),
              QByteArray("ZaG"));
    EXPECT_EQ(sj::cConvertGbk("a\xD6"), QByteArray("a ")); // a lead byte cut off at the end
    EXPECT_EQ(sj::GetPYIndexChar(QByteArrayView("\xD6\xD0")).toLatin1(), 'Z');
    EXPECT_EQ(sj::GetPYIndexChar(QByteArrayView("\xD6")).toLatin1(), ' ');
}

TEST(PinyinLevel1, RangeBoundaries) {
    const struct {
        quint16 code;
        char initial;
    } cases[] = {
        {0xB0A1, 'A'}, {0xB0C4, 'A'}, {0xB0C5, 'B'}, {0xB2C0, 'B'}, {0xB2C1, 'C'},
        {0xB9FD, 'G'}, {0xB9FE, 'H'}, {0xBBF7, 'J'}, {0xBFA5, 'J'}, {0xC5B6, 'O'},
        {0xC5BD, 'O'}, {0xC8F5, 'R'}, {0xCDDA, 'W'}, {0xCEF3, 'W'}, {0xCEF4, 'X'},
        {0xD188, 'X'}, {0xD1B9, 'Y'}, {0xD4D0, 'Y'}, {0xD4D1, 'Z'}, {0xD7F9, 'Z'},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sj::GetPYIndexChar(c.code).toLatin1(), c.initial) << std::hex << c.code;
    EXPECT_EQ(sj::GetPYIndexChar(0xD7FA).toLatin1(), ' '); // past the last range, no character there
}

TEST(PinyinLookupList, XCharactersAfterTheXRange) {
    for (quint16 code = 0xD1A1; code <= 0xD1B8; ++code) {
        EXPECT_EQ(sj::GetPYGBKChar(code).toLatin1(), 'X') << std::hex << code;
        EXPECT_EQ(sj::GetPYIndexChar(code).toLatin1(), 'X') << std::hex << code;
    }
}

TEST(PinyinLookupList, Samples) {
    const struct {
        const char* ch;
        char initial;
    } cases[] = {{"锕", 'A'}, {"亍", 'C'}, {"丌", 'J'}, {"丂", 'K'}, {"褖", 'T'}};
    for (const auto& c : cases)
        EXPECT_EQ(sj::GetPYGBKChar(codeOf(QString::fromUtf8(c.ch)[0])).toLatin1(), c.initial) << c.ch;
    // A level-1 character is not in the list: the list alone gives a blank.
    EXPECT_EQ(sj::GetPYGBKChar(codeOf(QString::fromUtf8("中")[0])).toLatin1(), ' ');
}

TEST(PinyinLookupList, Shape) {
    const QStringList& entries = sj::pinyinLookupList();
    EXPECT_GE(entries.size(), 260);
    EXPECT_LE(entries.size(), 280);

    QString letters;
    QMap<QChar, int> perLetter;
    QSet<QChar> seen;
    qsizetype characters = 0;
    for (const QString& e : entries) {
        ASSERT_GE(e.size(), 2);
        if (letters.isEmpty() || letters.back() != e[0]) letters += e[0];
        ++perLetter[e[0]];
        for (qsizetype i = 1; i < e.size(); ++i) {
            const QChar ch = e[i];
            EXPECT_FALSE(seen.contains(ch)) << "twice in the list: " << QString(ch).toStdString();
            seen.insert(ch);
            ++characters;
            // Every listed character resolves to its entry's letter and lies outside the level-1 ranges.
            const quint16 code = codeOf(ch);
            EXPECT_EQ(sj::GetPYGBKChar(code).toLatin1(), e[0].toLatin1()) << QString(ch).toStdString();
            EXPECT_EQ(sj::GetPYIndexChar(code).toLatin1(), e[0].toLatin1()) << QString(ch).toStdString();
        }
    }
    EXPECT_EQ(letters, QStringLiteral("ABCDEFGHJKLMNOPQRSTWXYZ")); // grouped, in order, no I and no V
    for (auto it = perLetter.cbegin(); it != perLetter.cend(); ++it) {
        EXPECT_GE(it.value(), 1) << QString(it.key()).toStdString();
        EXPECT_LE(it.value(), 27) << QString(it.key()).toStdString();
    }
    EXPECT_GT(characters, 13000);
    EXPECT_LT(characters, 14000);
}

TEST(PinyinLookupList, LevelOneCodesAreNeverListed) {
    for (quint32 code = 0xB0A1; code <= 0xD7F9; ++code) {
        if (code >= 0xD189 && code <= 0xD1B8) continue;
        ASSERT_EQ(sj::GetPYGBKChar(quint16(code)).toLatin1(), ' ') << std::hex << code;
    }
}

} // namespace
