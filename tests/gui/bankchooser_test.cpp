// SPDX-License-Identifier: GPL-3.0-or-later
// An installed reader started without a bank: the bank chooser, the recently opened banks and the sample.
#include "app/bankfolders.h"
#include "app/ui/bankchooser.h"
#include "guitest.h"
#include "guitest_classes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTest>

using guitest::Reader;

namespace {

// prefix/bin without a bank and prefix/share/shijuan/sample holding a read-only bank, as an installed reader.
struct InstalledLayout {
    QTemporaryDir root;
    QString bin = root.filePath(QStringLiteral("usr/bin"));
    QString sample = root.filePath(QStringLiteral("usr/share/shijuan/sample"));
    QString userData = root.filePath(QStringLiteral("home/.local/share/shijuan"));
    QString recentFile = root.filePath(QStringLiteral("home/.config/shijuan/recent-banks"));

    bool make() {
        QString error;
        if (!QDir().mkpath(bin) || !guitest::buildBank(guitest::smallBankYaml(), sample, {}, &error)) {
            qWarning("%s", qUtf8Printable(error));
            return false;
        }
        return QFile::setPermissions(sample,
                                     QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    }
};

QPushButton* buttonNamed(QWidget& window, const char* name) {
    return window.findChild<QPushButton*>(QString::fromLatin1(name));
}

} // namespace

class BankChooserWindow : public QObject {
    Q_OBJECT
private slots:
    void installedReaderWithoutBankShowsTheChooser();
    void unknownOptionIsAUsageErrorNotABankFolder();
    void sampleOpensFromAPrivateCopy();
    void recentBanksSurviveARestartAndMissingOnesCanBeRemoved();
};

void BankChooserWindow::installedReaderWithoutBankShowsTheChooser() {
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    InstalledLayout layout;
    QVERIFY(layout.make());
    // The real reader, copied where an installed one lives.
    const QString reader = layout.bin + QStringLiteral("/shijuan");
    QVERIFY(QFile::copy(QStringLiteral(READER_EXE), reader));
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), layout.root.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), layout.root.filePath(QStringLiteral("home/.config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), layout.root.filePath(QStringLiteral("home/.local/share")));
    process.setProcessEnvironment(env);
    process.start(reader, {QStringLiteral("--exit-when-shown")});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardOutput().trimmed(), QByteArray("chooser"));

    process.start(reader, {QStringLiteral("--version")});
    QVERIFY(process.waitForFinished(30000));
    QVERIFY(process.readAllStandardOutput().startsWith("shijuan "));
}

// An unknown option never becomes a bank folder: the usage on standard error, exit status 2, no window.
// "--" options are refused before the toolkit starts; a "-" option the toolkit did not take, after it.
void BankChooserWindow::unknownOptionIsAUsageErrorNotABankFolder() {
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    const QStringList cases[] = {{"--foo"}, {"--foo", "--exit-when-shown"}, {"somewhere", "--foo"}, {"-foo"}};
    for (const QStringList& args : cases) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(READER_EXE), args);
        QVERIFY(process.waitForFinished(60000));
        const QString unknown = args.at(args.at(0) == QStringLiteral("somewhere") ? 1 : 0);
        QCOMPARE(process.exitCode(), 2);
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
        // The toolkit may warn first (a "-" option is refused once it has started).
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("shijuan: unknown option %1\nusage: shijuan").arg(unknown)),
                 qPrintable(args.join(u' ') + QStringLiteral(": ") + err));
    }
    // Nothing of the reader's was written for the refused starts: no recent bank, no user data.
    QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral(".config/shijuan"))));
    QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral(".local/share/shijuan"))));
}

void BankChooserWindow::sampleOpensFromAPrivateCopy() {
    InstalledLayout layout;
    QVERIFY(layout.make());
    QCOMPARE(sj::shippedSampleFolder(layout.bin), QDir::cleanPath(layout.sample));

    sj::RecentBanks recent(layout.recentFile);
    guitest::RecordingPrompter prompter;
    sj::BankChooser chooser(recent, sj::shippedSampleFolder(layout.bin), layout.userData, prompter);
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    QVERIFY(buttonNamed(chooser, "openSampleBank")->isEnabled());
    QTest::mouseClick(buttonNamed(chooser, "openSampleBank"), Qt::LeftButton);
    QCOMPARE(chooser.result(), int(QDialog::Accepted));
    const QString copy = QDir::cleanPath(layout.userData + QStringLiteral("/sample"));
    QCOMPARE(chooser.chosenFolder(), copy);
    QVERIFY(prompter.messages.isEmpty());
    QCOMPARE(sj::RecentBanks(layout.recentFile).folders(), QStringList{copy});

    // The reader starts on the chosen folder as if it had been named on the command line.
    Reader opened(copy);
    QVERIFY(opened.start());
    QVERIFY(opened.waitSettled());
    QVERIFY(opened.shown);
    QVERIFY(opened.prompter.messages.isEmpty());
}

void BankChooserWindow::recentBanksSurviveARestartAndMissingOnesCanBeRemoved() {
    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("kept"));
    const QString gone = dir.filePath(QStringLiteral("gone"));
    QVERIFY(guitest::buildBank(guitest::smallBankYaml(), kept));
    QVERIFY(guitest::buildBank(guitest::smallBankYaml(), gone));
    const QString file = dir.filePath(QStringLiteral("config/recent-banks"));
    {
        sj::RecentBanks recent(file);
        QVERIFY(recent.add(gone));
        QVERIFY(recent.add(kept + u'/'));
        QVERIFY(recent.add(gone)); // again: moves to the front, once
    }
    QVERIFY(QDir(gone).removeRecursively());

    sj::RecentBanks recent(file); // a restart reads the same list
    QCOMPARE(recent.folders(), (QStringList{QDir::cleanPath(gone), QDir::cleanPath(kept)}));
    guitest::RecordingPrompter prompter;
    sj::BankChooser chooser(recent, {}, dir.filePath(QStringLiteral("data")), prompter);
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    QVERIFY(!buttonNamed(chooser, "openSampleBank")->isEnabled());
    auto* list = chooser.findChild<QListWidget*>(QStringLiteral("recentBanks"));
    QCOMPARE(list->count(), 2);
    QVERIFY(list->item(0)->text().endsWith(QStringLiteral("（已不存在）")));
    QVERIFY(!list->item(1)->text().contains(QStringLiteral("已不存在")));
    list->setCurrentRow(0);
    QVERIFY(!buttonNamed(chooser, "openRecentBank")->isEnabled());
    QTest::mouseClick(buttonNamed(chooser, "removeRecentBank"), Qt::LeftButton);
    QCOMPARE(list->count(), 1);
    QCOMPARE(sj::RecentBanks(file).folders(), QStringList{QDir::cleanPath(kept)});

    // A folder without a bank is refused and the window stays.
    chooser.pickFolder = [&] { return dir.filePath(QStringLiteral("config")); };
    QTest::mouseClick(buttonNamed(chooser, "openBankFolder"), Qt::LeftButton);
    QCOMPARE(prompter.messages.size(), 1);
    QVERIFY(chooser.isVisible());
    chooser.pickFolder = [&] { return kept; };
    QTest::mouseClick(buttonNamed(chooser, "openBankFolder"), Qt::LeftButton);
    QCOMPARE(chooser.chosenFolder(), QDir::cleanPath(kept));
}

GUITEST_CLASS(BankChooserWindow)
#include "bankchooser_test.moc"
