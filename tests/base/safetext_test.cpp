// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/safetext.h"
#include "base/gbk.h"

#include <gtest/gtest.h>

using namespace sj;

TEST(SafeText, Cases) {
    const QString ascii200 = [] {
        QString s;
        for (int i = 0; i < 200; ++i)
            s += QChar('a' + i % 26);
        return s;
    }();
    struct Case {
        const char* name;
        QString text;
        int length;
        QString expected;
    };
    const Case cases[] = {
        {"short", "abc", 3, "abc"},
        {"short, long limit", "abc", 255, "abc"},
        {"plain cut", "abcdefghij", 5, "abcde"},
        {"L + 7 bytes is only cut", QString(107, 'x'), 100, QString(100, 'x')},
        {"200 ASCII", ascii200, 100, ascii200.left(92) + ".." + ascii200.right(6)},
        {"substitutions", "it's\r\nok?*", 100, QString::fromUtf8("it‘sok？×")},
        {"lone LF stays", "a\nb\rc", 100, "a\nb\rc"},
        // 8 Chinese characters = 16 bytes = L + 7 with L = 9: cut at 9 bytes, inside the fifth character.
        {"cut inside a character", QString::fromUtf8("一二三四五六七八"), 9, QString::fromUtf8("一二三四")},
        // Far too long for a small L: nothing of the head is left.
        {"tiny L", QString::fromUtf8("一二三四五六七八"), 5, QString::fromUtf8("..六七八")},
        // 60 characters = 120 bytes, L = 100: the head stops at 92 bytes, the tail is the last 3 characters.
        {"long Chinese", QString(60, QChar(0x4E00)), 100,
         QString(46, QChar(0x4E00)) + ".." + QString(3, QChar(0x4E00))},
        // 122 bytes: the head of 92 bytes ends in a lead byte and loses it; the last 6 bytes start in the
        // middle of a character, which is left out as well.
        {"odd alignment", "a" + QString(60, QChar(0x4E8C)) + "b", 100,
         "a" + QString(45, QChar(0x4E8C)) + ".." + QString(2, QChar(0x4E8C)) + "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = zlputtxt(c.text, c.length);
        EXPECT_EQ(out, c.expected);
        EXPECT_FALSE(out.contains(QChar(0xFFFD)));
    }
}

TEST(SafeText, ResultFitsLength) {
    const QString mixed = QString::fromUtf8("题目a内容b测试'c?d*e").repeated(20);
    for (int length : {8, 20, 99, 100, 101, 255}) {
        const QString out = zlputtxt(mixed, length);
        EXPECT_LE(gbk::byteLength(out), length) << length;
        EXPECT_FALSE(out.contains('\''));
    }
}

TEST(SafeText, QuoteSafe) {
    EXPECT_EQ(quoteSafe("a'b?c*d\r\n"), QString::fromUtf8("a‘b？c×d\r\n"));
    EXPECT_EQ(quoteSafe(QString(300, 'x')).size(), 300);
}
