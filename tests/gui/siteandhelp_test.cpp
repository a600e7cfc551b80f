// SPDX-License-Identifier: GPL-3.0-or-later
// "主站" opens the bank's web address and nothing else, "帮助" appears with a help file the desktop can open
// and opens it, and the announcement timer is armed only for a bank with an announcement address.
#include "app/sitelinks.h"
#include "app/ui/maintoolbar.h"
#include "app/ui/siteandhelp.h"
#include "guitest.h"
#include "guitest_classes.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QToolButton>

namespace {

// Runs a reader on a small bank in its own temporary folder. Each URL the reader asks to open is
// recorded in opened instead of being handed to the desktop.
struct SiteReader {
    QTemporaryDir dir;
    std::unique_ptr<guitest::Reader> reader;
    QList<QUrl> opened;

    // A small bank with `settings` as its softpz.ini; `helpName` (when given) is written beside the bank;
    // `paper` adds a predefined paper (the start-up reads the announcement address with it).
    bool start(const QByteArray& settings, const QString& helpName = {}, bool paper = false) {
        QFile ini(dir.filePath(QStringLiteral("softpz.ini")));
        // Comparing the written byte count catches a short write as well as a failed open.
        if (!ini.open(QIODevice::WriteOnly) || ini.write(settings) != settings.size()) return false;
        ini.close();
        // The settings line makes the built bank take softpz.ini as its settings file.
        if (!guitest::buildBank(guitest::smallBankYaml(
                QStringLiteral("settings: softpz.ini\n") + (paper ? QStringLiteral("paper: {name: 公告}\n") : QString())), dir.path()))
            return false;
        if (!helpName.isEmpty()) {
            QFile help(dir.filePath(helpName));
            // Opening the file for writing creates it empty. Its existence is what the help button
            // looks for, and it is closed when help leaves scope.
            if (!help.open(QIODevice::WriteOnly)) return false;
        }
        reader = std::make_unique<guitest::Reader>(dir.path() + QStringLiteral("/"));
        // The opener records the URL and returns true, so the reader counts the open as
        // successful.
        reader->window->siteAndHelp()->open = [this](const QUrl& url) {
            opened << url;
            return true;
        };
        return reader->start() && reader->waitSettled();
    }
    QToolButton* button(sj::ToolButton id) { return reader->window->toolBar()->button(id); }
};

} // namespace

class SiteAndHelpButtons : public QObject {
    Q_OBJECT
private slots:
    void mainSite_data();
    void mainSite();
    void helpButton();
    void announcementTimer();
};

// A row with an empty opened column expects a refusal. Its message column is then the single
// message the click must produce.
void SiteAndHelpButtons::mainSite_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("opened"); // empty: refused
    QTest::addColumn<QString>("message");
    QTest::newRow("bank address") << QByteArray("[softinfo]\nmainweb=https://bank.example/home\n")
                                  << QStringLiteral("https://bank.example/home") << QString();
    // With no mainweb key, the click opens the default address.
    QTest::newRow("maker's default") << QByteArray("[softinfo]\ntel=1\n")
                                     << QStringLiteral("https://www.shijuan.example/") << QString();
    QTest::newRow("empty") << QByteArray("[softinfo]\nmainweb=\n") << QString() << sj::kMsgNoMainSite;
    QTest::newRow("script") << QByteArray("[softinfo]\nmainweb=javascript:alert(1)\n") << QString()
                            << sj::msgBadMainSite(QStringLiteral("javascript:alert(1)"));
    QTest::newRow("file") << QByteArray("[softinfo]\nmainweb=file:///etc/passwd\n") << QString()
                          << sj::msgBadMainSite(QStringLiteral("file:///etc/passwd"));
    QTest::newRow("malformed") << QByteArray("[softinfo]\nmainweb=http://\n") << QString()
                               << sj::msgBadMainSite(QStringLiteral("http://"));
}

void SiteAndHelpButtons::mainSite() {
    QFETCH(QByteArray, settings);
    QFETCH(QString, opened);
    QFETCH(QString, message);
    SiteReader r;
    QVERIFY(r.start(settings));
    QVERIFY(r.button(sj::ToolButton::MainSite)->isVisible());
    // Start-up messages are cleared, so only the messages from the click are compared.
    r.reader->prompter.messages.clear();
    QTest::mouseClick(r.button(sj::ToolButton::MainSite), Qt::LeftButton);
    if (opened.isEmpty()) {
        QVERIFY(r.opened.isEmpty());
        QCOMPARE(r.reader->prompter.messages, QStringList({message}));
    } else {
        QCOMPARE(r.opened, QList<QUrl>({QUrl(opened)}));
        QVERIFY(r.reader->prompter.messages.isEmpty());
    }
}

void SiteAndHelpButtons::helpButton() {
    {
        SiteReader r;
        QVERIFY(r.start("[softinfo]\n"));
        // With no help file, the help button stays hidden. The braces destroy this reader before
        // the next one starts.
        QVERIFY(!r.button(sj::ToolButton::Help)->isVisible());
    }
    SiteReader r;
    QVERIFY(r.start("[softinfo]\n", QStringLiteral("help.html")));
    QVERIFY(r.button(sj::ToolButton::Help)->isVisible());
    QTest::mouseClick(r.button(sj::ToolButton::Help), Qt::LeftButton);
    // The opened URL is the local-file URL of the cleaned path to help.html beside the bank.
    QCOMPARE(r.opened, QList<QUrl>({QUrl::fromLocalFile(QDir::cleanPath(r.dir.filePath("help.html")))}));
    // help.pdf in the data folder is found as well.
    QTemporaryDir other;
    QDir().mkpath(other.filePath("data"));
    QFile pdf(other.filePath("data/help.pdf"));
    QVERIFY(pdf.open(QIODevice::WriteOnly));
    // helpFile also finds help.pdf in the data subfolder of the given folder.
    QCOMPARE(sj::helpFile(other.path()), QDir::cleanPath(other.filePath("data/help.pdf")));
}

void SiteAndHelpButtons::announcementTimer() {
    SiteReader with;
    // The paper flag adds the predefined paper whose start-up reads the announcement address. A
    // [mainweb] key GUITEST01 arms a 2000 ms timer, and a key OTHER leaves the timer stopped.
    QVERIFY(with.start("[mainweb]\nGUITEST01=https://news.example/\n", {}, true));
    QTimer& timer = with.reader->window->siteAndHelp()->announcementTimer();
    QCOMPARE(timer.interval(), 2000);
    QVERIFY(timer.isActive());
    SiteReader without;
    QVERIFY(without.start("[mainweb]\nOTHER=https://news.example/\n", {}, true));
    QVERIFY(!without.reader->window->siteAndHelp()->announcementTimer().isActive());
}

GUITEST_CLASS(SiteAndHelpButtons)
#include "siteandhelp_test.moc"
