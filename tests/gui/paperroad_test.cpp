// The road of a paper in the real web view: a chapter of every kind opens as its practice paper, is
// answered through the page, graded with statistics, and leaves the answer sheet, the statistics, the score
// record and its question list behind; "重新答题" clears the page again.
#include "answering/ui/paperbar.h"
#include "app/runpaths.h"
#include "app/ui/papercontroller.h"
#include "base/ui/webview.h"
#include "browse/chaptertree.h"
#include "guitest.h"
#include "guitest_classes.h"
#include "paperroad.h"
#include "store/answerdbs.h"
#include "store/datamodule.h"
#include "store/secrets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>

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

} // namespace

class PaperRoad : public QObject {
    Q_OBJECT
private slots:
    void practicePaperAnsweredGradedAndRedone();
    void readerWindowOpensTheSelectedChapter();
    void damagedAnswerDatabaseIsKeptAndPracticeGoesOn();
};

void PaperRoad::practicePaperAnsweredGradedAndRedone() {
    guitest::Road r;
    QVERIFY(r.start(kEveryKindBank));

    // Selecting the chapter opens its practice paper: 6 main questions and 2 sub-questions.
    QVERIFY(r.controller->openNodePractice());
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
    const GradingResult g = r.controller->grade();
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
    const auto inputs = r.view->readInputs({single + "_B", blank + "_text"});
    QVERIFY(!inputs.value(single + "_B").checked);
    QCOMPARE(inputs.value(blank + "_text").value, QString());
    QVERIFY(!r.shown(single + "_RIGHT"));
    QVERIFY(r.controller->answerClock().clockRunning());
}

// The reader window: the start-up opens the selected chapter's practice paper in ansiweb1, under the paper
// bar, and "批改试卷" grades it.
void PaperRoad::readerWindowOpensTheSelectedChapter() {
    QTemporaryDir dir;
    const QString yaml = QString::fromUtf8(kEveryKindBank)
                             .replace(QStringLiteral("    key: c1\n"),
                                      QStringLiteral("    key: c1\n  - text: 第二章\n    key: c2\n"));
    QVERIFY(guitest::buildBank(yaml, dir.path()));
    guitest::Reader reader(dir.path() + QStringLiteral("/"));
    QVERIFY(reader.start());
    QVERIFY(reader.waitSettled());
    QVERIFY2(reader.prompter.messages.isEmpty(), qPrintable(reader.prompter.messages.join('|')));
    PaperController* paper = reader.window->paperController();
    QVERIFY(paper);
    QCOMPARE(paper->questions().size(), 8);
    QVERIFY(reader.window->paperView()->hasDocument());
    for (const char* name :
         {"Panel74", "BitBtn1", "BitBtn2", "BitBtn3", "BitBtn5", "Panel25", "Panel69", "Panel4"})
        QVERIFY2(reader.window->findChild<QWidget*>(QString::fromLatin1(name)), name);

    reader.prompter.answers = {false};
    QTest::mouseClick(reader.window->findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
    QCOMPARE(reader.prompter.shown.value(1), QStringLiteral("得分：0分 答对：0题 答错：7题\r\n还需努力"));
}

// An answer database that is no database any more: the reader names it, keeps it beside under a new name
// and shows the paper on a fresh one.
void PaperRoad::damagedAnswerDatabaseIsKeptAndPracticeGoesOn() {
    QTemporaryDir dir;
    QVERIFY(guitest::buildBank(QString::fromUtf8(kEveryKindBank), dir.path()));
    guitest::Reader reader(dir.path() + QStringLiteral("/"));
    const QString answerDb = sj::userdb::answerPath(reader.paths.tempRoot, QStringLiteral("ROAD01"));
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

GUITEST_CLASS(PaperRoad)
#include "paperroad_test.moc"
