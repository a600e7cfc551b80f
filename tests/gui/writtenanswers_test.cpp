// SPDX-License-Identifier: GPL-3.0-or-later
// Written answers in the reader window: 简答 and other written kinds get a box of several lines that grows
// with the text, 填空 keeps its one line, and what is typed with the keyboard is graded as before.
#include "app/ui/papercontroller.h"
#include "base/ui/webview.h"
#include "guitest.h"
#include "guitest_classes.h"
#include "store/answerdbs.h"
#include "store/secrets.h"

#include <QPushButton>
#include <QTest>

using namespace sj;

namespace {

const char* kWrittenBank = R"(
bank:
  id: WRITE01
tree:
  - text: 第一章
    key: c1
questions:
  - {chapter: c1, kind: 填空, number: "00001", score: 1, question: 填空题, answer: beijing}
  - {chapter: c1, kind: 简答, number: "00002", score: 2, question: 简答题, answer: because}
  - {chapter: c1, kind: 其它, number: "00003", score: 3, question: 程序题, answer: main}
remarks:
  - {below: 101, text: 很好}
)";

} // namespace

class WrittenAnswers : public QObject {
    Q_OBJECT
private slots:
    void writtenKindsGetAGrowingBoxAndAreGradedAsTyped();
};

void WrittenAnswers::writtenKindsGetAGrowingBoxAndAreGradedAsTyped() {
    QTemporaryDir dir;
    QVERIFY(guitest::buildBank(QString::fromUtf8(kWrittenBank), dir.path()));
    guitest::Reader reader(dir.path() + QStringLiteral("/"));
    QVERIFY(reader.start());
    QVERIFY(reader.waitSettled());
    QVERIFY2(reader.prompter.messages.isEmpty(), qPrintable(reader.prompter.messages.join('|')));
    WebView* view = reader.window->paperView();
    PaperController* paper = reader.window->paperController();
    QTRY_VERIFY(view->hasDocument());
    QString blank, essay, program;
    for (const PaperQuestion& q : paper->questions()) {
        if (q.txmark == QStringLiteral("填空")) blank = q.id;
        if (q.txmark == QStringLiteral("简答")) essay = q.id;
        if (q.txmark == QStringLiteral("其它")) program = q.id;
    }
    QVERIFY(!blank.isEmpty() && !essay.isEmpty() && !program.isEmpty());
    const auto tagOf = [&](const QString& id) {
        return guitest::evaluate(view, QStringLiteral("document.getElementById('%1_text').tagName").arg(id))
            .toString();
    };
    QCOMPARE(tagOf(blank), QStringLiteral("INPUT"));
    QCOMPARE(tagOf(essay), QStringLiteral("TEXTAREA"));
    QCOMPARE(tagOf(program), QStringLiteral("TEXTAREA"));

    // Typed with the keyboard: the 简答 answer in one line, the program over several, which makes its box
    // grow; the Enter key breaks a line and submits nothing.
    QWidget* keys = view->focusProxy() ? view->focusProxy() : view;
    const auto heightOf = [&](const QString& id) {
        return guitest::evaluate(view,
                                 QStringLiteral("document.getElementById('%1_text').offsetHeight").arg(id))
            .toInt();
    };
    const auto valueOf = [&](const QString& id) {
        return guitest::readInputs(view, {id + QStringLiteral("_text")})
            .value(id + QStringLiteral("_text"))
            .value;
    };
    const QUrl page = view->url();
    QVERIFY(guitest::clickInPage(view, QStringLiteral("[id=\"%1_text\"]").arg(essay)));
    QTest::keyClicks(keys, QStringLiteral("because"));
    QTRY_COMPARE(valueOf(essay), QStringLiteral("because"));

    const int before = heightOf(program);
    QVERIFY(before > 0);
    QVERIFY(guitest::clickInPage(view, QStringLiteral("[id=\"%1_text\"]").arg(program)));
    QString typed;
    for (int line = 1; line <= 8; ++line) {
        if (line > 1) {
            QTest::keyClick(keys, Qt::Key_Return);
            typed += u'\n';
        }
        const QString text = QStringLiteral("line%1").arg(line);
        QTest::keyClicks(keys, text);
        typed += text;
    }
    QTRY_COMPARE(valueOf(program), typed);
    QTRY_VERIFY(heightOf(program) > before);
    QCOMPARE(view->url(), page);

    // Graded as before: the 简答 answer right by exact comparison, the program wrong, the blank empty; the
    // answer sheet keeps the lines as typed.
    reader.prompter.answers = {false}; // "批改后成绩是否写入统计？"
    reader.prompter.clear();
    QTest::mouseClick(reader.window->findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
    QTRY_COMPARE(reader.prompter.shown.value(1), QStringLiteral("得分：2分 答对：1题 答错：2题\r\n很好"));
    Database answers;
    QVERIFY(answers.open(reader.paths.answerDbPath, Secrets::get().answers));
    struct Sheet {
        QString id, anspg, userans1;
    };
    for (const Sheet& s :
         {Sheet{blank, "错", ""}, Sheet{essay, "对", "because"}, Sheet{program, "错", typed}}) {
        ResultSet row = answers.query(QStringLiteral("select * from sjda where tmid=?"), {s.id.toLongLong()});
        QCOMPARE(row.rowCount(), 1);
        QCOMPARE(row.asString(QStringLiteral("anspg")), s.anspg);
        QCOMPARE(row.asString(QStringLiteral("userans1")), s.userans1);
    }
}

GUITEST_CLASS(WrittenAnswers)
#include "writtenanswers_test.moc"
