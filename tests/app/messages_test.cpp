// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/banksettings.h"
#include "app/banner.h"
#include "app/deferredmessage.h"
#include "base/prompter.h"
#include "recordingprompter.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace sj;

namespace {

using sjtest::RecordingPrompter;

} // namespace

// At most one code is pending: a later post overwrites an earlier one, fire shows the pending
// code's text through the prompter and clears it, and fire on nothing returns false.
TEST(DeferredMessage, SecondPostReplacesThePendingOne) {
    DeferredMessage m;
    RecordingPrompter p;
    EXPECT_FALSE(m.fire(p)); // nothing pending: nothing shown
    EXPECT_TRUE(p.messages.isEmpty());

    // 504 is overwritten by 501 before firing, so only 501's text is shown.
    m.post(504);
    m.post(501);
    EXPECT_EQ(m.pendingCode(), 501);
    EXPECT_TRUE(m.fire(p));
    EXPECT_EQ(p.messages, QStringList({"题库数据出错!"}));
    EXPECT_FALSE(m.isPending());
    EXPECT_FALSE(m.fire(p)); // one-shot
    EXPECT_EQ(p.messages.size(), 1);
}

// 504 has a text and closes the main window; 600 has no text and does not close it.
TEST(DeferredMessage, Texts) {
    EXPECT_EQ(DeferredMessage::textOf(504),
              "软件版本太低，无法打开新版本数据\r\n请到主站" + maker::kSite + "下载新版本软件!");
    EXPECT_TRUE(DeferredMessage::closesMainWindow(504));
    EXPECT_FALSE(DeferredMessage::closesMainWindow(600));
    EXPECT_TRUE(DeferredMessage::textOf(600).isEmpty());
}

// A positive number adds "异常 M<number>". A detail shorter than five characters is placed before
// the fixed tail; five or more goes on a new line after it. For example, 12 with "disk full" gives
// "异常 M12" + tail + "\ndisk full".
TEST(ShowError, TextComposition) {
    const QString tail = "，请与软件作者联系!E-mail:" + maker::kContactEmail + "!";
    struct Case {
        int number;
        QString detail;
        QString expected;
    } cases[] = {
        {3, "C2", "异常 M3C2" + tail},
        {0, "C2", "C2" + tail},
        {-1, "", tail},
        {12, "disk full", "异常 M12" + tail + "\ndisk full"},
        {0, "abcde", tail + "\nabcde"}, // five characters count as long
    };
    for (const Case& c : cases)
        EXPECT_EQ(showerrorText(c.number, c.detail), c.expected) << c.detail.toStdString();
    RecordingPrompter p;
    showmymessage(p, "hello");
    showerror(p, 1, "x");
    EXPECT_EQ(p.messages, QStringList({"hello", "异常 M1x" + tail}));
}

// Only the first line counts, spaces trimmed: "900" becomes 600 and "600\r\n50" gives 600. A blank
// or non-numeric line gives 85; empty content and "-5" give 0.
TEST(Banner, HeightFromBtset) {
    struct Case {
        QByteArray content;
        int height;
    } cases[] = {{"900\r\n", 600},       {"abc\r\n", 85}, {"", 0},        {"120", 120},
                 {"600\r\n50\r\n", 600}, {"\r\n", 85},    {" 40 \n", 40}, {"-5\r\n", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(bannerHeight(c.content), c.height) << c.content.toStdString();
}

TEST(Banner, ErrorPageRule) {
    struct Case {
        QString body;
        bool hide;
    } cases[] = {
        {"欢迎使用本题库", false},
        {"服务器错误", true},
        {"您无权查看该网页", true},
        {"HTTP 404\n未找到：错误", false},
        {"无法显示网页\r\n错误", false},
        {"标题\n无法显示网页 错误", true},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bannerIsErrorPage(c.body), c.hide) << c.body.toStdString();

    QTemporaryDir dir;
    const QString page = dir.path() + "/banner.htm";
    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // A banner.htm page whose body is "错误" hides the panel and scroll bars and deletes the local
    // page file; about:blank keeps its scroll bars.
    BannerComplete r = bannerDocumentComplete("file:///x/banner.htm", "错误", page);
    EXPECT_TRUE(r.hidePanel);
    EXPECT_TRUE(r.hideScrollBars);
    EXPECT_FALSE(QFile::exists(page));
    EXPECT_FALSE(bannerDocumentComplete("about:blank", "", {}).hideScrollBars);
}
