// SPDX-License-Identifier: GPL-3.0-or-later
#include "browse/textops.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace sj;

// getbzstr returns the text from just after the first start marker up to the next end marker; a
// missing start, or a missing end after it, gives an empty string.
TEST(TextOps, Getbzstr) {
    struct Case {
        const char* text;
        const char* start;
        const char* end;
        const char* expected;
    };
    const Case cases[] = {
        {"size=12;color=3;", "color=", ";", "3"},  {"size=12;color=3;", "font=", ";", ""},
        {"size=12;color=3", "color=", ";", ""},    {"F;宋体;S;12;T;[fsbold];", "S;", ";", "12"},
        {"T;[fsbold];F;宋体;", "F;", ";", "宋体"}, {"a;b;", "a;", ";", "b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getbzstr(QString::fromUtf8(c.text), QString::fromUtf8(c.start), QString::fromUtf8(c.end)),
                  QString::fromUtf8(c.expected))
            << c.text << " / " << c.start;
}

TEST(TextOps, Getstrbz) {
    // Without explicit markers getstrbz cuts between &begin and &end; a missing &end, or nothing
    // between the two, gives an empty string.
    EXPECT_EQ(getstrbz("http://x?opermark=collection&begin42&end"), "42");
    EXPECT_EQ(getstrbz("&begin42"), "");
    EXPECT_EQ(getstrbz("&tmid=7&tmbh=3&end", "&tmid=", "&"), "7");
    EXPECT_EQ(getstrbz("&begin&end"), "");
}

TEST(TextOps, StyleMarks) {
    // Each mark adds its value wherever it stands in the text and in any order; the names are case
    // sensitive, so upper-case marks give 0.
    EXPECT_EQ(strtostytle("[fsItalic][fsbold]"), 3);
    EXPECT_EQ(strtostytle("x[fsUnderline]y[fsStrikeout]"), 12);
    EXPECT_EQ(strtostytle("[FSBOLD][fsitalic]"), 0);
    EXPECT_EQ(strtostytle(""), 0);
    // stytletostr writes the marks in a fixed order, bold first, so the loop checks that every
    // value from 0 to 15 survives the round trip.
    EXPECT_EQ(stytletostr(3), "[fsbold][fsItalic]");
    EXPECT_EQ(stytletostr(0), "");
    EXPECT_EQ(stytletostr(15), "[fsbold][fsItalic][fsUnderline][fsStrikeout]");
    for (int s = 0; s < 16; ++s)
        EXPECT_EQ(strtostytle(stytletostr(s)), s);
}

TEST(TextOps, HtmlgdcopyAppendsScript) {
    QTemporaryDir dir;
    const QString path = dir.filePath("page.htm");
    // The body holds non-ASCII bytes, to check that the file is extended byte for byte without
    // re-encoding.
    const QByteArray page("<html><body>\xc4\xda\xc8\xdd</body></html>");
    sjtest::writeFile(path, page);
    // htmlgdcopy rewrites the file in place, appending the script after the existing bytes.
    EXPECT_TRUE(htmlgdcopy(path));
    const QByteArray expected = page + "<script Language=\"javascript\">\n"
                                       " document.oncontextmenu=new Function(\"event.returnValue=false;\");\n"
                                       " document.onmouseup=new Function(\"event.returnValue=false;\");\n"
                                       " document.onselectstart=new Function(\"event.returnValue=false;\");\n"
                                       " document.ondragstart=new Function(\"event.returnValue=false;\");\n"
                                       " </script>";
    EXPECT_EQ(sjtest::readFile(path), expected);
    EXPECT_EQ(dir.path() + "/page.htm", path);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"page.htm"}); // no temporary left
}

TEST(TextOps, HtmlgdcopyIgnoresErrors) {
    QTemporaryDir dir;
    // A missing file yields false and is not created.
    EXPECT_FALSE(htmlgdcopy(dir.filePath("missing.htm")));
    EXPECT_FALSE(QFile::exists(dir.filePath("missing.htm")));

    const QString path = dir.filePath("locked.htm");
    sjtest::writeFile(path, "<p>x</p>");
    QFile::setPermissions(path, QFile::ReadOwner);
    if (QFileInfo(path).isWritable()) GTEST_SKIP() << "running with rights that ignore file permissions";
    // A read-only file yields false and keeps its content.
    EXPECT_FALSE(htmlgdcopy(path));
    EXPECT_EQ(sjtest::readFile(path), "<p>x</p>");
}
