// SPDX-License-Identifier: GPL-3.0-or-later
// The road of a paper in the real web view: a chapter of every kind opens as its practice paper, is
// answered through the page, graded with statistics, and leaves the answer sheet, the statistics, the score
// record and its question list behind; "重新答题" clears the page again.
#include "answering/ui/paperbar.h"
#include "answeringfakes.h"
#include "app/runpaths.h"
#include "app/ui/maintoolbar.h"
#include "app/ui/mainwindow.h"
#include "app/ui/papercontroller.h"
#include "assembly/ui/assemblypanel.h"
#include "assembly/ui/passworddialog.h"
#include "base/ui/appfilters.h"
#include "base/ui/webview.h"
#include "browse/chaptertree.h"
#include "guitest.h"
#include "guitest_classes.h"
#include "paperroad.h"
#include "store/answerdbs.h"
#include "store/datamodule.h"
#include "store/secrets.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace sj;

namespace {

const char* kEveryKindBank = R"(
bank:
  id: ROAD01
tree:
  - text: 第一章
    key: c1
questions:
  - {chapter: c1, kind: 单选, number: "00001", score: 2, question: 单选题, answer: B}
  - {chapter: c1, kind: 多选, number: "00002", score: 2, question: 多选题, answer: AC}
  - {chapter: c1, kind: 判断, number: "00003", score: 2, question: 判断题, answer: 错}
  - {chapter: c1, kind: 填空, number: "00004", score: 2, question: 填空题, answer: 北京}
  - {chapter: c1, kind: 简答, number: "00005", score: 2, question: 简答题, answer: 因为如此}
  - chapter: c1
    kind: 其它
    number: "00006"
    question: 阅读下文
    answer: 见各小题
    subquestions:
      - {kind: 单选, score: 3, question: 第一小题, answer: D}
      - {kind: 填空, score: 3, question: 第二小题, answer: 三}
remarks:
  - {below: 60, text: 还需努力}
  - {below: 101, text: 很好}
)";

// A protected chapter, a copyable one, and one behind the take-questions password.
const char* kThreeChapterBank = R"(
bank:
  id: ROAD02
  passwords:
    take: "1234"
tree:
  - {text: 保密章, key: c1, flags: [no_copy]}
  - {text: 公开章, key: c2}
  - {text: 加密章, key: c3, flags: [take_password]}
questions:
  - {chapter: c1, kind: 单选, question: 保密题, answer: A}
  - {chapter: c2, kind: 判断, question: 公开题一, answer: 对}
  - {chapter: c2, kind: 填空, question: 公开题二, answer: 北京}
  - {chapter: c3, kind: 单选, question: 加密题, answer: B}
remarks:
  - {below: 101, text: 很好}
)";

QByteArray pageOf(PaperController* paper) {
    QFile f(paper->lastBuild().pagePath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The main questions of chapter c1's practice, as the bank's query gives them.
QList<qlonglong> practiceOfC1(sj::Tdm1& dm) {
    const ResultSet byQuery = dm.bank().query(QStringLiteral(
        "select id from tk where glid=0 and jddata='c1' and id=fsdi order by stps,username,id"));
    QList<qlonglong> ids;
    for (int r = 0; r < byQuery.rowCount(); ++r)
        ids << byQuery.valueAt(r, 0).toLongLong();
    return ids;
}

} // namespace

class PaperRoad : public QObject {
    Q_OBJECT
private slots:
    void practicePaperAnsweredGradedAndRedone();
    void readerWindowOpensTheSelectedChapter();
    void damagedAnswerDatabaseIsKeptAndPracticeGoesOn();
    void linksOpenOutsideAndThePaperStays();
    void eachPaperKeepsItsOwnProtectionAndName();
    void timeLimitRunsOutWhileTheBackupDialogIsOpen();
};

void PaperRoad::practicePaperAnsweredGradedAndRedone() {
    guitest::Road r;
    QVERIFY(r.start(kEveryKindBank));

    // Selecting the chapter opens its practice paper: 6 main questions and 2 sub-questions.
    QVERIFY(r.controller->openNodePractice());
    QVERIFY(guitest::waitState(r.controller->session(), PaperSession::State::Answering));
    QVERIFY2(r.prompter.messages.isEmpty(), qPrintable(r.prompter.messages.join('|')));
    QCOMPARE(r.controller->questions().size(), 8);
    QVERIFY(r.view->hasDocument());
    QVERIFY(r.controller->answerClock().clockRunning());
    QCOMPARE(r.controller->paperBar()->findChild<QLabel*>(QStringLiteral("Panel25"))->text(),
             QStringLiteral("0:0:0"));

    // Answer through the page: right on 单选, 多选 (ticked C before A), 判断, 填空, the sub-question 单选;
    // wrong on 简答 (a trailing space) and the sub-question 填空 (left empty).
    const QString single = r.idOf(QStringLiteral("单选")), multi = r.idOf(QStringLiteral("多选")),
                  judge = r.idOf(QStringLiteral("判断")), blank = r.idOf(QStringLiteral("填空")),
                  essay = r.idOf(QStringLiteral("简答")), subChoice = r.idOf(QStringLiteral("单选"), true),
                  subBlank = r.idOf(QStringLiteral("填空"), true);
    for (const QString& id : {single, multi, judge, blank, essay, subChoice, subBlank})
        QVERIFY(!id.isEmpty());
    r.check(single + "_B");
    r.check(multi + "_C");
    r.check(multi + "_A");
    r.check(judge + "_B");
    r.type(blank + "_text", QStringLiteral("北京"));
    r.type(essay + "_text", QStringLiteral("因为如此 "));
    r.check(subChoice + "_D");

    r.prompter.answers = {true}; // "批改后成绩是否写入统计？"
    r.prompter.clear();
    const GradingResult g = guitest::gradeAndWait(r.controller->session());
    QVERIFY2(g.graded && !g.failed, qPrintable(g.message));
    QCOMPARE(g.rightCount, 5);
    QCOMPARE(g.wrongCount, 2);
    QCOMPARE(g.total, 16.0);
    QCOMPARE(g.score, 11.0);
    QCOMPARE(r.prompter.shown.value(0), QStringLiteral("批改后成绩是否写入统计？"));
    QCOMPARE(r.prompter.shown.value(1), QStringLiteral("得分：11分 答对：5题 答错：2题\r\n还需努力"));
    QVERIFY(!r.controller->answerClock().clockRunning());

    // The page: marks and the correct answers shown.
    QVERIFY(r.shown(single + "_RIGHT"));
    QVERIFY(!r.shown(single + "_ERROR"));
    QVERIFY(r.shown(essay + "_ERROR"));
    QVERIFY(r.shown(single + "_RIGHTDA"));
    QCOMPARE(r.controller->grading().showAllCaption(), QStringLiteral("隐藏全部答案"));

    // The answer sheet, the statistics, the score record and its questions.
    Database answers, stats;
    QVERIFY(answers.open(r.paths.answerDbPath, Secrets::get().answers));
    QVERIFY(stats.open(r.paths.statsDbPath, Secrets::get().statsPassword(QStringLiteral("ROAD01"))));
    struct Sheet {
        QString id, anspg, userans1;
    };
    for (const Sheet& s : {Sheet{single, "对", "B"}, Sheet{multi, "对", "AC"}, Sheet{judge, "对", "B"},
                           Sheet{blank, "对", "北京"}, Sheet{essay, "错", "因为如此 "},
                           Sheet{subChoice, "对", "D"}, Sheet{subBlank, "错", ""}}) {
        ResultSet row = answers.query(QStringLiteral("select * from sjda where tmid=?"), {s.id.toLongLong()});
        QCOMPARE(row.rowCount(), 1);
        QCOMPARE(row.asString(QStringLiteral("anspg")), s.anspg);
        QCOMPARE(row.asString(QStringLiteral("userans1")), s.userans1);
        QCOMPARE(row.asString(QStringLiteral("ttbz")), QStringLiteral("3"));
    }
    // tjsj for the standard kinds (单选, 多选, 判断 and the sub-question 单选); otherdb for 填空 and 简答.
    QCOMPARE(r.count(stats, QStringLiteral("select * from tjsj")), 4);
    ResultSet multiStats =
        stats.query(QStringLiteral("select * from tjsj where tmid=?"), {multi.toLongLong()});
    QCOMPARE(multiStats.asInt(QStringLiteral("dtnum")), 1);
    QCOMPARE(multiStats.asInt(QStringLiteral("ddnum")), 1);
    QCOMPARE(multiStats.asInt(QStringLiteral("anum")), 1);
    QCOMPARE(multiStats.asInt(QStringLiteral("cnum")), 1);
    QCOMPARE(multiStats.asInt(QStringLiteral("bnum")), 0);
    QCOMPARE(r.count(stats, QStringLiteral("select * from otherdb")), 3);
    ResultSet essayStats =
        stats.query(QStringLiteral("select * from otherdb where tmid=?"), {essay.toLongLong()});
    QCOMPARE(essayStats.asString(QStringLiteral("userans1")), QStringLiteral("因为如此 "));
    QCOMPARE(essayStats.asString(QStringLiteral("rightda1")), QStringLiteral("因为如此"));

    ResultSet score = answers.query(QStringLiteral("select * from stucj"));
    QCOMPARE(score.rowCount(), 1);
    QCOMPARE(score.asString(QStringLiteral("sjname")), QStringLiteral("第一章"));
    QCOMPARE(score.asDouble(QStringLiteral("stucj")), 11.0);
    QCOMPARE(score.asInt(QStringLiteral("rightnum")), 5);
    QCOMPARE(score.asInt(QStringLiteral("errornum")), 2);
    QCOMPARE(r.count(answers, QStringLiteral("select * from sjrecord where sjid=?"),
                     {QString::number(score.asInt(QStringLiteral("id")))}),
             8);

    // "重新答题": inputs empty, marks gone, the clock runs again.
    QVERIFY(r.controller->redo());
    const auto inputs = guitest::readInputs(r.view, {single + "_B", blank + "_text"});
    QVERIFY(!inputs.value(single + "_B").checked);
    QCOMPARE(inputs.value(blank + "_text").value, QString());
    QVERIFY(!r.shown(single + "_RIGHT"));
    QVERIFY(r.controller->answerClock().clockRunning());
}

// The reader window: the start-up opens the selected chapter's practice paper in ansiweb1, under the paper
// bar, and "批改试卷" grades it.
void PaperRoad::readerWindowOpensTheSelectedChapter() {
    const QString yaml = QString::fromUtf8(kEveryKindBank)
                             .replace(QStringLiteral("    key: c1\n"),
                                      QStringLiteral("    key: c1\n  - text: 第二章\n    key: c2\n"));
    // A bank made before banks were indexed by chapter: the query finds the chapter's questions all the same.
    {
        QTemporaryDir dir;
        sj::authoring::BuildOptions unindexed;
        unindexed.beforeCommit = [](Database& db) { db.exec(QStringLiteral("DROP INDEX tk_jddata")); };
        QVERIFY(guitest::buildBank(yaml, dir.path(), unindexed));
        guitest::Reader reader(dir.path() + QStringLiteral("/"));
        QVERIFY(reader.start());
        QVERIFY(reader.waitSettled());
        QVERIFY2(reader.prompter.messages.isEmpty(), qPrintable(reader.prompter.messages.join('|')));
        QList<qlonglong> shownMains;
        for (const PaperQuestion& q : reader.window->paperController()->questions())
            if (q.glid == QStringLiteral("0")) shownMains << q.id.toLongLong();
        QVERIFY(!shownMains.isEmpty());
        QCOMPARE(shownMains, practiceOfC1(*reader.dm));
    }

    QTemporaryDir dir;
    QVERIFY(guitest::buildBank(yaml, dir.path()));
    guitest::Reader reader(dir.path() + QStringLiteral("/"));
    QVERIFY(reader.start());
    QVERIFY(reader.waitSettled());
    QVERIFY2(reader.prompter.messages.isEmpty(), qPrintable(reader.prompter.messages.join('|')));
    PaperController* paper = reader.window->paperController();
    QVERIFY(paper);
    QCOMPARE(paper->questions().size(), 8);
    QVERIFY(reader.window->paperView()->hasDocument());
    // The chapter's paper is the query's list.
    QList<qlonglong> shownMains;
    for (const PaperQuestion& q : paper->questions())
        if (q.glid == QStringLiteral("0")) shownMains << q.id.toLongLong();
    QCOMPARE(shownMains, practiceOfC1(*reader.dm));
    for (const char* name :
         {"Panel74", "BitBtn1", "BitBtn2", "BitBtn3", "BitBtn5", "Panel25", "Panel69", "Panel4"})
        QVERIFY2(reader.window->findChild<QWidget*>(QString::fromLatin1(name)), name);

    reader.prompter.answers = {false};
    QTest::mouseClick(reader.window->findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
    QTRY_COMPARE(reader.prompter.shown.value(1), QStringLiteral("得分：0分 答对：0题 答错：7题\r\n还需努力"));

    // The assembly panel floats over the paper at (152, 1), without moving it, and its body drags it.
    const QRect viewBefore = reader.window->paperView()->geometry();
    paper->openAssemblyPanel();
    AssemblyPanel* panel = paper->assemblyPanel();
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->pos(), QPoint(152, 1));
    QCOMPARE(reader.window->paperView()->geometry(), viewBefore);
    QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(3, 3));
    QMouseEvent move(QEvent::MouseMove, QPointF(33, 23), panel->mapToGlobal(QPointF(33, 23)), Qt::LeftButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(panel, &move);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(33, 23));
    QCOMPARE(panel->pos(), QPoint(182, 21));
}

// Links in a paper open outside and the paper stays with its answers: a link inside a question's content,
// and the "错误反馈" link that asks for a new window.
void PaperRoad::linksOpenOutsideAndThePaperStays() {
    QTemporaryDir dir;
    QVERIFY(guitest::buildBank(QString::fromUtf8(kEveryKindBank), dir.path()));
    guitest::Reader reader(dir.path() + QStringLiteral("/"));
    QVERIFY(reader.start());
    QVERIFY(reader.waitSettled());
    WebView* view = reader.window->paperView();
    PaperController* paper = reader.window->paperController();
    QVERIFY(view->hasDocument());
    guitest::RecordingLinkOpener opener;
    view->setLinkOpener(&opener);
    QString blank;
    for (const PaperQuestion& q : paper->questions())
        if (q.txmark == QStringLiteral("填空") && !q.isSubQuestion()) blank = q.id;
    guitest::evaluate(view, QStringLiteral("document.getElementById('%1_text').value='北京';"
                                           "document.getElementById('%1').insertAdjacentHTML('beforeend',"
                                           "'<a id=\"outside\" href=\"https://example.org/more\">more</a>');")
                                .arg(blank));
    const QUrl page = view->url();

    QVERIFY(guitest::clickInPage(view, QStringLiteral("#outside")));
    QTRY_COMPARE(opener.opened.size(), 1);
    QCOMPARE(opener.opened[0], QUrl(QStringLiteral("https://example.org/more")));
    QVERIFY(guitest::clickInPage(view, QStringLiteral("a[target=_blank]")));
    QTRY_COMPARE(opener.opened.size(), 2);
    QVERIFY(opener.opened[1].toString().contains(QStringLiteral("opermark=geterror&tmid=")));

    QTest::qWait(200); // a navigation that got through would have started by now
    QCOMPARE(view->url(), page);
    QCOMPARE(guitest::readInputs(view, {blank + QStringLiteral("_text")})
                 .value(blank + QStringLiteral("_text"))
                 .value,
             QStringLiteral("北京"));
    reader.prompter.answers = {false};
    const GradingResult g = guitest::gradeAndWait(paper->session());
    QVERIFY2(g.graded && !g.failed, qPrintable(g.message));
    QCOMPARE(g.rightCount, 1);
}

// The no-copy rule and the score record's name follow the paper on screen, not the last chapter touched;
// opening a question chapter refills the hidden type box with its kinds.
void PaperRoad::eachPaperKeepsItsOwnProtectionAndName() {
    QTemporaryDir dir;
    QVERIFY(guitest::buildBank(QString::fromUtf8(kThreeChapterBank), dir.path()));
    guitest::Reader reader(dir.path() + QStringLiteral("/"));
    QVERIFY(reader.start());
    QVERIFY(reader.waitSettled());
    PaperController* paper = reader.window->paperController();
    auto* tree = reader.window->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    QVERIFY(tree);

    // The first chapter is protected: its page carries the no-copy script and the key filter is on.
    QVERIFY(pageOf(paper).contains("onselectstart"));
    QVERIFY(reader.window->protection()->isProtected());

    // The copyable chapter after it is copyable.
    tree->setCurrentItem(tree->topLevelItem(1));
    QTRY_COMPARE(paper->shownTitle(), QStringLiteral("公开章"));
    QVERIFY(guitest::waitState(paper->session(), PaperSession::State::Answering));
    QVERIFY(!pageOf(paper).contains("onselectstart"));
    QVERIFY(!reader.window->protection()->isProtected());
    const QComboBox* types = paper->assemblyPanel()->chapterTypes();
    QCOMPARE(types->count(), 3);
    QCOMPARE(types->itemText(0), QStringLiteral("全部题型"));

    // The password-protected chapter is selected and its dialog closed: the paper on screen is graded
    // under its own name.
    tree->setCurrentItem(tree->topLevelItem(2));
    QTRY_VERIFY(paper->passwordDialog()->isVisible());
    paper->passwordDialog()->findChild<QPushButton*>(QStringLiteral("CloseButton"))->click();
    reader.prompter.answers = {true};
    const GradingResult g = guitest::gradeAndWait(paper->session());
    QVERIFY2(g.graded, qPrintable(reader.prompter.messages.join('|')));
    Database answers;
    QVERIFY(answers.open(reader.paths.answerDbPath, Secrets::get().answers));
    ResultSet score = answers.query(QStringLiteral("select sjname from stucj"));
    QCOMPARE(score.asString(QStringLiteral("sjname")), QStringLiteral("公开章"));
}

// An answer database that is no database any more: the reader names it, keeps it beside under a new name
// and shows the paper on a fresh one.
void PaperRoad::damagedAnswerDatabaseIsKeptAndPracticeGoesOn() {
    QTemporaryDir dir;
    QVERIFY(guitest::buildBank(QString::fromUtf8(kEveryKindBank), dir.path()));
    guitest::Reader reader(dir.path() + QStringLiteral("/"));
    const QString answerDb = sj::userdb::answerPath(reader.paths.dataRoot, QStringLiteral("ROAD01"));
    QVERIFY(QDir().mkpath(QFileInfo(answerDb).absolutePath()));
    QFile damaged(answerDb);
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    QVERIFY(damaged.write(QByteArray(4096, 'x')) == 4096);
    damaged.close();

    QVERIFY(reader.start());
    QVERIFY(reader.waitSettled());
    QVERIFY(reader.shown);
    QCOMPARE(reader.prompter.messages.size(), 1);
    QVERIFY2(reader.prompter.messages[0].contains(answerDb), qPrintable(reader.prompter.messages[0]));
    PaperController* paper = reader.window->paperController();
    QVERIFY(paper);
    QCOMPARE(paper->questions().size(), 8);
    QVERIFY(reader.window->paperView()->hasDocument());
    const QStringList kept = QFileInfo(answerDb).dir().entryList({QStringLiteral("ROAD01.db1.damaged-*")});
    QCOMPARE(kept.size(), 1);
    QFile keptFile(QFileInfo(answerDb).dir().filePath(kept[0]));
    QVERIFY(keptFile.open(QIODevice::ReadOnly));
    QCOMPARE(keptFile.readAll(), QByteArray(4096, 'x'));
}

// A one-minute limit, "备份" opened at 45 s and its file dialog kept open past the minute: nothing is graded
// while the dialog is open, and the paper is graded once, as soon as it closed.
void PaperRoad::timeLimitRunsOutWhileTheBackupDialogIsOpen() {
    QTemporaryDir dir;
    QVERIFY(guitest::buildBank(QString::fromUtf8(kEveryKindBank), dir.path()));
    guitest::Reader reader(dir.path() + QStringLiteral("/"));
    QVERIFY(reader.start());
    QVERIFY(reader.waitSettled());
    PaperController* paper = reader.window->paperController();
    PaperSession& session = paper->session();
    sjtest::FakeClock clock;
    paper->setClock(clock);

    // "设置": one minute, for the next paper.
    QWidget* bar = paper->paperBar();
    QTest::mouseClick(bar->findChild<QPushButton*>(QStringLiteral("Button86")), Qt::LeftButton);
    bar->findChild<QLineEdit*>(QStringLiteral("Edit3"))->setText(QStringLiteral("1"));
    QTest::mouseClick(bar->findChild<QPushButton*>(QStringLiteral("Button87")), Qt::LeftButton);
    QVERIFY(paper->openNodePractice());
    QVERIFY(guitest::waitState(session, PaperSession::State::Answering));
    QVERIFY(paper->answerClock().watchRunning());
    auto* clockText = bar->findChild<QLabel*>(QStringLiteral("Panel25"));
    clock.advance(45);
    QTRY_COMPARE(clockText->text(), QStringLiteral("剩余 0:0:15")); // the time left of the minute

    const QString backupFile = dir.filePath(QStringLiteral("answers"));
    reader.prompter.clear();
    reader.prompter.files = {backupFile};
    reader.prompter.answers = {true}; // "批改后成绩是否写入统计？"
    bool ranOut = false;
    reader.prompter.whileChoosingFile = [&](const QString&) {
        reader.prompter.whileChoosingFile = nullptr;
        // The dialog's own loop runs the clock's timer meanwhile: the minute runs out.
        clock.advance(20);
        QTRY_VERIFY(session.timeUpPending());
        QVERIFY(reader.prompter.questions.isEmpty()); // nothing is graded while the dialog is open
        ranOut = true;
    };
    QTest::mouseClick(reader.window->toolBar()->button(ToolButton::Backup), Qt::LeftButton);
    QVERIFY(ranOut);
    QVERIFY(QFile::exists(backupFile + QStringLiteral(".db")));

    // The dialog closed: the paper is graded, once.
    QVERIFY(guitest::waitState(session, PaperSession::State::Reviewing));
    QVERIFY(!session.timeUpPending());
    clock.advance(120);
    session.tick();
    guitest::settle();
    QCOMPARE(reader.prompter.questions, QStringList{kAskWriteStats});
    QCOMPARE(reader.prompter.messages.filter(QStringLiteral("得分：")).size(), 1);
    Database answers;
    QVERIFY(answers.open(reader.paths.answerDbPath, Secrets::get().answers));
    QCOMPARE(answers.query(QStringLiteral("select * from stucj")).rowCount(), 1);
    QVERIFY(!paper->answerClock().watchRunning());
}

GUITEST_CLASS(PaperRoad)
#include "paperroad_test.moc"
