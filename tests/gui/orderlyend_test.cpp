// SPDX-License-Identifier: GPL-3.0-or-later
// The real reader ended by the system (SIGTERM at log-out, SIGHUP when its terminal goes) takes the road of
// closing its window: the day's backup of the answers is written and the run folder is removed.
#include "guitest.h"
#include "guitest_classes.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <unistd.h>

namespace {

const char* kOneChapterBank = R"(
bank:
  id: ENDS01
tree:
  - text: 第一章
    key: c1
questions:
  - {chapter: c1, kind: 单选, question: 单选题, answer: B}
  - {chapter: c1, kind: 简答, question: 简答题, answer: 因为}
remarks:
  - {below: 101, text: 很好}
)";

// Entries of a folder, without . and ..; empty when it does not exist.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

class OrderlyEnd : public QObject {
    Q_OBJECT
private slots:
    void endedBySignalLikeAClose_data();
    void endedBySignalLikeAClose();
};

void OrderlyEnd::endedBySignalLikeAClose_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void OrderlyEnd::endedBySignalLikeAClose() {
    QFETCH(int, signalNumber);
    // A user of its own: home, data and a private runtime folder.
    QTemporaryDir root;
    const QString runtime = root.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString data = root.filePath(QStringLiteral("home/.local/share"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("home/.config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    if (geteuid() == 0) env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    const QString bank = root.filePath(QStringLiteral("bank"));
    QVERIFY(guitest::buildBank(QString::fromUtf8(kOneChapterBank), bank));

    QProcess reader;
    reader.setProcessEnvironment(env);
    reader.start(QStringLiteral(READER_EXE), {bank});
    QVERIFY(reader.waitForStarted());
    // The run works in its own folder, where the first chapter's paper page is written once the answer
    // database is there.
    const QString answers = data + QStringLiteral("/shijuan/kysoftdb/ENDS01.db1");
    const QString runs = runtime + QStringLiteral("/shijuan");
    const auto runFolders = [&] {
        return QDir(runs).entryList({QStringLiteral("run-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    };
    const auto paperWritten = [&] {
        const QStringList folders = runFolders();
        return folders.size() == 1 &&
               !QDir(runs + u'/' + folders[0] + QStringLiteral("/lzkssofttmp/qrs737cn"))
                    .entryList({QStringLiteral("*.htm")}, QDir::Files)
                    .isEmpty();
    };
    QDeadlineTimer deadline(120000);
    while (!paperWritten() && !deadline.hasExpired() && reader.state() == QProcess::Running)
        QTest::qWait(50);
    QVERIFY2(paperWritten(), qPrintable(QString::fromLocal8Bit(reader.readAllStandardError())));
    QVERIFY(QFile::exists(answers));
    const QString backups = data + QStringLiteral("/shijuan/lzsj/backups/ENDS01");
    QVERIFY(entriesOf(backups).isEmpty());

    QCOMPARE(::kill(pid_t(reader.processId()), signalNumber), 0);
    QVERIFY(reader.waitForFinished(60000));
    QCOMPARE(reader.exitStatus(), QProcess::NormalExit);
    QCOMPARE(reader.exitCode(), 0);
    const QStringList kept = entriesOf(backups);
    QCOMPARE(kept.size(), 1);
    QVERIFY2(kept[0].endsWith(QStringLiteral(".db")), qPrintable(kept[0]));
    QVERIFY2(runFolders().isEmpty(), qPrintable(runFolders().join(u' ')));
}

GUITEST_CLASS(OrderlyEnd)
#include "orderlyend_test.moc"
