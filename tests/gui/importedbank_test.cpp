// SPDX-License-Identifier: GPL-3.0-or-later
// A bank imported from the plain-text template opens in the reader's window, and the reader grades its
// 单选, 多选, 判断 and 填空 questions right when they are answered right.
#include "app/ui/papercontroller.h"
#include "bank/import/importer.h"
#include "base/ui/webview.h"
#include "guitest.h"
#include "guitest_classes.h"

#include <QFile>
#include <QTest>

using namespace sj;

namespace {

// Written by hand in the template, as a teacher would: no chapter heading, kinds from the type headings.
const char kTemplate[] = R"(一、单项选择题
1. 中国的首都是
A. 上海  B. 北京  C. 广州  D. 深圳
答案：B

二、多项选择题
2、下列是偶数的有（ ）。
A．2
B．3
C．4
D．5
答案：A,C

三、判断题
3. 太阳从东方升起。
答案：√

四、填空题
4. 一年有____个月。
答案：12
)";

} // namespace

class ImportedBank : public QObject {
    Q_OBJECT
private slots:
    void readerGradesImportedQuestionsRight();
};

// Writes the template into in/练习.txt, imports it into bank/data/kydata.gdb, opens a reader on
// bank/, answers all four questions through the page and expects all four graded right.
void ImportedBank::readerGradesImportedQuestionsRight() {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("in/练习.txt"));
    // QFile::open does not create missing folders, so the in folder must exist before the write.
    QDir().mkpath(dir.filePath(QStringLiteral("in")));
    QFile f(source);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(kTemplate);
    f.close();
    // importToPath reports failure by throwing; QFAIL turns the exception's text into the test's
    // failure message.
    try {
        sj::authoring::importToPath({source}, {}, dir.filePath(QStringLiteral("bank/data/kydata.gdb")));
    } catch (const std::exception& e) {
        QFAIL(e.what());
    }

    guitest::Reader reader(dir.filePath(QStringLiteral("bank/")));
    QVERIFY(reader.start());
    QVERIFY(reader.waitSettled());
    // When the window did not show, the prompter's recorded messages, joined by '|', become the
    // failure text.
    QVERIFY2(reader.shown, qPrintable(reader.prompter.messages.join('|')));
    PaperController* paper = reader.window->paperController();
    WebView* view = reader.window->paperView();
    QTRY_VERIFY_WITH_TIMEOUT(view->hasDocument(), 20000);
    QCOMPARE(paper->questions().size(), 4);
    // Gives the id of the first question whose txmark is the kind, or an empty string when none
    // matches.
    auto idOf = [&](const char* kind) {
        for (const PaperQuestion& q : paper->questions())
            if (q.txmark == QString::fromUtf8(kind)) return q.id;
        return QString();
    };
    const QString single = idOf("单选"), multi = idOf("多选"), judge = idOf("判断"), blank = idOf("填空");
    for (const QString& id : {single, multi, judge, blank})
        QVERIFY(!id.isEmpty());
    auto check = [&](const QString& element) {
        guitest::evaluate(view, QStringLiteral("document.getElementById('%1').checked=true;").arg(element));
    };
    // Element ids are the question id plus "_" and an option letter; the grading below counts on
    // _A being the right choice for the √ answer of 判断.
    check(single + QStringLiteral("_B"));
    check(multi + QStringLiteral("_A"));
    check(multi + QStringLiteral("_C"));
    check(judge + QStringLiteral("_A"));
    guitest::evaluate(view, QStringLiteral("document.getElementById('%1_text').value='12';").arg(blank));

    // The first yes/no question during grading is answered no.
    reader.prompter.answers = {false};
    const GradingResult g = guitest::gradeAndWait(paper->session());
    QVERIFY2(g.graded && !g.failed, qPrintable(g.message));
    QCOMPARE(g.rightCount, 4);
}

// Registers the class so the test runner creates it.
GUITEST_CLASS(ImportedBank)
#include "importedbank_test.moc"
