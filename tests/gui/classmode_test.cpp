// SPDX-License-Identifier: GPL-3.0-or-later
// Class mode through the reader, on the tests' private PostgreSQL server: the reader without a class shows
// nothing of it; "加入班级…" with the class file and an account (a wrong password answered in the dialog); a
// grading while the server is stopped waits ("待同步 1") and goes once it is back ("已同步"); the class file
// beside the bank asks for the account at start; the teacher view shows the grading, its chapter by name.
#include "answering/ui/paperbar.h"
#include "app/ui/classlink.h"
#include "app/ui/maintoolbar.h"
#include "app/ui/mainwindow.h"
#include "app/ui/papercontroller.h"
#include "classmode/classjoin.h"
#include "classmode/classserver.h"
#include "classmode/classsession.h"
#include "classmode/ui/classaccountdialog.h"
#include "classmode/ui/teacherview.h"
#include "guitest.h"
#include "guitest_classes.h"
#include "pgserver.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace sj;

namespace {

const char* kBank = R"(
bank:
  id: CLASS01
tree:
  - text: 第一章
    key: c1
questions:
  - {chapter: c1, kind: 单选, number: "00001", score: 2, question: 一加一等于几, answer: B}
  - {chapter: c1, kind: 判断, number: "00002", score: 2, question: 地球是圆的, answer: 对}
)";

const QString kStudentPassword = QStringLiteral("student-pw-1");
const QString kTeacherPassword = QStringLiteral("teacher-pw-1");

// A class of its own on the shared server: a database, a code, the teacher and one student.
struct TestClass {
    sjtest::PgServer* server = nullptr;
    ClassFile file;
    QString error;

    bool make() {
        server = sjtest::PgServer::shared();
        if (!server) return false;
        if (!server->running() && !server->start(&error)) return false;
        static int classes = 0;
        file.host = QStringLiteral("localhost");
        file.port = server->port();
        file.database = server->createDatabase();
        file.code = QStringLiteral("w%1").arg(++classes);
        file.caPem = server->caPem().toLatin1();
        try {
            PgConnection admin;
            admin.open({{QStringLiteral("dbname"), server->adminConninfo(file.database)}}, true);
            classserver::initClass(admin, file.code, kTeacherPassword);
            classserver::addStudent(admin, file.code, QStringLiteral("张三"), QStringLiteral("7"),
                                    kStudentPassword);
        } catch (const ClassError& e) {
            error = e.message();
            return false;
        }
        return true;
    }
};

// Fills the account dialog and confirms it.
void enterAccount(ClassAccountDialog* d, const QString& name, const QString& number, const QString& password,
                  bool teacher = false) {
    d->findChild<QCheckBox*>(QStringLiteral("TeacherBox"))->setChecked(teacher);
    d->findChild<QLineEdit*>(QStringLiteral("Edit3"))->setText(name);
    d->findChild<QLineEdit*>(QStringLiteral("Edit4"))->setText(number);
    d->findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(password);
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
}

} // namespace

class ClassModeTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void aStudentJoinsGradesOfflineAndIsSentLater();
    void theClassFileBesideTheBankAsksForTheAccount();

private:
    TestClass class_;
};

void ClassModeTest::init() {
    class_ = TestClass();
    if (!class_.make()) {
        if (sjtest::PgServer::skipReason().contains(QStringLiteral("not installed")))
            QSKIP(qPrintable(sjtest::PgServer::skipReason()));
        QFAIL(qPrintable(sjtest::PgServer::skipReason() + class_.error));
    }
}

void ClassModeTest::aStudentJoinsGradesOfflineAndIsSentLater() {
    QTemporaryDir dir;
    QVERIFY(guitest::buildBank(QString::fromUtf8(kBank), dir.path()));
    const QString ini = dir.filePath(QStringLiteral("given/class.ini"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("given"))));
    QVERIFY(class_.file.write(ini));
    guitest::Reader reader(dir.path() + QStringLiteral("/"));
    QVERIFY(reader.start());
    QVERIFY(reader.waitSettled());
    MainWindow& main = *reader.window;
    PaperController* paper = main.paperController();
    QCOMPARE(paper->questions().size(), 2);

    // Without a class the reader is as it was: no status, nothing started.
    ClassLink* link = main.classLink();
    QVERIFY(!paper->paperBar()->syncCaption());
    QVERIFY(!main.findChild<QLabel*>(QStringLiteral("ClassSync")));
    QVERIFY(!link->session());
    QVERIFY(!link->accountDialog());

    // "加入班级…" from the toolbar's menu: the class file, then the account dialog.
    QVERIFY(main.toolBar()->actions().contains(link->joinAction()));
    QCOMPARE(link->joinAction()->text(), kJoinClass);
    // A file that is no class file is refused with its cause, and nothing starts.
    const QString bad = dir.filePath(QStringLiteral("given/bad.ini"));
    QVERIFY(QFile::copy(ini, bad));
    QVERIFY(QFile::resize(bad, 20));
    reader.prompter.files = {bad};
    link->joinAction()->trigger();
    QCOMPARE(reader.prompter.messages.size(), 1);
    QVERIFY(reader.prompter.messages[0].startsWith(msgClassFileRefused({})));
    QVERIFY(!link->accountDialog());
    reader.prompter.messages.clear();

    reader.prompter.files = {ini};
    link->joinAction()->trigger();
    QVERIFY2(reader.prompter.messages.isEmpty(), qPrintable(reader.prompter.messages.join(u'|')));
    ClassAccountDialog* dialog = link->accountDialog();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());

    // Entries of the wrong form never reach the server; a wrong password comes back into the dialog.
    enterAccount(dialog, QStringLiteral("张三"), QStringLiteral("7-7"), kStudentPassword);
    QCOMPARE(dialog->resultText(), kMsgAccountIncomplete);
    enterAccount(dialog, QStringLiteral("张三"), QStringLiteral("7"), QStringLiteral("wrong"));
    QCOMPARE(dialog->resultText(), kMsgCheckingAccount);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->checking(), 20000);
    QVERIFY2(dialog->resultText().startsWith(msgAccountRefused({})), qPrintable(dialog->resultText()));
    QVERIFY(dialog->isVisible());
    QVERIFY(!link->session());

    enterAccount(dialog, QStringLiteral("张三"), QStringLiteral("7"), kStudentPassword);
    QTRY_VERIFY_WITH_TIMEOUT(link->session(), 20000);
    QTRY_VERIFY(!link->accountDialog());
    QLabel* sync = paper->paperBar()->syncCaption();
    QVERIFY(sync);
    QCOMPARE(sync->objectName(), QStringLiteral("ClassSync"));
    QVERIFY(!sync->accessibleName().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(sync->text(), kSynced, 20000);
    QVERIFY(sync->isVisible());

    // Graded with the server stopped: the grading waits.
    QString error;
    QVERIFY2(class_.server->stop(&error), qPrintable(error));
    reader.prompter.answers = {true}; // the score goes into the records
    const GradingResult graded = guitest::gradeAndWait(paper->session());
    QVERIFY(graded.wroteStats);
    QTRY_COMPARE_WITH_TIMEOUT(sync->text(), msgPending(1), 20000);
    // The round the grading asked for failed and left it queued.
    QTRY_VERIFY_WITH_TIMEOUT(!link->session()->sender().lastError().isEmpty(), 20000);
    QCOMPARE(sync->text(), msgPending(1));

    // The server back: the next round sends it.
    QVERIFY2(class_.server->start(&error), qPrintable(error));
    link->session()->sender().sendSoon();
    QTRY_COMPARE_WITH_TIMEOUT(sync->text(), kSynced, 30000);

    // The teacher signs in to the same class: the teacher view shows the grading, by name and chapter.
    reader.prompter.files = {ini};
    link->joinAction()->trigger();
    dialog = link->accountDialog();
    QVERIFY(dialog);
    enterAccount(dialog, {}, {}, kTeacherPassword, true);
    QTRY_VERIFY_WITH_TIMEOUT(link->teacherView(), 20000);
    TeacherView* view = link->teacherView();
    QVERIFY(link->teacherAction()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!view->loading(), 20000);
    QCOMPARE(view->statusText(), msgClassRead(1));
    QTableWidget* scores = view->table(0);
    QCOMPARE(scores->objectName(), QStringLiteral("ScoresTable"));
    QCOMPARE(scores->rowCount(), 1);
    QCOMPARE(scores->item(0, 1)->text(), QStringLiteral("张三"));
    QCOMPARE(scores->item(0, 3)->data(Qt::DisplayRole).toDouble(), graded.score);
    QTableWidget* chapters = view->table(2);
    QCOMPARE(chapters->rowCount(), 1);
    QCOMPARE(chapters->item(0, 0)->text(), QStringLiteral("第一章")); // the tree's name, not the key c1
    QTableWidget* questions = view->table(3);
    QCOMPARE(questions->rowCount(), 2);
    QStringList texts;
    for (int r = 0; r < questions->rowCount(); ++r)
        texts << questions->item(r, 5)->text();
    QVERIFY2(texts.join(u'|').contains(QStringLiteral("地球是圆的")), qPrintable(texts.join(u'|')));
    for (QTableWidget* t : {scores, view->table(1), chapters, questions})
        QVERIFY(!t->accessibleName().isEmpty());
}

void ClassModeTest::theClassFileBesideTheBankAsksForTheAccount() {
    QTemporaryDir dir;
    QVERIFY(guitest::buildBank(QString::fromUtf8(kBank), dir.path()));
    QVERIFY(class_.file.write(dir.filePath(QStringLiteral("data/") + kClassFileName)));
    guitest::Reader reader(dir.path() + QStringLiteral("/"));
    QVERIFY(reader.start());
    QVERIFY(reader.waitSettled());
    ClassLink* link = reader.window->classLink();
    ClassAccountDialog* dialog = link->accountDialog();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    enterAccount(dialog, QStringLiteral("张三"), QStringLiteral("7"), kStudentPassword);
    QTRY_VERIFY_WITH_TIMEOUT(link->session(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(reader.window->paperController()->paperBar()->syncCaption()->text(), kSynced,
                              20000);
    // The account is kept in the user's own data, never beside the bank.
    const ClassStore store(reader.paths.userDataFolder);
    const std::optional<ClassAccount> kept = store.account(class_.file.code);
    QVERIFY(kept);
    QCOMPARE(kept->number, QStringLiteral("7"));
    QVERIFY(!QFileInfo(dir.filePath(QStringLiteral("data/account"))).exists());
}

GUITEST_CLASS(ClassModeTest)
#include "classmode_test.moc"
