// SPDX-License-Identifier: GPL-3.0-or-later
// The real reader as separate processes: one reader per bank folder, two banks side by side.
#include "guitest.h"
#include "guitest_classes.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <memory>
#include <unistd.h>

namespace {

// A user of their own: home, data and a private runtime folder, under one temporary folder.
struct User {
    QTemporaryDir root;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    bool make() {
        const QString runtime = root.filePath(QStringLiteral("runtime"));
        if (!QDir().mkpath(runtime) ||
            !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return false;
        env.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("home/.config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("home/.local/share")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        if (geteuid() == 0) env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        return true;
    }

    std::unique_ptr<QProcess> start(const QString& bank, bool exitWhenShown) const {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        QStringList args{bank};
        if (exitWhenShown) args << QStringLiteral("--exit-when-shown");
        p->start(QStringLiteral(READER_EXE), args);
        return p;
    }
};

QString bankWithId(const QString& dir, const QString& id) {
    const QString yaml = guitest::smallBankYaml().replace(QStringLiteral("GUITEST01"), id);
    return guitest::buildBank(yaml, dir) ? dir : QString();
}

// Waits until one of the processes has ended; its index, or -1 at the deadline.
int firstToEnd(const std::vector<QProcess*>& processes, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        for (size_t i = 0; i < processes.size(); ++i)
            if (processes[i]->state() == QProcess::NotRunning) return int(i);
        processes[0]->waitForFinished(50);
        QCoreApplication::processEvents();
    }
    return -1;
}

} // namespace

class ReaderInstances : public QObject {
    Q_OBJECT
private slots:
    void oneReaderPerBankFolder();
};

void ReaderInstances::oneReaderPerBankFolder() {
    User user;
    QVERIFY(user.make());
    const QString a = bankWithId(user.root.filePath(QStringLiteral("banks/a")), QStringLiteral("INSTA"));
    const QString b = bankWithId(user.root.filePath(QStringLiteral("banks/b")), QStringLiteral("INSTB"));
    QVERIFY(!a.isEmpty() && !b.isEmpty());

    // Two starts on one bank at the same moment: one ends at once (it asked the other to come to the
    // front), the other runs on.
    std::unique_ptr<QProcess> first = user.start(a, false);
    std::unique_ptr<QProcess> second = user.start(a, false);
    QVERIFY(first->waitForStarted() && second->waitForStarted());
    const int ended = firstToEnd({first.get(), second.get()}, 120000);
    QVERIFY2(ended >= 0, "neither start on the bank ended");
    QProcess* gone = ended == 0 ? first.get() : second.get();
    QProcess* running = ended == 0 ? second.get() : first.get();
    QCOMPARE(gone->exitStatus(), QProcess::NormalExit);
    QCOMPARE(gone->exitCode(), 0);
    QCOMPARE(running->state(), QProcess::Running);

    // A reader on another bank opens in its own window while the first runs.
    std::unique_ptr<QProcess> other = user.start(b, true);
    QVERIFY(other->waitForFinished(120000));
    QCOMPARE(other->exitCode(), 0);
    QCOMPARE(other->readAllStandardOutput().trimmed(), QByteArray("shown"));

    // A later start on the first bank shows nothing of its own.
    std::unique_ptr<QProcess> again = user.start(a, true);
    QVERIFY(again->waitForFinished(120000));
    QCOMPARE(again->exitCode(), 0);
    QVERIFY(!again->readAllStandardOutput().contains("shown"));
    QCOMPARE(running->state(), QProcess::Running);

    running->kill();
    QVERIFY(running->waitForFinished(30000));
}

GUITEST_CLASS(ReaderInstances)
#include "instances_test.moc"
