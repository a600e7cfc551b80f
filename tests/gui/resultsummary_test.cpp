// SPDX-License-Identifier: GPL-3.0-or-later
// The result summary of a graded paper in the reader window: counts apart, the accuracy per kind, links
// that jump to the missed questions, and "错题重练" that gives a paper of exactly those questions.
#include "answering/selfmarking.h"
#include "answering/ui/navigatorbar.h"
#include "app/ui/papercontroller.h"
#include "base/ui/webview.h"
#include "guitest.h"
#include "guitest_classes.h"
#include "store/datamodule.h"
#include "store/sqlengine.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace sj;

namespace {

const char* kResultBank = R"(
bank:
  id: RESULT01
tree:
  - text: 第一章
    key: c1
questions:
  - {chapter: c1, kind: 单选, number: "00001", score: 2, question: 第一题, answer: A}
  - {chapter: c1, kind: 单选, number: "00002", score: 2, question: 第二题, answer: B}
  - {chapter: c1, kind: 单选, number: "00003", score: 2, question: 第三题, answer: C}
  - {chapter: c1, kind: 判断, number: "00004", score: 1, question: 第四题, answer: 对}
  - {chapter: c1, kind: 填空, number: "00005", score: 3, question: 第五题, answer: beijing}
remarks:
  - {below: 101, text: 很好}
)";

const char* kWrittenBank = R"(
bank:
  id: RESULT02
tree:
  - text: 第一章
    key: c1
questions:
  - {chapter: c1, kind: 单选, number: "00001", score: 2, question: 第一题, answer: A}
  - {chapter: c1, kind: 简答, number: "00002", score: 8, question: 简述光合作用, answer: 光能变为化学能}
remarks:
  - {below: 101, text: 很好}
)";

} // namespace

class ResultSummaryWindow : public QObject {
    Q_OBJECT
private slots:
    void summaryCountsLinksAndPractisesTheMissedQuestions();
    void writtenAnswersAreMarkedByTheStudentThroughThePage();
};

void ResultSummaryWindow::summaryCountsLinksAndPractisesTheMissedQuestions() {
    QTemporaryDir dir;
    QVERIFY(guitest::buildBank(QString::fromUtf8(kResultBank), dir.path()));
    guitest::Reader reader(dir.path() + QStringLiteral("/"));
    QVERIFY(reader.start());
    QVERIFY(reader.waitSettled());
    WebView* view = reader.window->paperView();
    PaperController* paper = reader.window->paperController();
    QTRY_VERIFY(view->hasDocument());
    QTRY_COMPARE(paper->session().state(), PaperSession::State::Answering);
    QStringList choice;
    QString judgement, blank;
    for (const PaperQuestion& q : paper->questions()) {
        if (q.txmark == QStringLiteral("单选")) choice << q.id;
        if (q.txmark == QStringLiteral("判断")) judgement = q.id;
        if (q.txmark == QStringLiteral("填空")) blank = q.id;
    }
    QCOMPARE(choice.size(), 3);
    // First right, second wrong, third right; the judgement and the blank unanswered.
    const auto tick = [&](const QString& element) {
        guitest::evaluate(view, QStringLiteral("document.getElementById('%1').checked=true;").arg(element));
    };
    const QString letters[] = {QStringLiteral("A"), QStringLiteral("D"), QStringLiteral("C")};
    for (int i = 0; i < 3; ++i)
        tick(choice[i] + u'_' + letters[i]);

    // The navigator counts the answers as they are given.
    NavigatorBar* nav = paper->navigatorBar();
    QTRY_COMPARE(nav->caption()->text(), QStringLiteral("已答 3/5"));
    QVERIFY(nav->isVisible());
    QCOMPARE(nav->cell(4)->accessibleName(), QStringLiteral("第4题 未答"));

    reader.prompter.answers = {false}; // "批改后成绩是否写入统计？"
    QTest::mouseClick(reader.window->findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
    QTRY_VERIFY(paper->result().shown());
    // The score message stays as it was.
    QTRY_VERIFY(reader.prompter.shown.join(u'|').contains(QStringLiteral("得分：4分")));

    const auto text = [&](const QString& js) { return guitest::evaluate(view, js).toString(); };
    QTRY_VERIFY(
        !text(QStringLiteral("(function(e){return e?e.innerText:''})(document.getElementById('sjresult'))"))
             .isEmpty());
    const QString summary = text(QStringLiteral("document.getElementById('sjresult').innerText"));
    QVERIFY2(summary.contains(QStringLiteral("得分：4 / 10 分（40%）")), qPrintable(summary));
    QVERIFY2(summary.contains(QStringLiteral("答对 2 题　答错 1 题　未答 2 题")), qPrintable(summary));
    // The summary stands above the paper's title.
    QVERIFY(guitest::evaluate(view,
                              QStringLiteral("!!(document.getElementById('sjresult').compareDocumentPosition("
                                             "document.getElementById('lztesttitle')) & 4)"))
                .toBool());
    // Per kind: 单选 2 of 3.
    const QString kinds = text(QStringLiteral("document.getElementById('sjresult_kinds').innerText"));
    QVERIFY2(kinds.contains(QStringLiteral("66.7%")), qPrintable(kinds));
    // The missed links name exactly the wrong and unanswered questions, and a click jumps in the page.
    const QString hrefs = text(QStringLiteral("Array.from(document.querySelectorAll('#sjresult_missed "
                                              "a')).map(a=>a.getAttribute('href')).join(',')"));
    QCOMPARE(hrefs, QStringLiteral("#%1,#%2,#%3").arg(choice[1], judgement, blank));
    const QUrl page = view->url();
    guitest::evaluate(view, QStringLiteral("window.scrollTo(0,0);"));
    view->resize(900, 200);
    QVERIFY(guitest::clickInPage(view, QStringLiteral("#sjresult_missed a:last-child")));
    QTRY_COMPARE(view->url().fragment(), blank);
    QCOMPARE(view->url().adjusted(QUrl::RemoveFragment), page.adjusted(QUrl::RemoveFragment));
    QCOMPARE(paper->session().state(), PaperSession::State::Reviewing);

    // After grading the navigator tells right from wrong; a click on a cell jumps to its question.
    QTRY_COMPARE(nav->cell(2)->accessibleName(), QStringLiteral("第2题 答错"));
    QCOMPARE(nav->cell(1)->accessibleName(), QStringLiteral("第1题 答对"));
    QCOMPARE(nav->cell(5)->accessibleName(), QStringLiteral("第5题 未答"));
    guitest::evaluate(view, QStringLiteral("window.scrollTo(0,0);"));
    QTest::mouseClick(nav->cell(5), Qt::LeftButton);
    QTRY_VERIFY(guitest::evaluate(view, QStringLiteral("window.scrollY")).toDouble() > 0);

    // "错题重练": a paper of exactly the missed questions.
    QVERIFY(guitest::clickInPage(view, QStringLiteral("#sjresult_practise")));
    QTRY_COMPARE(paper->session().state(), PaperSession::State::Answering);
    QSet<QString> ids;
    for (const PaperQuestion& q : paper->questions())
        ids.insert(q.id);
    QCOMPARE(ids, (QSet<QString>{choice[1], judgement, blank}));
    QTRY_VERIFY(!guitest::evaluate(view, QStringLiteral("!!document.getElementById('sjresult')")).toBool());
}

// Self-marking through the real window: the setting in the paper bar, the reference answer and the two
// links on the graded page; "判为正确" makes the 简答 right in the score, the summary, the answer sheet and
// the score record.
void ResultSummaryWindow::writtenAnswersAreMarkedByTheStudentThroughThePage() {
    QTemporaryDir dir;
    QVERIFY(guitest::buildBank(QString::fromUtf8(kWrittenBank), dir.path()));
    guitest::Reader reader(dir.path() + QStringLiteral("/"));
    QVERIFY(reader.start());
    QVERIFY(reader.waitSettled());
    WebView* view = reader.window->paperView();
    PaperController* paper = reader.window->paperController();
    QTRY_COMPARE(paper->session().state(), PaperSession::State::Answering);
    auto* setting = reader.window->findChild<QCheckBox*>(QStringLiteral("selfMarking"));
    QVERIFY(setting && setting->isVisible());
    QVERIFY(!setting->isChecked()); // off by default
    QTest::mouseClick(setting, Qt::LeftButton, {}, QPoint(8, setting->height() / 2));
    QVERIFY(setting->isChecked());
    QVERIFY(paper->session().selfMarkingOn());

    QString choice, written;
    for (const PaperQuestion& q : paper->questions())
        (q.txmark == QStringLiteral("单选") ? choice : written) = q.id;
    guitest::evaluate(view, QStringLiteral("document.getElementById('%1_A').checked=true;"
                                           "document.getElementById('%2_text').value='把光能转成化学能';")
                                .arg(choice, written));
    reader.prompter.answers = {true}; // "批改后成绩是否写入统计？": yes
    QVERIFY(guitest::gradeAndWait(paper->session()).graded);
    QCOMPARE(paper->session().lastGrading().rightCount, 1);
    const QString row = written + QStringLiteral("_SELFMARK");
    QTRY_VERIFY(guitest::evaluate(view, QStringLiteral("!!document.getElementById('%1')").arg(row)).toBool());
    // The reference answer is shown beside the links.
    QVERIFY(
        guitest::evaluate(
            view, QStringLiteral("document.getElementById('%1_RIGHTDA').style.display!='none'").arg(written))
            .toBool());

    auto* tree = reader.window->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    QTreeWidgetItem* chapter = tree->topLevelItem(0);
    QTRY_COMPARE(chapter->text(1), QStringLiteral("2/2 · 50%"));

    QVERIFY(guitest::clickInPage(view, QStringLiteral("tr[id=\"%1\"] a").arg(row)));
    QTRY_COMPARE(paper->session().lastGrading().rightCount, 2);
    QCOMPARE(paper->session().lastGrading().score, 10.0);
    QTRY_VERIFY(guitest::evaluate(view, QStringLiteral("document.getElementById('sjresult').innerText"))
                    .toString()
                    .contains(QStringLiteral("得分：10 / 10 分（100%）")));
    QTRY_VERIFY(
        guitest::evaluate(
            view, QStringLiteral("document.getElementById('%1_RIGHT').style.display!='none'").arg(written))
            .toBool());
    ResultSet sheet = reader.dm->answers().query(QStringLiteral("select anspg from sjda where tmid=?"),
                                                 {written.toLongLong()});
    sheet.first();
    QCOMPARE(sheet.value(0).toString(), QStringLiteral("对"));
    ResultSet record = reader.dm->answers().query(
        QStringLiteral("select stucj,rightnum,errornum from stucj order by id desc"));
    record.first();
    QCOMPARE(record.value(0).toDouble(), 10.0);
    QCOMPARE(record.value(1).toInt(), 2);
    QCOMPARE(record.value(2).toInt(), 0);
    // The question tree's progress reads the sheet again.
    QTRY_COMPARE(chapter->text(1), QStringLiteral("2/2 · 100%"));

    // The setting is kept for the next start.
    QVERIFY(readSelfMarking(paper->zoomSettingsPath()));
}

GUITEST_CLASS(ResultSummaryWindow)
#include "resultsummary_test.moc"
