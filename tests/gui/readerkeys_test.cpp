// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard in the reader window: a paper answered and graded with the keys alone (Tab a stop per
// question, options by number or letter, space for a multiple choice, Ctrl+Enter), and Esc that closes.
#include "app/ui/papercontroller.h"
#include "app/ui/studytools.h"
#include "assembly/ui/assemblypanel.h"
#include "base/ui/webview.h"
#include "browse/ui/findwindow.h"
#include "guitest.h"
#include "guitest_classes.h"
#include "paper/ui/appearancepanel.h"

#include <QFile>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace sj;

namespace {

// The four questions score 1 point each, so grading all four right gives 4 points; the 判断
// question's answer 错 is entered as its B option.
const char* kKeysBank = R"(
bank:
  id: KEYS01
tree:
  - text: 第一章
    key: c1
questions:
  - {chapter: c1, kind: 单选, number: "00001", score: 1, question: 第一题, answer: A}
  - {chapter: c1, kind: 单选, number: "00002", score: 1, question: 第二题, answer: B}
  - {chapter: c1, kind: 多选, number: "00003", score: 1, question: 第三题, answer: ACD}
  - {chapter: c1, kind: 判断, number: "00004", score: 1, question: 第四题, answer: 错}
remarks:
  - {below: 101, text: 很好}
)";

} // namespace

class ReaderKeysWindow : public QObject {
    Q_OBJECT
private slots:
    void aPaperIsAnsweredAndGradedWithTheKeysAlone();
    void ctrlFFindsCtrlPPrintsAndEscCloses();
};

void ReaderKeysWindow::aPaperIsAnsweredAndGradedWithTheKeysAlone() {
    QTemporaryDir dir;
    QVERIFY(guitest::buildBank(QString::fromUtf8(kKeysBank), dir.path()));
    guitest::Reader reader(dir.path() + QStringLiteral("/"));
    QVERIFY(reader.start());
    QVERIFY(reader.waitSettled());
    WebView* view = reader.window->paperView();
    PaperController* paper = reader.window->paperController();
    QTRY_COMPARE(paper->session().state(), PaperSession::State::Answering);
    // Keys are sent only after the page's window.sjKeys object exists, so the page can handle
    // them.
    QTRY_VERIFY(guitest::evaluate(view, QStringLiteral("!!window.sjKeys")).toBool());
    QStringList ids;
    // Only answerable questions are collected, and each one should get exactly one Tab stop, in
    // paper order.
    for (const PaperQuestion& q : paper->questions())
        if (q.answerable()) ids << q.id;
    QCOMPARE(ids.size(), 4);
    QVERIFY(reader.window->findChild<QLabel*>(QStringLiteral("keyboardHelp")));
    QVERIFY(reader.window->findChild<QPushButton*>(QStringLiteral("BitBtn1"))
                ->toolTip()
                .contains(QStringLiteral("Ctrl+Enter")));

    reader.window->activateWindow();
    view->setFocus();
    // QWebEngineView passes keyboard input to its focus proxy, so key clicks go there when one
    // exists.
    QWidget* keys = view->focusProxy() ? view->focusProxy() : view;
    // This returns the data-q attribute of the page's focused element, or an empty string when
    // nothing is focused or the element has no data-q, so it names the question Tab reached.
    const auto focused = [&] {
        return guitest::evaluate(view,
                                 QStringLiteral("(function(e){return e&&e.dataset?(e.dataset.q||''):''})("
                                                "document.activeElement)"))
            .toString();
    };
    const auto checked = [&](const QString& element) {
        return guitest::readInputs(view, {element}).value(element).checked;
    };
    // One Tab a question; 1 or A, 2 or B choose; the multiple choice toggles A, C, then D and space.
    const QList<QList<Qt::Key>> answers = {{Qt::Key_A},
                                           {Qt::Key_2},
                                           {Qt::Key_1, Qt::Key_C, Qt::Key_4, Qt::Key_Space, Qt::Key_Space},
                                           {Qt::Key_B}};
    // Each Tab has to reach the next question's id before its keys are sent; QTRY waits because
    // focus moves inside the page asynchronously.
    for (int i = 0; i < ids.size(); ++i) {
        QTest::keyClick(keys, Qt::Key_Tab);
        QTRY_COMPARE(focused(), ids[i]);
        for (Qt::Key k : answers[i])
            QTest::keyClick(keys, k);
    }
    QTRY_VERIFY(checked(ids[0] + QStringLiteral("_A")));
    QTRY_VERIFY(checked(ids[1] + QStringLiteral("_B")));
    QTRY_VERIFY(checked(ids[2] + QStringLiteral("_D")));
    QVERIFY(checked(ids[2] + QStringLiteral("_A")) && checked(ids[2] + QStringLiteral("_C")));
    QVERIFY(!checked(ids[2] + QStringLiteral("_B")));
    QTRY_VERIFY(checked(ids[3] + QStringLiteral("_B")));

    // Ctrl+Enter grades: all four right.
    reader.prompter.answers = {false}; // "批改后成绩是否写入统计？"
    // The prompter is cleared here, so shown holds only what the grading produces.
    reader.prompter.clear();
    // Ctrl+Enter is sent to the same focus widget as the answers, not to the grading button.
    QTest::keyClick(keys, Qt::Key_Return, Qt::ControlModifier);
    QTRY_COMPARE(paper->session().state(), PaperSession::State::Reviewing);
    QVERIFY2(reader.prompter.shown.join(u'|').contains(QStringLiteral("得分：4分 答对：4题 答错：0题")),
             qPrintable(reader.prompter.shown.join(u'|')));

    // Esc closes the assembly panel.
    paper->openAssemblyPanel();
    QTRY_VERIFY(paper->assemblyPanel()->isVisible());
    view->setFocus();
    // The view gets focus back first, so Esc reaches the window through the page and not through
    // the panel.
    QTest::keyClick(keys, Qt::Key_Escape);
    QTRY_VERIFY(!paper->assemblyPanel()->isVisible());
}

// Ctrl+F opens "查找" and Esc in it closes it; Esc closes the appearance panel; Ctrl+P prints through the
// print dialog where the bank allows printing, and says why not where it does not.
void ReaderKeysWindow::ctrlFFindsCtrlPPrintsAndEscCloses() {
    // Each case builds its own bank in its own temporary directory, and the case without printing
    // runs first.
    for (const bool printAllowed : {false, true}) {
        QTemporaryDir dir;
        if (printAllowed) { // the bank's settings go into it when it is built
            QFile ini(dir.filePath(QStringLiteral("softpz.ini")));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[softinfo]\nprint=1\n");
        }
        // The settings line is added as a further top-level key; this only works because kKeysBank
        // ends with a newline.
        QVERIFY(guitest::buildBank(QString::fromUtf8(kKeysBank) +
                                       (printAllowed ? QStringLiteral("settings: softpz.ini\n") : QString()),
                                   dir.path()));
        guitest::Reader reader(dir.path() + QStringLiteral("/"));
        QVERIFY(reader.start());
        QVERIFY(reader.waitSettled());
        WebView* view = reader.window->paperView();
        PaperController* paper = reader.window->paperController();
        QTRY_COMPARE(paper->session().state(), PaperSession::State::Answering);
        reader.window->activateWindow();
        view->setFocus();
        QWidget* keys = view->focusProxy() ? view->focusProxy() : view;

        if (!printAllowed) {
            // Ctrl+F: the find window, in front; Esc pressed in it closes it.
            QTest::keyClick(keys, Qt::Key_F, Qt::ControlModifier);
            StudyTools* tools = reader.window->studyTools();
            QTRY_VERIFY(tools->findWindow() && tools->findWindow()->isVisible());
            // Esc goes to whichever widget has focus in the find window, or to the window itself,
            // so the window has to close from its own key handling.
            QWidget* inFind =
                tools->findWindow()->focusWidget() ? tools->findWindow()->focusWidget() : tools->findWindow();
            QTest::keyClick(inFind, Qt::Key_Escape);
            QTRY_VERIFY(!tools->findWindow()->isVisible());
            QVERIFY(reader.window->isVisible()); // the main window stays

            // Esc closes the appearance panel of the main window.
            QVERIFY(paper->openAppearance());
            QTRY_VERIFY(paper->appearancePanel()->isVisible());
            view->setFocus();
            QTest::keyClick(keys, Qt::Key_Escape);
            QTRY_VERIFY(!paper->appearancePanel()->isVisible());

            reader.prompter.clear();
            QTest::keyClick(keys, Qt::Key_P, Qt::ControlModifier);
            QCOMPARE(reader.prompter.shown, QStringList{kMsgPrintNotAllowed});
            // The refused case ends here, so only the allowed case reaches the print dialog.
            continue;
        }
        const QString pdf = dir.filePath(QStringLiteral("paper.pdf"));
        int dialogs = 0;
        // The hook stands in for the print dialog: it counts calls, sends output to a PDF file in
        // the temporary directory and returns true as if the user had accepted.
        view->printDialog = [&](QPrinter& printer) {
            ++dialogs;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        };
        QSignalSpy printed(view, &QWebEngineView::pdfPrintingFinished);
        QTest::keyClick(keys, Qt::Key_P, Qt::ControlModifier);
        QVERIFY2(reader.prompter.messages.isEmpty(), qPrintable(reader.prompter.messages.join(u'|')));
        // The dialog has already run once by the time the key click returns; the second check,
        // after printing has finished, shows that no second dialog followed.
        QCOMPARE(dialogs, 1);
        QVERIFY(printed.wait(20000));
        QCOMPARE(dialogs, 1);
        // The second argument of pdfPrintingFinished is the success flag.
        QVERIFY(printed.first().value(1).toBool());
        QFile out(pdf);
        QVERIFY(out.open(QIODevice::ReadOnly));
        // A PDF file starts with the bytes "%PDF", so this proves the output was written as a PDF.
        QVERIFY(out.read(4) == "%PDF");
    }
}

GUITEST_CLASS(ReaderKeysWindow)
#include "readerkeys_test.moc"
