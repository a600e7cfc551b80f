// SPDX-License-Identifier: GPL-3.0-or-later
// Drafts in the reader window: an answer typed in one chapter's paper survives a switch to another chapter
// and back (with its clock), the reader killed mid-paper and the next start ("继续上次的试卷"), a reload for
// the page's look, and "重新答题" asks before it clears typed answers. (A close and the next start:
// actionsanswer_test.cpp, in the real message box.)
#include "app/draftkeeper.h"
#include "app/ui/papercontroller.h"
#include "base/ui/webview.h"
#include "browse/ui/treepanel.h"
#include "guitest.h"
#include "guitest_classes.h"
#include "paper/ui/appearancepanel.h"

#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

using namespace sj;

namespace {

const char* kTwoChapters = R"(
bank:
  id: DRAFT01
tree:
  - text: 第一章
    key: c1
  - text: 第二章
    key: c2
questions:
  - {chapter: c1, kind: 简答, number: "00001", score: 2, question: 第一题, answer: one}
  - {chapter: c2, kind: 简答, number: "00002", score: 2, question: 第二题, answer: two}
)";

QString essayId(PaperController* paper) {
    for (const PaperQuestion& q : paper->questions())
        if (q.txmark == QStringLiteral("简答")) return q.id + QStringLiteral("_text");
    return {};
}

QString valueIn(WebView* view, const QString& element) {
    return guitest::readInputs(view, {element}).value(element).value;
}

int nodeOf(MainWindow* window, const QString& text) {
    const QTreeWidget* tree = window->treePanel()->view(TreeKind::Question);
    for (int i = 0;; ++i) {
        QTreeWidgetItem* item = window->treePanel()->item(TreeKind::Question, i);
        if (!item) return -1;
        if (item->text(0) == text) return i;
        if (i > tree->topLevelItemCount() + 100) return -1;
    }
}

// Selects a chapter as a click does and waits for its paper.
bool openChapter(guitest::Reader& r, const QString& text) {
    const int node = nodeOf(r.window.get(), text);
    if (node < 0) return false;
    r.window->treePanel()->select(TreeKind::Question, node);
    PaperController* paper = r.window->paperController();
    QElapsedTimer t;
    t.start();
    while ((paper->shownTitle() != text || paper->session().state() != PaperSession::State::Answering) &&
           t.elapsed() < 20000)
        QTest::qWait(20);
    return paper->shownTitle() == text && guitest::waitLoaded(r.window->paperView());
}

} // namespace

class Drafts : public QObject {
    Q_OBJECT
private slots:
    void answersComeBackAfterAChapterSwitchAndARestart();
    void reloadAndRedoKeepOrAskForTypedAnswers();
};

void Drafts::answersComeBackAfterAChapterSwitchAndARestart() {
    QTemporaryDir dir;
    QVERIFY(guitest::buildBank(QString::fromUtf8(kTwoChapters), dir.path()));
    const QString userData = dir.path() + QStringLiteral("/userdata");
    QString kept;
    // The first reader is killed mid-paper: it stays as it was, its close never runs.
    auto killed = std::make_unique<guitest::Reader>(dir.path() + QStringLiteral("/"), nullptr, userData);
    {
        guitest::Reader& r = *killed;
        QVERIFY(r.start());
        QVERIFY(r.waitSettled());
        PaperController* paper = r.window->paperController();
        paper->drafts().readTimer().setInterval(100);
        QVERIFY(openChapter(r, QStringLiteral("第一章")));
        WebView* view = r.window->paperView();
        const QString first = essayId(paper);
        guitest::evaluate(view, QStringLiteral("document.getElementById('%1').value='答案 一';").arg(first));
        // Written a moment after the change, with the clock.
        QTRY_VERIFY(paper->drafts().store().newest().has_value());
        QCOMPARE(paper->drafts().store().newest()->inputs.value(first).value, QStringLiteral("答案 一"));

        QVERIFY(openChapter(r, QStringLiteral("第二章")));
        QCOMPARE(r.window->statusBar()->currentMessage(), kMsgDraftKept);
        const int elapsed = paper->drafts().store().newest()->elapsedSeconds;

        QVERIFY(openChapter(r, QStringLiteral("第一章")));
        QTRY_COMPARE(valueIn(view, first), QStringLiteral("答案 一"));
        QVERIFY(paper->answerClock().clockSeconds() >= elapsed);
        QCOMPARE(r.window->statusBar()->currentMessage(), kMsgDraftRestored);

        // Typed in the second chapter: written a moment after the change, before anything ends.
        QVERIFY(openChapter(r, QStringLiteral("第二章")));
        const QString second = essayId(paper);
        guitest::evaluate(view, QStringLiteral("document.getElementById('%1').value='two';").arg(second));
        QTRY_COMPARE(paper->drafts().store().newest()->title, QStringLiteral("第二章"));
        QTRY_COMPARE(paper->drafts().store().newest()->inputs.value(second).value, QStringLiteral("two"));
        // Killed: no more reads, no close.
        paper->drafts().readTimer().stop();
        kept = second;
    }
    // The next start offers the paper left, opens its chapter and puts the answers back.
    guitest::Reader again(dir.path() + QStringLiteral("/"), nullptr, userData);
    again.prompter.answers = {true};
    QVERIFY(again.start());
    QVERIFY(again.waitSettled());
    QTRY_VERIFY(again.prompter.shown.join('|').contains(kMsgContinueDraft));
    PaperController* paper = again.window->paperController();
    QTRY_COMPARE(paper->shownTitle(), QStringLiteral("第二章"));
    QTRY_COMPARE(valueIn(again.window->paperView(), kept), QStringLiteral("two"));
    // Both chapters' drafts are still there: the first chapter's comes back too.
    QVERIFY(openChapter(again, QStringLiteral("第一章")));
    QTRY_COMPARE(valueIn(again.window->paperView(), essayId(paper)), QStringLiteral("答案 一"));
}

void Drafts::reloadAndRedoKeepOrAskForTypedAnswers() {
    QTemporaryDir dir;
    QVERIFY(guitest::buildBank(QString::fromUtf8(kTwoChapters), dir.path()));
    guitest::Reader r(dir.path() + QStringLiteral("/"));
    QVERIFY(r.start());
    QVERIFY(r.waitSettled());
    PaperController* paper = r.window->paperController();
    paper->drafts().readTimer().setInterval(100);
    QVERIFY(openChapter(r, QStringLiteral("第一章")));
    WebView* view = r.window->paperView();
    const QString essay = essayId(paper);
    guitest::evaluate(view, QStringLiteral("document.getElementById('%1').value='kept';").arg(essay));

    // "界面设置 → 确定" reloads the page: the typed answer is put back.
    QVERIFY(paper->openAppearance());
    QSignalSpy loads(view, &WebView::documentComplete);
    emit paper->appearancePanel()->confirmed();
    QTRY_COMPARE(loads.count(), 1);
    QVERIFY(loads.at(0).at(0).toBool());
    QTRY_COMPARE(valueIn(view, essay), QStringLiteral("kept"));

    // "重新答题" with an answer asks; "否" keeps it, "是" clears it and ends the draft.
    r.prompter.clear();
    r.prompter.answers = {false};
    QVERIFY(paper->redo());
    QTRY_COMPARE(r.prompter.shown.value(0), kMsgRedoQuestion);
    QCOMPARE(valueIn(view, essay), QStringLiteral("kept"));
    r.prompter.clear();
    r.prompter.answers = {true};
    QVERIFY(paper->redo());
    QTRY_COMPARE(r.prompter.shown.value(0), kMsgRedoQuestion);
    QTRY_COMPARE(valueIn(view, essay), QString());
    QVERIFY(!paper->drafts().store().newest().has_value());
}

GUITEST_CLASS(Drafts)
#include "drafts_test.moc"
