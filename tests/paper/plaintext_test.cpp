// SPDX-License-Identifier: GPL-3.0-or-later
// Plain text of question contents and the digest made from it.
#include "paper/plaintext.h"
#include "base/gbk.h"

#include <gtest/gtest.h>

namespace {

using sj::digestOf;
using sj::htmlToText;
using sj::rtfToText;

TEST(PlainText, Rtf) {
    struct Case {
        const char* rtf;
        const char* text;
    };
    const Case cases[] = {
        {"{\\rtf1\\ansi plain \\b bold\\b0  text}", "plain bold text"},
        {"{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0;}{\\*\\generator Writer;}body}", "body"},
        {"{\\rtf1 a\\par b\\line c\\tab d}", "a\nb\nc\td"},
        {"{\\rtf1 \\'d6\\'d0\\'b9\\'fa}", "中国"},    // GBK bytes
        {"{\\rtf1\\uc1 \\u20154?\\u27665?}", "人民"}, // Unicode with one fallback character
        {"{\\rtf1\\uc2 \\u20154\\'c8\\'cb!}", "人!"}, // two fallback bytes skipped
        {"{\\rtf1 \\{x\\} \\\\ y}", "{x} \\ y"},
        {"{\\rtf1 {\\*\\unknowndest hidden}shown{\\pict 0102ff}}", "shown"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rtfToText(c.rtf), QString::fromUtf8(c.text)) << c.rtf;
}

// htmlToText drops head, style, script and comments, turns paragraph tags into newlines, decodes
// named and numeric references while leaving unknown ones as they are, and reads bytes as GBK when
// they are not valid UTF-8.
TEST(PlainText, Html) {
    struct Case {
        QByteArray html;
        const char* text;
    };
    const Case cases[] = {
        {"<p>a &amp; b</p>", "\na & b\n"},
        {"<head><title>t</title><style>p{}</style></head><script>x()</script>x<!-- c -->y", "xy"},
        {"&lt;&#20013;&#x56FD;&gt;&unknown;", "<中国>&unknown;"},
        {QString("<b>中国</b>").toUtf8(), "中国"},
        {sj::gbk::encode("<meta charset=gb2312><b>中国</b>"), "中国"}, // not UTF-8: read as GBK
    };
    for (const Case& c : cases)
        EXPECT_EQ(htmlToText(c.html), QString::fromUtf8(c.text)) << c.html.constData();
}

// digestOf removes apostrophes, folds runs of blanks, tabs, line breaks and the full-width blank
// into one space, trims, and keeps at most 30 characters; 35 apostrophes therefore leave an empty
// digest.
TEST(PlainText, Digest) {
    EXPECT_EQ(digestOf("  It's\r\n  a\ttest  "), "Its a test");
    EXPECT_EQ(digestOf(QString::fromUtf8("中　国")), QString::fromUtf8("中 国")); // full-width blank folded
    const QString longText = QString::fromUtf8("一二三四五六七八九十").repeated(4);
    EXPECT_EQ(digestOf(longText), longText.left(30));
    EXPECT_EQ(digestOf(QString(35, QChar('\''))), QString());
}

} // namespace
