// SPDX-License-Identifier: GPL-3.0-or-later
// Each failure of the reader's start-up: the reader's window is started in-process on a fixture bank made by
// the authoring library; the test sees the message and the end of the program.
#include "answering/ui/loginwindow.h"
#include "app/deferredmessage.h"
#include "app/startup.h"
#include "app/ui/readerrun.h"
#include "base/ui/messageboxprompter.h"
#include "base/ui/webview.h"
#include "browse/chaptertree.h"
#include "browse/ui/breadcrumbbar.h"
#include "browse/ui/treepanel.h"
#include "guitest.h"
#include "guitest_classes.h"
#include "store/packing.h"
#include "store/sqlengine.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using guitest::Reader;

namespace {

// The tree file of a bank whose tree text has a line two levels deeper than the line before it.
QByteArray badTreeFile(const QString& bankId = QStringLiteral("BADTREE")) {
    const QByteArray text = QByteArrayLiteral("A\r\n\t\tB\r\n");
    sj::pack::ItemOptions opts;
    opts.scramble = false;
    opts.level = 9;
    QByteArray item = sj::pack::compressItem(text, opts);
    item.chop(10); // stored without trailer
    sj::StartupBlock block;
    block.bankId = bankId;
    block.treeTextLength = int(item.size());
    block.nodeRecordsPosition = sj::StartupBlock::kSize + int(item.size());
    QByteArray bytes = block.toBytes() + item;
    for (int i = 0; i < 2; ++i) {
        sj::NodeRecord r;
        r.key = QStringLiteral("k%1").arg(i);
        r.kind = 1;
        bytes += r.toBytes();
    }
    return bytes;
}

} // namespace

class StartupFailures : public QObject {
    Q_OBJECT
private slots:
    void failureRows_data();
    void failureRows();
    void failureRowsOnScreen_data();
    void failureRowsOnScreen();
    void editingBankShowsOnlyTheLoginWindow();
    void sampleLikeBankShowsTheMainWindow();
    void singleChapterBankRunsWithoutTheTree();
    void missingBankShowsTheMessageBoxAndEnds();
    void refusedStartShowsItsCause();
};

// What a row does to the bank: 0 none, else an action on the built folder.
enum class Damage {
    None,
    NoBank,
    WrongPassword,
    NoTreeRow,
    BadTreeText,
    BadBankId,
    PlantedUserData,
    NewerVersion,
    ChecksumByte,
    Consistency,
    DisguisedTrigger
};
Q_DECLARE_METATYPE(Damage)

namespace {

// Builds the bank of a failure row into `dir` (packed pieces go through `scratch`); the error, or empty.
QString buildDamagedBank(Damage damage, const QString& dataVersion, const QString& dir,
                         const QString& scratch) {
    sj::authoring::BuildOptions options;
    if (damage == Damage::WrongPassword) options.password = QStringLiteral("not-the-bank-password");
    if (damage == Damage::NoTreeRow)
        options.beforeCommit = [](sj::Database& db) {
            db.exec(QStringLiteral("delete from init where mark='tree'"));
        };
    if (damage == Damage::BadTreeText || damage == Damage::BadBankId) {
        const QByteArray packed = guitest::packedFile(
            scratch, QStringLiteral("lzsoftini"),
            badTreeFile(damage == Damage::BadBankId ? QStringLiteral("x/../y") : QStringLiteral("BADTREE")));
        options.beforeCommit = [packed](sj::Database& db) {
            db.exec(QStringLiteral("update init set nl=? where mark='tree'"), {packed});
        };
    }
    if (damage == Damage::DisguisedTrigger)
        // A trigger whose schema entry says it is a table.
        options.beforeCommit = [](sj::Database& db) {
            const QString trigger =
                QStringLiteral("CREATE TRIGGER tr AFTER INSERT ON tk BEGIN DELETE FROM tk; END");
            db.exec(trigger);
            db.exec(QStringLiteral("PRAGMA writable_schema=ON"));
            db.exec(QStringLiteral("UPDATE sqlite_master SET type='table', sql=? WHERE name='tr'"),
                    {QStringLiteral(
                        "create /* table */ TRIGGER tr AFTER INSERT ON tk BEGIN DELETE FROM tk; END")});
        };
    if (damage == Damage::Consistency) {
        const QByteArray packed =
            guitest::packedFile(scratch, QStringLiteral("filetmp"), sj::authoring::consistencyRecord(999, 0));
        options.beforeCommit = [packed](sj::Database& db) {
            db.exec(QStringLiteral("update init set nl=? where mark='fien'"), {packed});
        };
    }
    const QString yaml =
        guitest::smallBankYaml({}, {}).replace(QStringLiteral("\"1.4\""), '"' + dataVersion + '"');
    QString error;
    if (!guitest::buildBank(yaml, dir, options, &error)) return error;
    const QString bank = dir + QStringLiteral("/data/kydata.gdb");
    if (damage == Damage::NoBank && !QFile::remove(bank)) return QStringLiteral("cannot remove the bank");
    if (damage == Damage::ChecksumByte) {
        QFile f(bank);
        // Inside our header: the database still opens, the checksum no longer matches.
        if (!f.open(QIODevice::ReadWrite) || !f.seek(300) || f.write("\x01", 1) != 1)
            return QStringLiteral("cannot damage the bank");
    }
    return {};
}

// What the row plants in the reader's user-data folder before it starts.
bool plantUserData(Damage damage, const Reader& reader, const QString& scratch) {
    if (damage != Damage::PlantedUserData) return true;
    return QDir().mkpath(reader.paths.dataRoot) &&
           QFile::link(scratch, QDir::cleanPath(reader.paths.answerDbFolder));
}

} // namespace

void StartupFailures::failureRows_data() {
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("dataVersion");
    QTest::addColumn<QStringList>("messages"); // each must start one recorded message, in order
    QTest::addColumn<bool>("startReturns");

    const QString connect = sj::msgBankConnect();
    QTest::newRow("missing bank") << Damage::NoBank << "1.4" << QStringList{QStringLiteral("不存在数据文件-")}
                                  << true;
    QTest::newRow("wrong password") << Damage::WrongPassword << "1.4"
                                    << QStringList{connect, sj::kMsgTreeMissing} << false;
    QTest::newRow("no tree row") << Damage::NoTreeRow << "1.4" << QStringList{sj::kMsgTreeMissing} << false;
    QTest::newRow("bank id with /../")
        << Damage::BadBankId << "1.4" << QStringList{sj::msgBankIdRefused(QStringLiteral("x/../y"))} << false;
    QTest::newRow("answer folder is a planted link")
        << Damage::PlantedUserData << "1.4" << QStringList{sj::msgUserDataRefused({})} << true;
    QTest::newRow("tree line two levels deeper")
        << Damage::BadTreeText << "1.4" << QStringList{sj::kMsgTreeInvalid} << true;
    QTest::newRow("data version 4.7.2")
        << Damage::None << "4.7.2" << QStringList{sj::DeferredMessage::textOf(504)} << true;
    QTest::newRow("data version 5") << Damage::None << "5" << QStringList{sj::DeferredMessage::textOf(504)}
                                    << true;
    QTest::newRow("checksum") << Damage::ChecksumByte << "1.4" << QStringList{sj::kMsgBankDataError} << true;
    QTest::newRow("consistency record")
        << Damage::Consistency << "1.4" << QStringList{sj::kMsgBankDataError} << true;
    QTest::newRow("trigger disguised as a table")
        << Damage::DisguisedTrigger << "1.4" << QStringList{sj::kMsgBankDataError} << false;
}

void StartupFailures::failureRows() {
    QFETCH(Damage, damage);
    QFETCH(QString, dataVersion);
    QFETCH(QStringList, messages);
    QFETCH(bool, startReturns);

    QTemporaryDir dir;
    QTemporaryDir scratch;
    const QString error = buildDamagedBank(damage, dataVersion, dir.path(), scratch.path());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    Reader reader(dir.path());
    QVERIFY(plantUserData(damage, reader, scratch.path()));
    QCOMPARE(reader.start(), startReturns);
    QVERIFY(reader.waitSettled());
    // The record counts are tested when the window is shown: that failure closes a window already shown.
    QCOMPARE(reader.shown, damage == Damage::Consistency);
    QTRY_COMPARE(reader.finishedCode, 1);
    QVERIFY(reader.window->failed());
    QVERIFY2(reader.prompter.messages.size() == messages.size(),
             qPrintable(reader.prompter.messages.join(QStringLiteral(" | "))));
    for (int i = 0; i < messages.size(); ++i)
        QVERIFY2(reader.prompter.messages[i].startsWith(messages[i]),
                 qPrintable(reader.prompter.messages[i]));
    // The work folder goes with the window.
    QVERIFY(!QFile::exists(reader.paths.workFolder));
}

// The same rows on screen: each message is a real message box that the program waits for, and the program
// ends with code 1 once the last is answered.
void StartupFailures::failureRowsOnScreen_data() {
    failureRows_data();
}

void StartupFailures::failureRowsOnScreen() {
    QFETCH(Damage, damage);
    QFETCH(QString, dataVersion);
    QFETCH(QStringList, messages);

    QTemporaryDir dir;
    QTemporaryDir scratch;
    const QString error = buildDamagedBank(damage, dataVersion, dir.path(), scratch.path());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    sj::MessageBoxPrompter boxes;
    Reader reader(dir.path(), &boxes);
    QVERIFY(plantUserData(damage, reader, scratch.path()));

    QStringList titles, texts;
    bool finishedUnderABox = false;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        titles << box->windowTitle();
        texts << box->text();
        finishedUnderABox = finishedUnderABox || reader.finishedCode >= 0;
        box->button(QMessageBox::Ok)->click();
    });
    answer.start();
    QTimer guard; // a loop that is never asked to end
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(30000);

    const int code = sj::runMainWindow(*reader.window);
    guard.stop();
    answer.stop();
    QCOMPARE(code, 1);
    QVERIFY(!finishedUnderABox);
    QVERIFY2(texts.size() == messages.size(), qPrintable(texts.join(QStringLiteral(" | "))));
    for (int i = 0; i < messages.size(); ++i) {
        QCOMPARE(titles[i], QStringLiteral("提示"));
        QVERIFY2(texts[i].startsWith(messages[i]), qPrintable(texts[i]));
    }
}

void StartupFailures::editingBankShowsOnlyTheLoginWindow() {
    QTemporaryDir dir;
    const QString yaml = guitest::smallBankYaml({}, QStringLiteral("  mode: editing\n"));
    QString error;
    QVERIFY2(guitest::buildBank(yaml, dir.path(), {}, &error), qPrintable(error));
    Reader reader(dir.path());
    QVERIFY(reader.start());
    QTRY_VERIFY(reader.window->loginWindow() && reader.window->loginWindow()->isVisible());
    QVERIFY(!reader.window->isVisible());
    auto* login = reader.window->loginWindow();
    // Confirming has no effect; cancelling ends the program.
    login->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    guitest::settle();
    QVERIFY(login->isVisible());
    QCOMPARE(reader.finishedCode, -1);
    login->findChild<QPushButton*>(QStringLiteral("Button2"))->click();
    QTRY_COMPARE(reader.finishedCode, 0);
    QVERIFY(reader.prompter.messages.isEmpty());
}

void StartupFailures::sampleLikeBankShowsTheMainWindow() {
    QTemporaryDir dir;
    QString error;
    QVERIFY2(guitest::buildBank(guitest::smallBankYaml(), dir.path(), {}, &error), qPrintable(error));
    Reader reader(dir.path());
    QVERIFY(reader.start());
    QVERIFY(reader.waitSettled());
    QVERIFY2(reader.shown, qPrintable(reader.prompter.messages.join('|')));
    QVERIFY(reader.window->isVisible());
    QVERIFY(reader.window->windowState() & Qt::WindowMaximized);
    // The start-up ends with the selected chapter's page in the content view.
    QTRY_VERIFY_WITH_TIMEOUT(reader.pageShown, 20000);
    QVERIFY(reader.prompter.messages.isEmpty());
    reader.window->close();
    QCOMPARE(reader.finishedCode, 0);
    QVERIFY(!QFile::exists(reader.paths.workFolder));
}

void StartupFailures::singleChapterBankRunsWithoutTheTree() {
    QTemporaryDir dir;
    const QString yaml =
        QStringLiteral("bank:\n  id: ONE01\ntree:\n  - {text: 唯一章节, key: one}\n"
                       "questions:\n  - {chapter: one, kind: 判断, question: 题, answer: 对}\n");
    QString error;
    QVERIFY2(guitest::buildBank(yaml, dir.path(), {}, &error), qPrintable(error));
    Reader reader(dir.path());
    QVERIFY(reader.start());
    QVERIFY(reader.waitSettled());
    QVERIFY(reader.shown);
    QVERIFY(!reader.window->treePanel()->isVisible());
    QVERIFY(!reader.window->breadcrumbBar()->isVisible());
    // ... and with the whole bank as a paper in the paper view.
    QTRY_VERIFY_WITH_TIMEOUT(reader.pageShown, 20000);
    QVERIFY(reader.window->findChild<sj::WebView*>(QStringLiteral("ansiweb1"))->hasDocument());
}

// The real message box: a folder without a bank shows the missing-file message on screen, the program
// waits for it, and ends once it is answered, without its main loop running on.
void StartupFailures::missingBankShowsTheMessageBoxAndEnds() {
    QTemporaryDir dir;
    sj::RunPaths paths = sj::RunPaths::make(dir.path(), dir.filePath(QStringLiteral("tmp")),
                                            dir.filePath(QStringLiteral("appdata")));
    QDir().mkpath(paths.tempRoot);
    sj::Tdm1 dm(paths.workFolder);
    sj::MessageBoxPrompter prompter;
    sj::MainWindow window(dm, paths, prompter);
    prompter.setParent(&window);
    bool finished = false;
    QObject::connect(&window, &sj::MainWindow::finished, [&] { finished = true; });

    // Answered from a timer once it has stayed up a while (well past the deferred half's turn): the window
    // must still be waiting for it.
    QString title, text;
    bool finishedUnderTheBox = false;
    QElapsedTimer up;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        if (!up.isValid()) up.start();
        if (up.elapsed() < 600) return;
        title = box->windowTitle();
        text = box->text();
        finishedUnderTheBox = finished;
        box->button(QMessageBox::Ok)->click();
        answer.stop();
    });
    answer.start();
    QTimer guard; // a loop that is never asked to end
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(20000);

    const int code = sj::runMainWindow(window);
    guard.stop();
    QCOMPARE(title, QStringLiteral("提示"));
    QCOMPARE(text, QStringLiteral("不存在数据文件-") + paths.bankPath() +
                       QStringLiteral("-请把数据文件放到正确的路径"));
    QVERIFY(!finishedUnderTheBox);
    QVERIFY(finished);
    QCOMPARE(code, 1);
}

// A start refused before any window exists (the private folder or the instance lock) still tells the user
// why.
void StartupFailures::refusedStartShowsItsCause() {
    QString title, text;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        title = box->windowTitle();
        text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    answer.start();
    QCOMPARE(sj::refuseStart(QStringLiteral("/run/user/0/shijuan is a link")), 1);
    QCOMPARE(title, QStringLiteral("提示"));
    QCOMPARE(text, QStringLiteral("软件无法启动：/run/user/0/shijuan is a link"));
}

GUITEST_CLASS(StartupFailures)
#include "startup_test.moc"
