// SPDX-License-Identifier: GPL-3.0-or-later
#include "answering/savedlogin.h"
#include "base/gbk.h"
#include "testsupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace sj;

namespace {

TEST(SavedLogin, FirstTwoLinesOfAGbkFile) {
    QTemporaryDir dir;
    // CRLF lines, a last line with no newline, a single line with an empty second line, and an
    // empty file all still give a value.
    const struct {
        QByteArray bytes;
        QString first, second;
    } cases[] = {
        {gbk::encode("张三\r\n2024001\r\nextra\r\n"), "张三", "2024001"},
        {gbk::encode("李四\n42"), "李四", "42"},
        {gbk::encode("only"), "only", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath("login");
        sjtest::writeFile(path, c.bytes);
        const std::optional<SavedLogin> saved = readSavedLogin(path);
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(saved->first, c.first);
        EXPECT_EQ(saved->second, c.second);
    }
    // A missing file or an empty path gives no value at all.
    EXPECT_FALSE(readSavedLogin(dir.filePath("missing")).has_value());
    EXPECT_FALSE(readSavedLogin(QString()).has_value());
}

} // namespace
