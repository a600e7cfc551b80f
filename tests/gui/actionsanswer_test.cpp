// SPDX-License-Identifier: GPL-3.0-or-later
// Actions that answer, through the real main window: the restore's question and its report and the
// export's offer to open its folder, each in the real message box; the paper bar's setting captions laid
// out without clipping at twice the text size.
#include "answering/answerfile.h"
#include "answering/ui/paperbar.h"
#include "answeringfakes.h"
#include "app/draftkeeper.h"
#include "app/toolbarmodel.h"
#include "app/ui/maintoolbar.h"
#include "app/ui/papercontroller.h"
#include "base/ui/messageboxprompter.h"
#include "browse/ui/treepanel.h"
#include "guitest.h"
#include "guitest_classes.h"
#include "stats/scorelist.h"
#include "stats/ui/statswindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace sj;

namespace {

const char* kBank = R"(
bank:
  id: ACTS01
tree:
  - text: 第一章
    key: c1
  - text: 第二章
    key: c2
questions:
  - {chapter: c1, kind: 单选, number: "00001", score: 2, question: 下列哪一项是质数？A. 4 B. 6 C. 7 D. 9, answer: C}
  - {chapter: c1, kind: 判断, number: "00002", score: 2, question: 水在标准大气压下 100 摄氏度沸腾。, answer: 对}
  - {chapter: c2, kind: 简答, number: "00003", score: 2, question: 第二章的题, answer: two}
)";

// Returns the id of the first question whose txmark equals kind, joined with the suffix to form
// the id of an input on the page; with no such question it returns just the suffix, which matches
// no element.
QString firstInput(PaperController* paper, const QString& kind, const QString& suffix) {
    for (const PaperQuestion& q : paper->questions())
        if (q.txmark == kind) return q.id + suffix;
    return {};
}

// The real message boxes; the file dialogs answered from a list (they are the desktop's, not ours).
class BoxesWithFiles : public MessageBoxPrompter {
public:
    // A queue of answers to the file dialogs, taken front first; once it is empty every dialog
    // answers with an empty path.
    QStringList files;
    // The caption, folder and filter arguments are ignored; the open and save dialogs share the
    // one queue.
    QString openFile(const QString&, const QString&, const QString&) override {
        return files.isEmpty() ? QString() : files.takeFirst();
    }
    QString saveFile(const QString&, const QString&, const QString&) override {
        return files.isEmpty() ? QString() : files.takeFirst();
    }
};

// Answers every message box that comes up: "是" to a question, the extra button of an offer, else OK;
// records the texts.
struct BoxAnswerer {
    // The texts of the answered boxes, in the order they came up.
    QStringList texts;
    // A modal box runs its own event loop, and the timer keeps firing inside it every 20 ms; that
    // is how a box gets answered while the click that opened it has not yet returned.
    QTimer timer;
    BoxAnswerer() {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // Only the active modal widget is looked at, and only when it is a visible
            // QMessageBox; any other modal dialog is left open.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            texts << box->text();
            // Yes is taken first, an ActionRole button wins over it (the last such button if there
            // are several), and Ok is the fallback.
            QAbstractButton* choice = box->button(QMessageBox::Yes);
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == QMessageBox::ActionRole) choice = b;
            if (!choice) choice = box->button(QMessageBox::Ok);
            choice->click();
        });
        // The timer starts in the constructor, so boxes are answered only from the answerer's
        // construction until its destruction.
        timer.start();
    }
};

} // namespace

class ActionsAnswer : public QObject {
    Q_OBJECT
private slots:
    void redoRestoreExportAndContinueInRealBoxes();
    void timeUpSaidInARealBoxBeforeGrading();
    void settingBarFitsAtTwiceTheTextSize();
};

void ActionsAnswer::redoRestoreExportAndContinueInRealBoxes() {
    QTemporaryDir dir;
    QVERIFY(guitest::buildBank(QString::fromUtf8(kBank), dir.path()));
    BoxesWithFiles boxes;
    const QString userData = dir.filePath(QStringLiteral("userdata"));
    auto r = std::make_unique<guitest::Reader>(dir.path() + QStringLiteral("/"), &boxes, userData);
    QVERIFY(r->start());
    QVERIFY(r->waitSettled());
    PaperController* paper = r->window->paperController();
    // A 100 ms interval lets the draft typed later reach the draft store within the wait before
    // the window is closed.
    paper->drafts().readTimer().setInterval(100);
    QVERIFY(guitest::waitState(paper->session(), PaperSession::State::Answering));
    QVERIFY(guitest::waitLoaded(r->window->paperView()));
    // Created only after the reader has settled, so boxes shown during startup are neither
    // answered nor recorded.
    BoxAnswerer answerer;

    // "重新答题" with a typed answer asks first ("是": cleared).
    const QString single = firstInput(paper, QStringLiteral("单选"), QStringLiteral("_C"));
    guitest::evaluate(r->window->paperView(),
                      QStringLiteral("document.getElementById('%1').checked=true;").arg(single));
    r->window->findChild<QPushButton*>(QStringLiteral("BitBtn3"))->click();
    // Exactly one box comes up; the answerer's "是" clears the answer, so the checkbox must end
    // unchecked.
    QTRY_COMPARE(answerer.texts, QStringList{kMsgRedoQuestion});
    QTRY_VERIFY(!guitest::readInputs(r->window->paperView(), {single}).value(single).checked);
    answerer.texts.clear();
    // Graded, the score kept for the statistics ("是").
    QVERIFY(guitest::gradeAndWait(paper->session()).graded);
    // At least two boxes rather than exactly two, since more may follow the score.
    QTRY_VERIFY(answerer.texts.size() >= 2); // the statistics question, the score

    const QString file = dir.filePath(QStringLiteral("backup.db"));
    // One path for the save dialog; the backup reports only in the status line, without any box.
    boxes.files = {file};
    r->window->toolBar()->button(ToolButton::Backup)->click();
    QCOMPARE(r->window->statusBar()->currentMessage(), msgBackupWritten(file));

    answerer.texts.clear();
    boxes.files = {file};
    r->window->toolBar()->button(ToolButton::Restore)->click();
    // The count is 1 because the grading above kept its score for the statistics.
    const AnswerFileContents contents{QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), 1};
    // Two boxes in order: the question before restoring, answered "是", then the report of what was
    // restored.
    QCOMPARE(answerer.texts, (QStringList{msgAskRestore(file, contents), msgRestored(file, contents)}));

    // The export says where it wrote; its button opens the folder.
    QStringList opened;
    // Both hooks are replaced: hasFileManager returning true makes the export offer to open its
    // folder, and openFolder only records the folder instead of opening it.
    r->window->openFolder = [&](const QString& folder) { opened << folder; };
    r->window->hasFileManager = [] { return true; };
    r->window->openStatistics();
    StatsWindow* stats = r->window->statsWindow();
    QVERIFY(stats && stats->isVisible());
    answerer.texts.clear();
    stats->findChild<QPushButton*>(QStringLiteral("Button7"))->click();
    const QString folder = dir.path() + QStringLiteral("/统计信息/");
    // The export's file is named after today's date as yyyyMMdd with ".xls", inside the 统计信息
    // folder of the bank.
    const QString day =
        folder + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".xls");
    QCOMPARE(answerer.texts, QStringList{msgExported(day, true)});
    QCOMPARE(opened, QStringList{folder});
    stats->close();

    // An answer typed in another chapter and the window closed: the next start offers to continue.
    const int second = 1;
    // Row 1 of the question tree is the second chapter, which holds only the 简答 question.
    r->window->treePanel()->select(TreeKind::Question, second);
    QTRY_COMPARE(paper->shownTitle(), QStringLiteral("第二章"));
    QVERIFY(guitest::waitState(paper->session(), PaperSession::State::Answering));
    QVERIFY(guitest::waitLoaded(r->window->paperView()));
    const QString essay = firstInput(paper, QStringLiteral("简答"), QStringLiteral("_text"));
    guitest::evaluate(r->window->paperView(),
                      QStringLiteral("document.getElementById('%1').value='继续';").arg(essay));
    // The window is closed only once the store has a draft; otherwise the next start would have
    // nothing to offer.
    QTRY_VERIFY(paper->drafts().store().newest().has_value());
    r->window->close();
    // The first reader must have finished and been destroyed before a second one opens the same
    // user data.
    QTRY_VERIFY(r->finishedCode >= 0);
    r.reset();
    answerer.texts.clear();
    // The same userData folder, so the second reader finds the draft the first one kept.
    guitest::Reader again(dir.path() + QStringLiteral("/"), &boxes, userData);
    QVERIFY(again.start());
    QVERIFY(again.waitSettled());
    QTRY_VERIFY(!answerer.texts.isEmpty());
    // Checked with contains, since the box text may carry more than the message itself.
    QVERIFY2(answerer.texts.first().contains(kMsgContinueDraft), qPrintable(answerer.texts.join('|')));
    QTRY_COMPARE(again.window->paperController()->shownTitle(), QStringLiteral("第二章"));
    QTRY_COMPARE(guitest::readInputs(again.window->paperView(), {essay}).value(essay).value,
                 QStringLiteral("继续"));
}

void ActionsAnswer::timeUpSaidInARealBoxBeforeGrading() {
    QTemporaryDir dir;
    QVERIFY(guitest::buildBank(QString::fromUtf8(kBank), dir.path()));
    BoxesWithFiles boxes;
    guitest::Reader r(dir.path() + QStringLiteral("/"), &boxes);
    QVERIFY(r.start());
    QVERIFY(r.waitSettled());
    PaperController* paper = r.window->paperController();
    // A fake clock makes the limit run out by advance calls; each advance is followed by tick,
    // since the session reads the clock only when ticked.
    sjtest::FakeClock clock;
    paper->setClock(clock);
    // A one-minute limit, then a new practice of the chapter under it.
    PaperBar* bar = paper->paperBar();
    // Button86 opens the setting panel, Edit3 takes the limit and Button87 applies it.
    QTest::mouseClick(bar->findChild<QPushButton*>(QStringLiteral("Button86")), Qt::LeftButton);
    bar->findChild<QLineEdit*>(QStringLiteral("Edit3"))->setText(QStringLiteral("1"));
    QTest::mouseClick(bar->findChild<QPushButton*>(QStringLiteral("Button87")), Qt::LeftButton);
    QVERIFY(paper->openNodePractice());
    QVERIFY(guitest::waitState(paper->session(), PaperSession::State::Answering));
    // The time left, and the last minute's warning in the status line, without a box.
    QVERIFY(bar->findChild<QLabel*>(QStringLiteral("Panel25"))->text().startsWith(QStringLiteral("剩余")));
    clock.advance(1);
    paper->session().tick();
    QCOMPARE(r.window->statusBar()->currentMessage(), timeWarningText(1));
    // Created only after the warning, so the warning is checked with no box being answered; the
    // time-up and statistics boxes come after it.
    BoxAnswerer answerer;
    clock.advance(60);
    paper->session().tick();
    // Reaching Reviewing shows the paper was graded after the time-up box was answered.
    QVERIFY(guitest::waitState(paper->session(), PaperSession::State::Reviewing));
    QVERIFY2(answerer.texts.size() >= 2, qPrintable(answerer.texts.join('|')));
    QCOMPARE(answerer.texts.value(0), kMsgTimeUp);
    // value returns an empty string when fewer boxes came, so a missing box fails the comparison
    // rather than the test crashing.
    QCOMPARE(answerer.texts.value(1), QStringLiteral("批改后成绩是否写入统计？"));
}

void ActionsAnswer::settingBarFitsAtTwiceTheTextSize() {
    const QFont normal = QApplication::font();
    // The destructor puts the application font back on every way out of the test, including an
    // early return from a failed QVERIFY.
    struct RestoreFont {
        QFont font;
        ~RestoreFont() { QApplication::setFont(font); }
    } restore{normal};
    QFont doubled = normal;
    // A font set in pixels has no point size, so whichever size the font has is doubled.
    if (normal.pointSizeF() > 0)
        doubled.setPointSizeF(normal.pointSizeF() * 2);
    else
        doubled.setPixelSize(normal.pixelSize() * 2);
    QApplication::setFont(doubled);

    QTemporaryDir dir;
    QVERIFY(guitest::buildBank(QString::fromUtf8(kBank), dir.path()));
    guitest::Reader r(dir.path() + QStringLiteral("/"));
    QVERIFY(r.start());
    QVERIFY(r.waitSettled());
    // A fixed window size keeps the bar's width from depending on the screen.
    r.window->resize(1024, 700);
    PaperBar* bar = r.window->paperController()->paperBar();
    // A limit set (its caption shows), then the setting panel open with every caption of the bar.
    QTest::mouseClick(bar->findChild<QPushButton*>(QStringLiteral("Button86")), Qt::LeftButton);
    // A five-digit limit gives the limit's caption a long text.
    bar->findChild<QLineEdit*>(QStringLiteral("Edit3"))->setText(QStringLiteral("99999"));
    QTest::mouseClick(bar->findChild<QPushButton*>(QStringLiteral("Button87")), Qt::LeftButton);
    // The panel is opened once more after Button87, so the limit's caption and every caption of
    // the panel are visible together.
    QTest::mouseClick(bar->findChild<QPushButton*>(QStringLiteral("Button86")), Qt::LeftButton);
    QVERIFY(bar->findChild<QWidget*>(QStringLiteral("Panel70"))->isVisible());
    QVERIFY(bar->findChild<QLabel*>(QStringLiteral("Panel48"))->isVisible());
    // Collects each visible label or button narrower than its size hint, as its text followed by
    // width<hint.
    const auto clipped = [bar] {
        QStringList names;
        for (QWidget* w : bar->findChildren<QWidget*>()) {
            if (!w->isVisible() || !(qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w))) continue;
            if (w->width() < w->sizeHint().width()) {
                const auto* label = qobject_cast<QLabel*>(w);
                names << (label ? label->text() : qobject_cast<QAbstractButton*>(w)->text()) +
                             QStringLiteral(" %1<%2").arg(w->width()).arg(w->sizeHint().width());
            }
        }
        return names;
    };
    // Retried until the layout has settled after the font change; on failure the message lists the
    // clipped captions.
    QTRY_VERIFY2(clipped().isEmpty(), qPrintable(clipped().join(QStringLiteral(", "))));
}

GUITEST_CLASS(ActionsAnswer)
#include "actionsanswer_test.moc"
