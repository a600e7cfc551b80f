// SPDX-License-Identifier: GPL-3.0-or-later
// What leaves the reader for the desktop: web addresses and the bank's help file; everything else is
// refused before the desktop sees it, and an address the desktop cannot open is shown to copy.
#include "base/errorlog.h"
#include "base/outsidelink.h"
#include "recordingprompter.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace sj;

TEST(OutsideLink, OnlyWebAddressesAndTheHelpFileLeave) {
    QTemporaryDir dir;
    const QString help = dir.filePath(QStringLiteral("help.html"));
    QFile f(help);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString other = dir.filePath(QStringLiteral("other.html"));
    QFile::copy(help, other);
    const QString link = dir.filePath(QStringLiteral("link.html"));
    // The link leads to the help file but has another name. It is refused below, so reaching the
    // help file's content through some other path is not enough.
    ASSERT_TRUE(QFile::link(help, link));

    struct Case {
        const char* name;
        QUrl url;
        bool allowed;
    };
    // Only http or https with a host pass, in either letter case, plus the local help file, also
    // when it is reached through dot segments. Every other scheme, a relative or empty address,
    // and any other local file are refused.
    const QList<Case> cases = {
        {"https", QUrl(QStringLiteral("https://bank.example/more?a=1")), true},
        {"http upper case", QUrl(QStringLiteral("HTTP://bank.example/")), true},
        {"http without host", QUrl(QStringLiteral("http:///etc/passwd")), false},
        {"help file", QUrl::fromLocalFile(help), true},
        {"help file with dot segments", QUrl::fromLocalFile(dir.path() + QStringLiteral("/x/../help.html")),
         true},
        {"another local file", QUrl::fromLocalFile(other), false},
        {"a link named like the help file", QUrl::fromLocalFile(link), false},
        {"file", QUrl(QStringLiteral("file:///etc/passwd")), false},
        {"smb", QUrl(QStringLiteral("smb://host/share/run.desktop")), false},
        {"mailto", QUrl(QStringLiteral("mailto:a@b.example?attach=/etc/passwd")), false},
        {"javascript", QUrl(QStringLiteral("javascript:alert(1)")), false},
        {"data", QUrl(QStringLiteral("data:text/html,<b>x</b>")), false},
        {"desktop's own scheme", QUrl(QStringLiteral("apt:sl")), false},
        {"relative", QUrl(QStringLiteral("second.htm")), false},
        {"empty", QUrl(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString why;
        // why is only printed when the expectation fails, to tell which rule refused the address.
        EXPECT_EQ(mayOpenOutside(c.url, help, &why), c.allowed) << why.toStdString();
        // Without the help file given, no local file leaves.
        if (c.url.isLocalFile()) {
            EXPECT_FALSE(mayOpenOutside(c.url));
        }

        QList<QUrl> opened;
        sjtest::RecordingPrompter prompter;
        // The lambda records each address handed to it and reports success. So an allowed address
        // is opened exactly once, a refused one never reaches it, and neither case puts up a
        // message.
        const bool done = openOutside(
            c.url,
            [&](const QUrl& u) {
                opened << u;
                return true;
            },
            &prompter, help);
        EXPECT_EQ(done, c.allowed);
        EXPECT_EQ(opened.size(), c.allowed ? 1 : 0);
        EXPECT_TRUE(prompter.messages.isEmpty());
    }
}

TEST(OutsideLink, AnAddressTheDesktopCannotOpenIsShownToCopy) {
    QTemporaryDir dir;
    setDefaultErrorLog(dir.filePath(QStringLiteral("log.txt")));
    sjtest::RecordingPrompter prompter;
    const QUrl url(QStringLiteral("https://bank.example/页面"));
    // An opener that returns false makes openOutside return false. The address's text is then
    // shown through the prompter, so the user can copy it by hand.
    EXPECT_FALSE(openOutside(
        url, [](const QUrl&) { return false; }, &prompter));
    EXPECT_EQ(prompter.messages, QStringList{msgCannotOpenAddress(url.toString())});
    // A refused address is logged, never shown.
    prompter.clear();
    // This address is refused before any opener is called. The refusal is written to the error log
    // set above as "link refused:" followed by the path, and no message is shown.
    EXPECT_FALSE(openOutside(
        QUrl(QStringLiteral("file:///etc/passwd")), [](const QUrl&) { return true; }, &prompter));
    EXPECT_TRUE(prompter.messages.isEmpty());
    QFile log(dir.filePath(QStringLiteral("log.txt")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("link refused: /etc/passwd"));
    // Clear the log path, so it no longer names a folder that is removed when dir goes out of
    // scope.
    setDefaultErrorLog({});
}
