// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on a copy of the shipped sample bank with a graded paper, taken from the window's own
// pixels: the web view's page shows inside the window, and grading changes what it shows. With
// SJ_SCREENSHOT set, the picture is also saved there (scripts/screenshot.sh makes the one of the metadata).
#include "app/ui/mainwindow.h"
#include "app/ui/papercontroller.h"
#include "base/ui/webview.h"
#include "guitest.h"
#include "guitest_classes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

namespace {

bool copyFolder(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(file, target)) return false;
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    }
    return true;
}

// Distinct colours in the view's part of the window picture: a page shows text and marks, an empty view
// one colour.
int coloursIn(const QImage& picture, const QRect& area) {
    QSet<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2)
            colours.insert(picture.pixel(x, y));
    return int(colours.size());
}

} // namespace

class MainWindowScreenshot : public QObject {
    Q_OBJECT
private slots:
    void gradedSamplePaper();
};

void MainWindowScreenshot::gradedSamplePaper() {
    QTemporaryDir dir;
    QVERIFY(copyFolder(QStringLiteral(SAMPLE_FOLDER), dir.path()));
    guitest::Reader r(dir.path() + QStringLiteral("/"));
    QVERIFY(r.start());
    QVERIFY(r.waitSettled());
    r.window->resize(1280, 720);
    QVERIFY2(r.prompter.messages.isEmpty(), qPrintable(r.prompter.messages.join('|')));
    QTRY_VERIFY_WITH_TIMEOUT(r.pageShown, 30000);
    sj::PaperController* paper = r.window->paperController();
    QVERIFY(r.window->paperView()->hasDocument());

    // The chapter with the most questions, chosen in the question tree as the student does.
    auto* tree = r.window->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    QVERIFY(tree);
    const QList<QTreeWidgetItem*> found =
        tree->findItems(QStringLiteral("线性表、栈与队列"), Qt::MatchExactly | Qt::MatchRecursive);
    QCOMPARE(found.size(), 1);
    QSignalSpy loaded(r.window->paperView(), &sj::WebView::documentComplete);
    tree->setCurrentItem(found.first());
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 30000);
    QVERIFY(paper->questions().size() > 5);

    // Single-choice questions answered: all but the last one taken right, so both marks show.
    QStringList choices;
    for (const sj::PaperQuestion& q : paper->questions())
        if (q.txmark == QStringLiteral("单选") && q.answerable() && q.answerText.size() == 1)
            choices << QStringLiteral("%1_%2").arg(q.id, q.answerText);
    QVERIFY(choices.size() >= 2);
    choices.last().chop(1);
    choices.last() += choices.last().endsWith(u'A') ? u'B' : u'A';
    for (const QString& option : choices)
        guitest::evaluate(r.window->paperView(),
                          QStringLiteral("document.getElementById('%1').checked=true;").arg(option));

    const QRect viewArea(r.window->paperView()->mapTo(r.window.get(), QPoint(0, 0)),
                         r.window->paperView()->size());
    QImage before;
    QTRY_VERIFY_WITH_TIMEOUT((before = r.window->grab().toImage(), coloursIn(before, viewArea) > 16), 30000);

    r.prompter.answers = {false};
    QTest::mouseClick(r.window->findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
    // The grading ends when the page has given its answers.
    QTRY_VERIFY2_WITH_TIMEOUT(r.prompter.shown.join('|').contains(QStringLiteral("得分：")),
                              qPrintable(r.prompter.shown.join('|')), 20000);
    // The marks of the grading reach the window's pixels.
    // Taken once the picture has changed and then stayed the same between two grabs.
    QImage graded = before, last;
    QTRY_VERIFY_WITH_TIMEOUT((last = graded, graded = r.window->grab().toImage(),
                              graded.copy(viewArea) != before.copy(viewArea) && graded == last),
                             30000);
    QVERIFY(coloursIn(graded, viewArea) > 16);

    const QString shot = qEnvironmentVariable("SJ_SCREENSHOT");
    if (!shot.isEmpty()) QVERIFY(graded.save(shot, "PNG"));
}

GUITEST_CLASS(MainWindowScreenshot)
#include "screenshot_test.moc"
