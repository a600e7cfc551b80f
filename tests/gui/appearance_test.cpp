// SPDX-License-Identifier: GPL-3.0-or-later
// The paper's look, zoom and printing, and the answer files, through the real main window: the shipped
// style sheet styles the page, "界面设置" changes font and background and "恢复默认" restores them, the zoom
// lasts across papers and restarts, "打印" writes a PDF, "备份"/"还原" bring back an earlier answer sheet and
// refuse files that are not this bank's or are damaged, and closing keeps a copy and clears the sheet when
// the paper asks for it.
#include "answering/answerfile.h"
#include "answering/ui/paperbar.h"
#include "app/toolbarmodel.h"
#include "app/ui/maintoolbar.h"
#include "app/ui/papercontroller.h"
#include "base/inifile.h"
#include "base/ui/webview.h"
#include "guitest.h"
#include "guitest_classes.h"
#include "paper/appearance.h"
#include "paper/ui/appearancepanel.h"
#include "store/secrets.h"
#include "store/sqlengine.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

using namespace sj;

namespace {

const char* kBank = R"(
bank:
  id: LOOK01
tree:
  - text: 第一章
    key: c1
  - text: 第二章
    key: c2
questions:
  - {chapter: c1, kind: 单选, number: "00001", score: 2, question: 下列哪一项是质数？A. 4 B. 6 C. 7 D. 9, answer: C, explanation: 7 只能被 1 和它本身整除。}
  - {chapter: c1, kind: 判断, number: "00002", score: 2, question: 水在标准大气压下 100 摄氏度沸腾。, answer: 对}
  - {chapter: c1, kind: 填空, number: "00003", score: 2, question: 中国的首都是____。, answer: 北京}
  - {chapter: c2, kind: 单选, number: "00004", score: 2, question: 第二章的题, answer: A}
settings: softpz.ini
%1
)";

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

// A delivered bank folder: the bank, its settings ("print" allowed) and the shipped style sheet.
bool makeBank(const QString& dir, const QString& extra = {}) {
    writeAll(dir + QStringLiteral("/softpz.ini"), "[softinfo]\nprint=1\n");
    if (!guitest::buildBank(QString::fromUtf8(kBank).arg(extra), dir)) return false;
    QDir().mkpath(dir + QStringLiteral("/data/HTMLPZ"));
    return QFile::copy(QStringLiteral(SOURCE_DIR "/data/HTMLPZ/lzmain.css"),
                       dir + QStringLiteral("/data/HTMLPZ/lzmain.css"));
}

QString styleSheetOf(const QString& dir) {
    return dir + QStringLiteral("/data/HTMLPZ/lzmain.css");
}

template <typename T> T* child(guitest::Reader& r, const char* name) {
    return r.window->findChild<T*>(QString::fromLatin1(name));
}

void click(guitest::Reader& r, const char* name) {
    QPushButton* b = child<QPushButton>(r, name);
    QVERIFY2(b, name);
    QTest::mouseClick(b, Qt::LeftButton);
}

QString bodyStyle(guitest::Reader& r, const QString& property) {
    return guitest::evaluate(r.window->paperView(),
                             QStringLiteral("getComputedStyle(document.body).%1").arg(property))
        .toString();
}

QString pageZoom(guitest::Reader& r) {
    return guitest::evaluate(r.window->paperView(),
                             QStringLiteral("document.getElementById('zoom').style.zoom"))
        .toString();
}

// Waits until the paper view has loaded its page again (after "确定").
bool waitReload(guitest::Reader& r, QSignalSpy& loads, int before) {
    return QTest::qWaitFor([&] { return loads.count() > before && !r.window->paperView()->isLoading(); },
                           20000);
}

QString idOf(PaperController* paper, const QString& kind) {
    for (const PaperQuestion& q : paper->questions())
        if (q.txmark == kind && q.answerable()) return q.id;
    return {};
}

QStringList wrongIds(const QString& answerDb) {
    Database db;
    if (!db.open(answerDb, Secrets::get().answers)) return {QStringLiteral("cannot open")};
    ResultSet rs = db.query(QStringLiteral("select tmid from sjda where anspg='错' order by tmid"));
    QStringList ids;
    for (rs.first(); !rs.eof(); rs.next())
        ids << rs.value(0).toString();
    return ids;
}

} // namespace

class AppearanceWindow : public QObject {
    Q_OBJECT
private slots:
    void designedPaperLookZoomAndPrint();
    void styleSheetThatCannotBeWritten();
    void backupAnswerMoreAndRestore();
    void closingKeepsACopyAndClearsTheSheet();
};

void AppearanceWindow::designedPaperLookZoomAndPrint() {
    QTemporaryDir dir;
    QVERIFY(makeBank(dir.path()));
    QString readerSettings;
    {
        guitest::Reader r(dir.path() + QStringLiteral("/"));
        QVERIFY(r.start());
        QVERIFY(r.waitSettled());
        QVERIFY2(r.prompter.messages.isEmpty(), qPrintable(r.prompter.messages.join('|')));
        PaperController* paper = r.window->paperController();
        QVERIFY(r.window->paperView()->hasDocument());

        // The shipped sheet styles the page.
        QCOMPARE(bodyStyle(r, "backgroundColor"), QStringLiteral("rgb(239, 248, 255)"));
        QCOMPARE(bodyStyle(r, "fontSize"), QStringLiteral("14px"));
        QCOMPARE(bodyStyle(r, "lineHeight"), QStringLiteral("25.2px"));
        QVERIFY(child<QPushButton>(r, "BitBtn8")->isVisible()); // the bank allows printing

        // A graded paper with its marks and answers, for the screenshot of the note.
        guitest::evaluate(r.window->paperView(),
                          QStringLiteral("document.getElementById('%1_A').checked=true;")
                              .arg(idOf(paper, QStringLiteral("单选"))));
        r.prompter.answers = {false};
        click(r, "BitBtn1");
        QVERIFY(guitest::waitState(paper->session(), PaperSession::State::Reviewing));
        const QString shot = qEnvironmentVariable("SJ_PAPER_SCREENSHOT");
        if (!shot.isEmpty()) {
            r.window->resize(1100, 800);
            QTest::qWait(300);
            r.window->paperView()->grab().save(shot);
        }
        r.prompter.messages.clear();

        // "界面设置": font and background; "确定" shows them.
        click(r, "BitBtn4");
        auto* panel = child<QWidget>(r, "Panel75");
        QVERIFY(panel->isVisible());
        QCOMPARE(child<QLineEdit>(r, "Edit23")->text(), QString());
        r.prompter.fonts = {FontChoice{QStringLiteral("Noto Sans CJK SC"), 16, colorRef(0x33, 0x22, 0x11)}};
        click(r, "Button69");
        QCOMPARE(child<QLineEdit>(r, "Edit23")->text(), QStringLiteral("Noto Sans CJK SC 大小：16 颜色..."));
        r.prompter.colors = {colorRef(0xFF, 0xF8, 0xE7)};
        click(r, "Button73");
        QCOMPARE(child<QLineEdit>(r, "Edit24")->text(), QStringLiteral("#FFF8E7"));
        QCOMPARE(
            readinifile(r.paths.layoutSettings, QStringLiteral("Window"), {}, QStringLiteral("Fontsize")),
            QStringLiteral("16"));
        QSignalSpy loads(r.window->paperView(), &WebView::documentComplete);
        click(r, "Button94");
        QVERIFY(!panel->isVisible());
        QVERIFY(waitReload(r, loads, 0));
        QCOMPARE(bodyStyle(r, "backgroundColor"), QStringLiteral("rgb(255, 248, 231)"));
        QCOMPARE(bodyStyle(r, "fontSize"), QStringLiteral("16px"));
        QCOMPARE(bodyStyle(r, "color"), QStringLiteral("rgb(51, 34, 17)"));

        // "恢复默认" restores the sheet; the panel keeps showing the choices.
        click(r, "BitBtn4");
        QCOMPARE(child<QLineEdit>(r, "Edit24")->text(), QStringLiteral("#FFF8E7"));
        click(r, "Button96");
        QCOMPARE(readAll(styleSheetOf(dir.path())),
                 readAll(QStringLiteral(SOURCE_DIR "/data/HTMLPZ/lzmain.css")));
        click(r, "Button94");
        QVERIFY(waitReload(r, loads, 1));
        QCOMPARE(bodyStyle(r, "backgroundColor"), QStringLiteral("rgb(239, 248, 255)"));

        // Zoom in twice; another paper opens at the same factor.
        click(r, "BitBtn6");
        click(r, "BitBtn6");
        QTRY_COMPARE(pageZoom(r), QStringLiteral("120%"));
        QVERIFY(paper->openNodePractice());
        QTRY_COMPARE(pageZoom(r), QStringLiteral("120%"));
        click(r, "BitBtn7");
        QTRY_COMPARE(pageZoom(r), QStringLiteral("110%"));
        QCOMPARE(paper->zoom().percent(), 110);

        // "打印" to a PDF file.
        const QString pdf = dir.filePath(QStringLiteral("paper.pdf"));
        r.window->paperView()->printDialog = [&](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        };
        QSignalSpy printed(r.window->paperView(), &QWebEngineView::pdfPrintingFinished);
        click(r, "BitBtn8");
        QVERIFY(printed.wait(20000));
        QVERIFY(printed.first().value(1).toBool());
        QVERIFY(readAll(pdf).startsWith("%PDF"));
        QVERIFY2(r.prompter.messages.isEmpty(), qPrintable(r.prompter.messages.join('|')));
        readerSettings = readAll(paper->zoomSettingsPath());
        QVERIFY(!readerSettings.isEmpty());
        r.window->close();
    }
    // After a restart (the same user's settings) the first paper opens at the factor.
    guitest::Reader again(dir.path() + QStringLiteral("/"));
    writeAll(again.window->paperController()->zoomSettingsPath(), readerSettings.toUtf8());
    QVERIFY(again.start());
    QVERIFY(again.waitSettled());
    QVERIFY(again.window->paperView()->hasDocument());
    QTRY_COMPARE(pageZoom(again), QStringLiteral("110%"));
}

void AppearanceWindow::styleSheetThatCannotBeWritten() {
    // A sheet that cannot be replaced (here a link, which is never written through; a read-only medium
    // fails the same way): a message, and neither the sheet nor the settings change.
    QTemporaryDir dir;
    QVERIFY(makeBank(dir.path()));
    const QString sheet = styleSheetOf(dir.path());
    const QString real = dir.filePath(QStringLiteral("elsewhere.css"));
    QVERIFY(QFile::rename(sheet, real));
    QVERIFY(QFile::link(real, sheet));
    const QByteArray before = readAll(real);

    guitest::Reader r(dir.path() + QStringLiteral("/"));
    QVERIFY(r.start());
    QVERIFY(r.waitSettled());
    click(r, "BitBtn4");
    r.prompter.fonts = {FontChoice{QStringLiteral("Noto Serif CJK SC"), 12, 0}};
    click(r, "Button69");
    QCOMPARE(r.prompter.messages.size(), 1);
    QCOMPARE(r.prompter.messages.value(0), StyleSheetFile(sheet).message(StyleSheetFile::Outcome::Failed));
    QCOMPARE(readAll(real), before);
    QCOMPARE(child<QLineEdit>(r, "Edit23")->text(), QString());
    QCOMPARE(readinifile(r.paths.layoutSettings, QStringLiteral("Window"), {}, QStringLiteral("Fontname")),
             QString());
}

void AppearanceWindow::backupAnswerMoreAndRestore() {
    QTemporaryDir dir;
    QVERIFY(makeBank(dir.path()));
    guitest::Reader r(dir.path() + QStringLiteral("/"));
    QVERIFY(r.start());
    QVERIFY(r.waitSettled());
    PaperController* paper = r.window->paperController();
    WebView* view = r.window->paperView();
    const QString single = idOf(paper, QStringLiteral("单选")), judge = idOf(paper, QStringLiteral("判断")),
                  blank = idOf(paper, QStringLiteral("填空"));

    // Graded: 单选 right, 判断 and 填空 wrong.
    guitest::evaluate(view, QStringLiteral("document.getElementById('%1_C').checked=true;").arg(single));
    r.prompter.answers = {false};
    click(r, "BitBtn1");
    const QString live = r.paths.answerDbPath;
    QTRY_COMPARE(wrongIds(live), (QStringList{judge, blank}));

    QToolButton* backup = r.window->toolBar()->button(ToolButton::Backup);
    QToolButton* restore = r.window->toolBar()->button(ToolButton::Restore);
    QVERIFY(backup && restore);
    QCOMPARE(backup->objectName(), QStringLiteral("SpeedButton19"));
    const QString file = dir.filePath(QStringLiteral("我的答案"));
    r.prompter.files = {file};
    r.prompter.clear();
    backup->click();
    QVERIFY2(r.prompter.messages.isEmpty(), qPrintable(r.prompter.messages.join('|')));
    // The dialog proposed `<bank title>-<date>.db` (without a predefined paper, the first chapter); the
    // status line says where the file went.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    QCOMPARE(QFileInfo(r.prompter.fileStarts.value(0)).fileName(),
             QStringLiteral("第一章-") + today + QStringLiteral(".db"));
    QCOMPARE(r.window->statusBar()->currentMessage(), msgBackupWritten(file + QStringLiteral(".db")));
    const QByteArray saved = readAll(file + QStringLiteral(".db"));
    QCOMPARE(saved.mid(36, 7), QByteArray("\x06LOOK01"));

    // Answer more: everything right.
    click(r, "BitBtn3");
    guitest::evaluate(view, QStringLiteral("document.getElementById('%1_C').checked=true;"
                                           "document.getElementById('%2_A').checked=true;"
                                           "document.getElementById('%3_text').value='北京';")
                                .arg(single, judge, blank));
    r.prompter.answers = {false};
    click(r, "BitBtn1");
    QTRY_COMPARE(wrongIds(live), QStringList());

    // Refused files: nothing replaced.
    const QByteArray liveBefore = readAll(live);
    AnswerFileHeader other{QStringLiteral("4.7.1"), {}, QStringLiteral("OTHER1"), {}, QStringLiteral("1.4")};
    QByteArray damaged = saved;
    for (qsizetype i = 160; i < damaged.size() - 20; i += 29)
        damaged[i] = char(damaged[i] ^ 0x33);
    struct Case {
        const char* name;
        QByteArray bytes;
        QString message;
    };
    for (const Case& c : {Case{"other bank", other.encode() + saved.mid(140), kMsgNotThisPaper},
                          Case{"3 bytes", QByteArray("\x88\0\0", 3), kMsgAnswerFileVersion},
                          Case{"damaged", damaged, kMsgAnswerFileDamaged}}) {
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".db"));
        writeAll(path, c.bytes);
        r.prompter.files = {path};
        r.prompter.messages.clear();
        restore->click();
        QVERIFY2(r.prompter.messages == QStringList{c.message}, c.name);
        QVERIFY2(readAll(live) == liveBefore, c.name);
    }

    // The restore starts in the folder of the last answer file and asks before it replaces the answers of
    // the moment: "否" keeps them.
    QCOMPARE(r.prompter.fileStarts.value(1), QDir(dir.path()).absolutePath()); // the backup's folder
    const AnswerFileContents contents{today, 0}; // graded without a score kept for the statistics
    r.prompter.files = {file + QStringLiteral(".db")};
    r.prompter.clear();
    r.prompter.answers = {false};
    restore->click();
    QCOMPARE(r.prompter.shown, QStringList{msgAskRestore(file + QStringLiteral(".db"), contents)});
    QCOMPARE(readAll(live), liveBefore);

    // "是": the backup restores the earlier sheet and says what it restored; grading goes on on it.
    r.prompter.files = {file + QStringLiteral(".db")};
    r.prompter.clear();
    r.prompter.answers = {true};
    restore->click();
    QCOMPARE(r.prompter.messages, QStringList{msgRestored(file + QStringLiteral(".db"), contents)});
    QTRY_COMPARE(wrongIds(live), (QStringList{judge, blank}));
    r.prompter.answers = {false};
    click(r, "BitBtn1");
    QTRY_COMPARE(wrongIds(live), QStringList());
}

void AppearanceWindow::closingKeepsACopyAndClearsTheSheet() {
    QTemporaryDir dir;
    QVERIFY(makeBank(dir.path(),
                     QStringLiteral("paper:\n  name: 模拟考试\n  minutes: 0\n  options: \"clearda;\"\n")));
    guitest::Reader r(dir.path() + QStringLiteral("/"));
    QVERIFY(r.start());
    QVERIFY(r.waitSettled());
    PaperController* paper = r.window->paperController();
    QVERIFY(r.window->paperView()->hasDocument());
    r.prompter.answers = {false};
    click(r, "BitBtn1");
    QVERIFY(guitest::waitState(paper->session(), PaperSession::State::Reviewing));
    const QString live = r.paths.answerDbPath;
    const QStringList wrong = wrongIds(live);
    QVERIFY(!wrong.isEmpty());
    const QString folder = r.window->startup().automaticBackupFolder();
    QVERIFY(folder.startsWith(r.paths.userDataFolder));
    (void)paper;

    r.window->close();
    // The sheet is cleared in one go; the day's copy holds the answers as they were.
    QTRY_COMPARE(wrongIds(live), QStringList());
    Database db;
    QVERIFY(db.open(live, Secrets::get().answers));
    QCOMPARE(db.query(QStringLiteral("select * from sjda where userans1<>'' or anspg<>'' or ttbz<>'1'"))
                 .rowCount(),
             0);
    const QString copy =
        folder + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".db");
    QVERIFY(QFile::exists(copy));
    QVERIFY(restoreAnswerFile(copy, QStringLiteral("LOOK01"), live, Secrets::get().answers, {}).ok);
    QTRY_COMPARE(wrongIds(live), wrong);
}

GUITEST_CLASS(AppearanceWindow)
#include "appearance_test.moc"
