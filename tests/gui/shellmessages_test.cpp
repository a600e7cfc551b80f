// SPDX-License-Identifier: GPL-3.0-or-later
// The shell's messages and hooks: the deferred message, the Ctrl-key filter while content is protected,
// the draggable panel, the single instance and the login window's saved entries.
#include "answering/ui/loginwindow.h"
#include "app/deferredmessage.h"
#include "app/ui/singleinstance.h"
#include "base/gbk.h"
#include "base/ui/appfilters.h"
#include "base/ui/dragpanel.h"
#include "guitest.h"
#include "guitest_classes.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using guitest::Reader;

// Each private slot is one test run by the Qt test runner, and each builds whatever it needs
// itself.
class ShellMessages : public QObject {
    Q_OBJECT
private slots:
    void deferredMessageIsReplaced();
    void ctrlKeysAreSwallowedWhileProtected();
    void panelIsDraggedByItsBodyOnly();
    void secondStartRaisesTheFirst();
    void loginWindowTakesTheSavedLogin();
    void messageBoxButtonsAreChinese();
};

void ShellMessages::deferredMessageIsReplaced() {
    QTemporaryDir dir;
    Reader reader(dir.path());
    reader.window->show();
    // Two deferred messages are posted back to back. Only the later one, 504, reaches the
    // prompter, the run ends with a finished code of 0 or more, and the window is hidden.
    reader.window->postDeferredMessage(501);
    reader.window->postDeferredMessage(504);
    QTRY_VERIFY(reader.finishedCode >= 0);
    QCOMPARE(reader.prompter.messages, QStringList{sj::DeferredMessage::textOf(504)});
    QVERIFY(!reader.window->isVisible());
}

void ShellMessages::ctrlKeysAreSwallowedWhileProtected() {
    sj::ContentProtectionFilter filter;
    // The filter is removed from qApp at the end of the test, so the other tests in this process
    // get Ctrl keys again.
    filter.install();
    QLineEdit edit;
    edit.setText(QStringLiteral("abc"));
    edit.show();
    // The key clicks below are checked against the line edit's selection and text, so it must be
    // shown and focused first.
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    edit.setFocus();
    filter.setProtected(true);
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier); // select-all does not happen
    QVERIFY(!edit.hasSelectedText());
    // setText leaves the cursor at the end, so a plain X appends and gives "abcx". The filter
    // holds back only Ctrl combinations.
    QTest::keyClick(&edit, Qt::Key_X);
    QCOMPARE(edit.text(), QStringLiteral("abcx")); // plain keys still arrive
    filter.setProtected(false);
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    QVERIFY(edit.hasSelectedText());
    qApp->removeEventFilter(&filter);
}

void ShellMessages::panelIsDraggedByItsBodyOnly() {
    QWidget host;
    host.resize(600, 400);
    auto* panel = new QWidget(&host);
    // The panel starts at (152, 1). Dragging its body by (30, 20) must leave it at (182, 21).
    panel->setGeometry(152, 1, 200, 150);
    auto* button = new QPushButton(QStringLiteral("组卷"), panel);
    button->setGeometry(100, 100, 80, 30);
    new sj::PanelDragger(panel);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    // Press, then a move event built by hand with the left button held, then a release at the end
    // point. The move is sent straight to the widget under test.
    auto drag = [](QWidget* w, QPoint from, QPoint by) {
        QTest::mousePress(w, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(from + by), w->mapToGlobal(QPointF(from + by)),
                         Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(w, &move);
        QTest::mouseRelease(w, Qt::LeftButton, {}, from + by);
    };
    drag(panel, QPoint(10, 10), QPoint(30, 20));
    QCOMPARE(panel->pos(), QPoint(182, 21));
    // Starting the same drag on the child button must leave the panel where the first drag put it.
    drag(button, QPoint(5, 5), QPoint(30, 20));
    QCOMPARE(panel->pos(), QPoint(182, 21));
}

void ShellMessages::secondStartRaisesTheFirst() {
    using Claim = sj::SingleInstance::Claim;
    QTemporaryDir privateFolder, bankA, bankB;
    sj::SingleInstance first(privateFolder.path(), bankA.path());
    // The first claim on bank A wins, and listen opens its endpoint inside the private folder.
    QCOMPARE(first.claim(), Claim::First);
    QVERIFY(first.listen());
    QVERIFY(first.socketPath().startsWith(privateFolder.path())); // the endpoint is in the private folder
    QWidget window;
    window.show();
    // The window is minimized, so the check after the second start shows that activation restored
    // it.
    window.showMinimized();
    first.setWindow(&window);
    QSignalSpy spy(&first, &sj::SingleInstance::activationRequested);

    // A second start on the same bank raises the first and ends; the live endpoint stays.
    sj::SingleInstance second(privateFolder.path(), bankA.path());
    // The second claim on the same bank gets Other and sends one activation request to the first.
    // The first's endpoint file must still exist afterwards.
    QCOMPARE(second.claim(), Claim::Other);
    QTRY_COMPARE(spy.count(), 1);
    QVERIFY(!(window.windowState() & Qt::WindowMinimized));
    QVERIFY(QFileInfo::exists(first.socketPath()));

    // A start on another bank runs side by side.
    sj::SingleInstance other(privateFolder.path(), bankB.path());
    // A different bank gets its own claim and endpoint, and the spy count stays at 1.
    QCOMPARE(other.claim(), Claim::First);
    QVERIFY(other.listen());
    QCOMPARE(spy.count(), 1);

    // What a crashed run left at the endpoint's name does not stop the next start on its bank.
    QTemporaryDir bankC;
    sj::SingleInstance next(privateFolder.path(), bankC.path());
    // An empty file made at the endpoint's path stands for what a crashed run left behind. The
    // claim and listen must still succeed.
    QFile stale(next.socketPath());
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    QCOMPARE(next.claim(), Claim::First);
    QVERIFY(next.listen());
}

void ShellMessages::loginWindowTakesTheSavedLogin() {
    QTemporaryDir dir;
    // The saved login file is GBK-encoded with CRLF lines: the name first, then the student
    // number.
    const QString saved = dir.path() + QStringLiteral("/lzsjBANK");
    QFile f(saved);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(sj::gbk::encode(QStringLiteral("张三\r\n20240001\r\n")));
    f.close();
    sj::LoginWindow login;
    sj::LoginRequest request;
    request.studentPanel = true;
    request.savedLoginFile = saved;
    request.prompt = QStringLiteral("请输入姓名");
    QSignalSpy closing(&login, &sj::LoginWindow::closeProgramRequested);
    login.open(request);
    // With studentPanel set, Panel3 shows the saved name and number, and CheckBox4 comes up
    // checked.
    QVERIFY(login.findChild<QWidget*>(QStringLiteral("Panel3"))->isVisible());
    QCOMPARE(login.findChild<QLineEdit*>(QStringLiteral("Edit3"))->text(), QStringLiteral("张三"));
    QCOMPARE(login.findChild<QLineEdit*>(QStringLiteral("Edit4"))->text(), QStringLiteral("20240001"));
    QVERIFY(login.findChild<QCheckBox*>(QStringLiteral("CheckBox4"))->isChecked());
    QVERIFY(login.isVisible()); // the confirmation had no effect
    // Button2 asks to close the program, which fires closeProgramRequested exactly once.
    login.findChild<QPushButton*>(QStringLiteral("Button2"))->click();
    QCOMPARE(closing.count(), 1);
}

// The toolkit's own buttons speak Chinese (its translations are loaded at start, as the reader does).
void ShellMessages::messageBoxButtonsAreChinese() {
    // Ok, Yes and No are all requested, so each button's translated text can be compared.
    QMessageBox box(QMessageBox::Question, sj::kPromptTitle, QStringLiteral("批改后成绩是否写入统计？"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok);
    QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    QCOMPARE(box.button(QMessageBox::Yes)->text(), QStringLiteral("是(&Y)"));
    QCOMPARE(box.button(QMessageBox::No)->text(), QStringLiteral("否(&N)"));
}

GUITEST_CLASS(ShellMessages)
#include "shellmessages_test.moc"
