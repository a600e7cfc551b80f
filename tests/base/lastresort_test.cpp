// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/errorlog.h"
#include "base/gbk.h"
#include "base/lastresort.h"
#include "testsupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace sj;

TEST(LastResort, EscapedExceptionIsLoggedShownAndSurvived) {
    QTemporaryDir dir;
    const QString log = dir.filePath("lztest.txt");
    const QString before = defaultErrorLog();
    setDefaultErrorLog(log);
    QStringList shown;
    const auto show = [&](const QString& text) { shown << text; };

    // deliverGuarded passes the callable's result through when it returns, and returns false when
    // anything escapes it. A std::exception shows its what() text behind the 程序出错： prefix; any
    // other thrown value, such as the int here, shows "unknown exception" behind the same prefix.
    EXPECT_TRUE(deliverGuarded([] { return true; }, show));
    EXPECT_FALSE(deliverGuarded([]() -> bool { throw std::runtime_error("boom"); }, show));
    EXPECT_FALSE(deliverGuarded([]() -> bool { throw 42; }, show));
    EXPECT_EQ(shown, QStringList({"程序出错：boom", "程序出错：unknown exception"}));
    EXPECT_TRUE(gbk::decode(sjtest::readFile(log)).contains("boom"));

    // A failure raised again while the box of the first is open is only logged.
    shown.clear();
    // Here the show callback itself throws through an inner deliverGuarded. The inner failure
    // reaches only the log file, so shown ends with the outer message alone.
    deliverGuarded([]() -> bool { throw std::runtime_error("outer"); },
                   [&](const QString& text) {
                       shown << text;
                       deliverGuarded([]() -> bool { throw std::runtime_error("inner"); }, show);
                   });
    EXPECT_EQ(shown, QStringList({"程序出错：outer"}));
    EXPECT_TRUE(gbk::decode(sjtest::readFile(log)).contains("inner"));
    // Put the previous log path back so later tests do not keep writing into this temporary
    // folder.
    setDefaultErrorLog(before);
}
