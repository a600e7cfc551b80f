// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/inifile.h"
#include "base/gbk.h"
#include "testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace sj;

TEST(IniFile, MissingFileSectionOrKeyGivesDefault) {
    QTemporaryDir dir;
    const QString path = dir.filePath("pzini.ini");
    // A missing file gives the default.
    EXPECT_EQ(readinifile(path, "Window", "11", "Fontsize"), "11");
    sjtest::writeFile(path, "[Window]\r\nFontname=Arial\r\n");
    EXPECT_EQ(readinifile(path, "Other", "d", "Fontname"), "d");
    EXPECT_EQ(readinifile(path, "Window", "d", "Fontsize"), "d");
    // Section and key names match regardless of case.
    EXPECT_EQ(readinifile(path, "window", "d", "FONTNAME"), "Arial");
}

TEST(IniFile, ReadsGbkAndKeepsSectionsApart) {
    QTemporaryDir dir;
    const QString path = dir.filePath("softpz.ini");
    sjtest::writeFile(path,
                      gbk::encode(QString::fromUtf8("; 注释\r\n[softinfo]\r\n tel = 12345 \r\nqq=\"88\"\r\n"
                                                    "email=\r\n\r\n[Caption]\r\nSB17=温习\r\n[softinfo2]\r\n"
                                                    "tel=0\r\n")));
    // Blanks around keys and values are trimmed and surrounding double quotes dropped. An empty
    // value reads as empty rather than the default, and a key is found only in its own section.
    EXPECT_EQ(readinifile(path, "softinfo", "x", "tel"), "12345");
    EXPECT_EQ(readinifile(path, "softinfo", "x", "qq"), "88");
    EXPECT_EQ(readinifile(path, "softinfo", "x", "email"), "");
    EXPECT_EQ(readinifile(path, "Caption", "统计", "SB17"), QString::fromUtf8("温习"));
    EXPECT_EQ(readinifile(path, "Caption", "x", "tel"), "x");
}

TEST(IniFile, WriteKeepsOtherLinesAndReadsBack) {
    QTemporaryDir dir;
    // Writing creates the missing folders, and a new file holds just the section and key with CRLF
    // endings, in GBK.
    const QString path = dir.filePath("sub/folder/lzmmB1"); // the folder is created
    EXPECT_TRUE(writeinifile(path, "B1", QString::fromUtf8("密码"), "opmm"));
    EXPECT_EQ(sjtest::readFile(path), gbk::encode(QString::fromUtf8("[B1]\r\nopmm=密码\r\n")));

    sjtest::writeFile(path, "; keep me\r\n[b1]\r\nOPMM=old\r\nx=1\r\n\r\n[next]\r\ny=2\r\n");
    EXPECT_TRUE(writeinifile(path, "B1", "new", "opmm"));
    EXPECT_TRUE(writeinifile(path, "B1", "p2", "pgmm"));
    // The value's CR LF is written as a blank, so it cannot add a line: "z" is not a key
    // afterwards.
    EXPECT_TRUE(writeinifile(path, "third", "v\r\nz=1", "k"));
    // An existing key is updated in place and keeps its case. A new key goes after the last key of
    // its section, before the blank line, and a new section is added at the end.
    EXPECT_EQ(
        sjtest::readFile(path),
        "; keep me\r\n[b1]\r\nOPMM=new\r\nx=1\r\npgmm=p2\r\n\r\n[next]\r\ny=2\r\n[third]\r\nk=v z=1\r\n");
    EXPECT_EQ(readinifile(path, "B1", "", "pgmm"), "p2");
    EXPECT_EQ(readinifile(path, "third", "", "z"), "");
    // Only the ini file remains in the folder, with no temporary or backup file.
    EXPECT_EQ(QDir(dir.filePath("sub/folder")).entryList(QDir::Files), QStringList{"lzmmB1"});
}

TEST(IniFile, Utf8WithByteOrderMark) {
    QTemporaryDir dir;
    const QString path = dir.filePath("pzini2.ini");
    // A file with a UTF-8 byte order mark is read as UTF-8, and writing keeps both the mark and
    // that encoding.
    sjtest::writeFile(path, "\xEF\xBB\xBF[Caption]\r\nSB6=" + QString::fromUtf8("题库").toUtf8() + "\r\n");
    EXPECT_EQ(readinifile(path, "Caption", "", "SB6"), QString::fromUtf8("题库"));
    EXPECT_TRUE(writeinifile(path, "Caption", QString::fromUtf8("大纲"), "SB7"));
    EXPECT_EQ(sjtest::readFile(path),
              "\xEF\xBB\xBF[Caption]\r\nSB6=" + QString::fromUtf8("题库\r\nSB7=大纲\r\n").toUtf8());
}

TEST(IniFile, UnwritablePlaceIsIgnored) {
    QTemporaryDir dir;
    const QString blocker = dir.filePath("file");
    sjtest::writeFile(blocker, "not a folder");
    // A path under a regular file cannot be written; the write fails and the file is left
    // untouched.
    EXPECT_FALSE(writeinifile(blocker + "/x.ini", "s", "v", "k"));
    EXPECT_EQ(sjtest::readFile(blocker), "not a folder");
}
