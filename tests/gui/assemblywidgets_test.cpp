// SPDX-License-Identifier: GPL-3.0-or-later
// The assembly panel, the password dialog and the paper bar, driven through their named controls: the
// condition grid and a draw by conditions with a range, the take-questions password before a chapter's
// practice paper, the answer-time setting and the time limit grading by itself at 61 seconds.
#include "answering/answerclock.h"
#include "answering/ui/paperbar.h"
#include "assembly/ui/assemblypanel.h"
#include "assembly/ui/passworddialog.h"
#include "base/clock.h"
#include "base/inifile.h"
#include "guitest_classes.h"
#include "paperroad.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace sj;

namespace {

const char* kDrawBank = R"(
bank:
  id: DRAW01
tree:
  - text: 第一章
    key: c1
questions:
  - {chapter: c1, kind: 单选, difficulty: 中, question: 单选一, answer: A}
  - {chapter: c1, kind: 单选, difficulty: 中, question: 单选二, answer: B}
  - {chapter: c1, kind: 单选, difficulty: 中, question: 单选三, answer: C}
  - {chapter: c1, kind: 单选, difficulty: 中, question: 单选四, answer: D}
  - {chapter: c1, kind: 单选, difficulty: 中, question: 单选五, answer: A}
  - {chapter: c1, kind: 判断, difficulty: 易, question: 判断一, answer: 对}
  - {chapter: c1, kind: 判断, difficulty: 易, question: 判断二, answer: 错}
  - {chapter: c1, kind: 判断, difficulty: 难, question: 判断三, answer: 对}
)";

const char* kPasswordBank = R"(
bank:
  id: PASS01
  passwords:
    take: "1234"
tree:
  - text: 第一章
    key: c1
    flags: [take_password]
questions:
  - {chapter: c1, kind: 单选, question: 单选一, answer: A}
  - {chapter: c1, kind: 判断, question: 判断一, answer: 对}
)";

class FakeClock : public Clock {
public:
    QDateTime t = QDateTime(QDate(2024, 3, 1), QTime(8, 0, 0));
    QDateTime now() const override { return t; }
};

template <class T> T* child(QObject* parent, const char* name) {
    T* w = parent->findChild<T*>(QString::fromLatin1(name));
    if (!w) qWarning("missing %s", name);
    return w;
}

QString cell(QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

class AssemblyWidgets : public QObject {
    Q_OBJECT
private slots:
    void conditionGridAndDrawWithRange();
    void takePasswordBeforePractice();
    void answerTimeSettingAndTimeLimit();
};

void AssemblyWidgets::conditionGridAndDrawWithRange() {
    guitest::Road r;
    QVERIFY(r.start(kDrawBank));
    QWidget& w = r.window;
    r.controller->openAssemblyPanel();
    AssemblyPanel* panel = r.controller->assemblyPanel();
    QVERIFY(panel->isVisible());
    auto* type = child<QComboBox>(panel, "ComboBox9");
    auto* difficulty = child<QComboBox>(panel, "ComboBox8");
    auto* count = child<QLineEdit>(panel, "Edit2");
    auto* grid = child<QTableWidget>(panel, "StringGrid4");
    QVERIFY(type && difficulty && count && grid);
    // The bank's own types replace the list.
    QCOMPARE(type->count(), 2);
    QCOMPARE(type->itemText(0), QStringLiteral("单项选择题"));
    QCOMPARE(count->text(), QStringLiteral("1"));
    QCOMPARE(grid->horizontalHeaderItem(3)->text(), QStringLiteral("实际取题数"));

    // Two conditions, then a third that is deleted again; a count that is no number becomes "0".
    type->setEditText(QStringLiteral("单项选择题"));
    count->setText(QStringLiteral("3"));
    QTest::mouseClick(child<QPushButton>(&w, "Button5"), Qt::LeftButton);
    type->setEditText(QStringLiteral("判断题"));
    difficulty->setEditText(QStringLiteral("易"));
    count->setText(QStringLiteral("9"));
    QTest::mouseClick(child<QPushButton>(&w, "Button5"), Qt::LeftButton);
    type->setEditText(QString());
    difficulty->setEditText(QString());
    // The count box takes digits only, as they are typed.
    count->clear();
    QTest::keyClicks(count, QStringLiteral("x"));
    QCOMPARE(count->text(), QString());
    QTest::mouseClick(child<QPushButton>(&w, "Button5"), Qt::LeftButton);
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(cell(grid, 2, 2), QStringLiteral("0"));
    // "删除条件" with no row selected deletes nothing.
    grid->clearSelection();
    QTest::mouseClick(child<QPushButton>(&w, "Button6"), Qt::LeftButton);
    QCOMPARE(grid->rowCount(), 3);
    grid->selectRow(2);
    QTest::mouseClick(child<QPushButton>(&w, "Button6"), Qt::LeftButton);
    QCOMPARE(grid->rowCount(), 2);

    // Range "未做试题" on an empty answer sheet: every question is eligible. 3 of 5 单选, both easy 判断.
    child<QComboBox>(panel, "ComboBox4")->setCurrentIndex(1);
    QTest::mouseClick(child<QPushButton>(&w, "Button54"), Qt::LeftButton);
    QVERIFY2(r.prompter.messages.isEmpty(), qPrintable(r.prompter.messages.join('|')));
    QCOMPARE(r.controller->questions().size(), 5);
    QCOMPARE(cell(grid, 0, 3), QStringLiteral("3"));
    QCOMPARE(cell(grid, 1, 3), QStringLiteral("2"));
    QVERIFY(!panel->isVisible()); // the panel closes with the paper shown
    QVERIFY(guitest::waitState(r.controller->session(), PaperSession::State::Answering));
    QVERIFY(r.view->hasDocument());
    QVERIFY(!QFile::exists(r.controller->assembler().workingPaperPath()));
}

void AssemblyWidgets::takePasswordBeforePractice() {
    guitest::Road r;
    BankSettings settings;
    settings.contacts.email.clear();
    settings.contacts.tel = QStringLiteral("010-1234");
    QVERIFY(r.start(kPasswordBank, settings));
    PasswordDialog* dialog = r.controller->passwordDialog();

    QVERIFY(!r.controller->openNodePractice());
    QVERIFY(dialog->isVisible());
    QVERIFY(!r.view->hasDocument());
    QVERIFY(child<QLabel>(dialog, "TelLine")->isVisible());
    QVERIFY(child<QLabel>(dialog, "TelLine")->text().contains(QStringLiteral("010-1234")));
    QVERIFY(!child<QLabel>(dialog, "EmailLine")->isVisible()); // a line without value is hidden
    QVERIFY(child<QLabel>(dialog, "QqLine")->text().contains(QStringLiteral("QQ客服：")));

    auto* edit = child<QLineEdit>(dialog, "PasswordEdit");
    edit->setText(QStringLiteral("0000"));
    QTest::mouseClick(child<QPushButton>(dialog, "ConfirmButton"), Qt::LeftButton);
    QCOMPARE(r.prompter.messages.value(0), QStringLiteral("密码错误"));
    QVERIFY(dialog->isVisible());
    QVERIFY(!r.view->hasDocument());

    edit->setText(QStringLiteral("1234"));
    QTest::mouseClick(child<QPushButton>(dialog, "ConfirmButton"), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(r.controller->questions().size(), 2); // the practice paper was opened by the accepted password
    QVERIFY(guitest::waitState(r.controller->session(), PaperSession::State::Answering));
    QVERIFY(r.view->hasDocument());
    // Saved, but not in the clear.
    const QString saved =
        readinifile(r.paths.savedPasswordFile, QStringLiteral("PASS01"), QString(), QStringLiteral("opmm"));
    QVERIFY(saved.startsWith(QStringLiteral("sha256$")));
    // Accepted for the rest of the run: no dialog the next time.
    QVERIFY(r.controller->openNodePractice());
}

void AssemblyWidgets::answerTimeSettingAndTimeLimit() {
    guitest::Road r;
    QVERIFY(r.start(kDrawBank));
    FakeClock clock;
    r.controller->setClock(clock);
    QWidget* bar = r.controller->paperBar();
    auto* edit = child<QLineEdit>(bar, "Edit3");
    auto* setting = child<QWidget>(bar, "Panel70");

    // "设置": the panel with the limit in minutes; "确定" with no number changes nothing.
    QTest::mouseClick(child<QPushButton>(bar, "Button86"), Qt::LeftButton);
    QVERIFY(setting->isVisible());
    QCOMPARE(edit->text(), QStringLiteral("0"));
    // Letters do not get into the box; an empty box gets a Chinese message.
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("a1b"));
    QCOMPARE(edit->text(), QStringLiteral("1"));
    edit->clear();
    QTest::mouseClick(child<QPushButton>(bar, "Button87"), Qt::LeftButton);
    QVERIFY(!setting->isVisible());
    QCOMPARE(r.prompter.messages, QStringList{kMsgMinutesNotNumber});
    QCOMPARE(r.controller->answerClock().limitSeconds(), 0);
    QVERIFY(!child<QLabel>(bar, "Panel48")->isVisible());
    QTest::mouseClick(child<QPushButton>(bar, "Button86"), Qt::LeftButton);
    edit->setText(QStringLiteral("1"));
    QTest::mouseClick(child<QPushButton>(bar, "Button87"), Qt::LeftButton);
    QCOMPARE(r.controller->answerClock().limitSeconds(), 60);
    QCOMPARE(child<QLabel>(bar, "Panel48")->text(), QStringLiteral("答题时间:1分钟"));
    QVERIFY(child<QLabel>(bar, "Panel48")->isVisible());
    r.prompter.clear();

    // A one-minute paper grades itself on the tick that counts 61 seconds.
    PaperSession& session = r.controller->session();
    QVERIFY(r.controller->openNodePractice());
    QVERIFY(guitest::waitState(session, PaperSession::State::Answering));
    QVERIFY(r.controller->clockTimer().isActive());
    clock.t = clock.t.addSecs(60);
    session.tick();
    QVERIFY(r.prompter.messages.isEmpty());
    QCOMPARE(child<QLabel>(bar, "Panel25")->text(), QStringLiteral("剩余 0:0:0")); // the time left
    clock.t = clock.t.addSecs(1);
    session.tick();
    // The time-up is said before the grading's own question.
    QCOMPARE(r.prompter.shown.value(0), kMsgTimeUp);
    QCOMPARE(r.prompter.shown.value(1), QStringLiteral("批改后成绩是否写入统计？"));
    QVERIFY(guitest::waitState(session, PaperSession::State::Reviewing));
    QVERIFY(r.prompter.shown.value(2).startsWith(QStringLiteral("得分：")));
    QVERIFY(!r.controller->answerClock().clockRunning());
    QVERIFY(!r.controller->clockTimer().isActive());

    // A limit tick that comes while the next paper loads grades nothing: the old attempt ended when its
    // page was replaced, the load holds the busy guard, and the new paper starts its own attempt.
    QVERIFY(r.controller->openNodePractice());
    QVERIFY(guitest::waitState(session, PaperSession::State::Answering));
    r.prompter.clear();
    clock.t = clock.t.addSecs(61);
    QVERIFY(r.controller->openNodePractice());
    QVERIFY(r.controller->isBusy());
    session.tick();
    QVERIFY(guitest::waitState(session, PaperSession::State::Answering));
    session.tick();
    QVERIFY2(r.prompter.shown.isEmpty(), qPrintable(r.prompter.shown.join('|')));
    QVERIFY(r.controller->answerClock().clockRunning());
    QVERIFY(r.controller->answerClock().watchRunning());
}

GUITEST_CLASS(AssemblyWidgets)
#include "assemblywidgets_test.moc"
