// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/errorlog.h"
#include "base/gbk.h"
#include "testsupport.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace sj;

TEST(ErrorLog, AppendsStampedLines) {
    QTemporaryDir dir;
    const QString path = dir.filePath("lztest.txt");
    // The entry must start on a new line after this unterminated text, which is why splitting on
    // "\r\n" gives three lines and an empty tail.
    sjtest::writeFile(path, "earlier line"); // no line break at its end
    saveerror(QString::fromUtf8("组卷出错C3"), path);
    saveerror("second", path);

    const QByteArray bytes = sjtest::readFile(path);
    const QStringList lines = gbk::decode(bytes).split("\r\n");
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "earlier line");
    // Each entry is the message, two blanks and a yyyy-MM-dd HH:mm:ss stamp.
    const QRegularExpression stamp("^(.*)  \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$");
    const auto first = stamp.match(lines[1]);
    ASSERT_TRUE(first.hasMatch()) << lines[1].toStdString();
    EXPECT_EQ(first.captured(1), QString::fromUtf8("组卷出错C3"));
    // The message is stored as GBK bytes, not UTF-8.
    EXPECT_TRUE(bytes.contains(gbk::encode(QString::fromUtf8("组卷出错C3"))));
    EXPECT_EQ(stamp.match(lines[2]).captured(1), "second");
    EXPECT_EQ(lines[3], "");
}

TEST(ErrorLog, DefaultLogAndErrors) {
    QTemporaryDir dir;
    // saveerror without a path writes to the default log set here.
    setDefaultErrorLog(dir.filePath("lztest.txt"));
    saveerror("to default");
    EXPECT_TRUE(gbk::decode(sjtest::readFile(dir.filePath("lztest.txt"))).startsWith("to default  "));
    setDefaultErrorLog({});
    saveerror("nowhere");                                   // no default set: nothing happens
    saveerror("x", dir.filePath("missing/folder/log.txt")); // ignored
    // A log path whose folder is missing is not created.
    EXPECT_FALSE(QFile::exists(dir.filePath("missing")));
}
