// SPDX-License-Identifier: GPL-3.0-or-later
// Toolbar visibility, captions and packing from pzini2.ini; the banner's height from the bank.
#include "app/ui/bannerpanel.h"
#include "app/ui/maintoolbar.h"
#include "base/inifile.h"
#include "base/ui/webview.h"
#include "guitest.h"
#include "guitest_classes.h"
#include "store/sqlengine.h"

#include <QDir>
#include <QTest>
#include <QToolButton>

using guitest::Reader;

class ToolbarAndBanner : public QObject {
    Q_OBJECT
private slots:
    void packing_data();
    void packing();
    void toolbarLooks();
    void bannerHeight_data();
    void bannerHeight();
};

void ToolbarAndBanner::packing_data() {
    // Each key listed here gets Visible=0 in pzini2.ini before the toolbar loads it.
    QTest::addColumn<QStringList>("hidden"); // keys set Visible=0
    QTest::addColumn<bool>("helpFile");
    QTest::addColumn<QStringList>("expected"); // visible object names in packing order
    // All ten buttons in packing order; SpeedButton23 is shown only when a help file sits in the
    // program folder.
    const QStringList all{"SpeedButton6",  "SpeedButton7",  "SpeedButton16", "SpeedButton8",
                          "SpeedButton15", "SpeedButton17", "SpeedButton19", "SpeedButton20",
                          "SpeedButton21", "SpeedButton23"};
    // mid(0, 9) takes the first nine names, which is every button except SpeedButton23.
    QTest::newRow("defaults, no help file") << QStringList{} << false << all.mid(0, 9);
    QTest::newRow("with help file") << QStringList{} << true << all;
    // mid(2, 7) starts at index 2 and takes seven names, SpeedButton16 through SpeedButton21:
    // hiding SB6 removes both SpeedButton6 and SpeedButton7, and without a help file SpeedButton23
    // stays hidden.
    QStringList noBank = all.mid(2, 7);
    QTest::newRow("SB6 hides bank and outline") << QStringList{"SB6"} << false << noBank;
    // The help file is present here, so SpeedButton23 comes back while the three hidden buttons
    // drop out.
    QTest::newRow("several hidden") << QStringList{"SB16", "SB19", "SB21"} << true
                                    << QStringList{"SpeedButton6",  "SpeedButton7",  "SpeedButton8",
                                                   "SpeedButton15", "SpeedButton17", "SpeedButton20",
                                                   "SpeedButton23"};
}

void ToolbarAndBanner::packing() {
    QFETCH(QStringList, hidden);
    QFETCH(bool, helpFile);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    const QString ini = dir.path() + QStringLiteral("/data/pzini2.ini");
    QDir().mkpath(dir.path() + QStringLiteral("/data"));
    for (const QString& key : hidden)
        QVERIFY(sj::writeinifile(ini, QStringLiteral("Visible"), QStringLiteral("0"), key));
    // SB7 is written as visible in every row, so the ini file always exists; in the SB6 row
    // SpeedButton7 still disappears despite this explicit 1.
    QVERIFY(sj::writeinifile(ini, QStringLiteral("Visible"), QStringLiteral("1"), QStringLiteral("SB7")));
    if (helpFile) {
        // An empty file is enough: it is created by the write-only open and closed when it goes
        // out of scope.
        QFile f(dir.path() + QStringLiteral("/testhelp.chm"));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    sj::MainToolBar bar;
    // The width of 1200 leaves room for all ten buttons at 73 pixels each, and show() is needed
    // because isVisible() is false for children of a hidden bar.
    bar.resize(1200, bar.height());
    bar.show();
    bar.apply(sj::ToolbarModel::load(dir.path() + QLatin1Char('/')));
    QStringList visible;
    int x = sj::ToolbarModel::kFirstX;
    QList<QToolButton*> buttons = bar.findChildren<QToolButton*>();
    // findChildren gives no layout order, so the buttons are sorted by x before the packing is
    // checked.
    std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    // Hidden buttons are skipped and do not advance x, so they leave no gap; for example, the
    // third visible button must sit at kFirstX + 146.
    for (auto* b : buttons) {
        if (!b->isVisible()) continue;
        visible << b->objectName();
        QCOMPARE(b->x(), x);
        QCOMPARE(b->size(), QSize(65, 66));
        x += 65 + 8;
    }
    QCOMPARE(visible, expected);
}

void ToolbarAndBanner::toolbarLooks() {
    QTemporaryDir dir;
    const QString ini = dir.path() + QStringLiteral("/data/pzini2.ini");
    // mkpath creates data and its lztb subfolder, where the toolbar looks for button pictures.
    QDir().mkpath(dir.path() + QStringLiteral("/data/lztb"));
    QVERIFY(
        sj::writeinifile(ini, QStringLiteral("Caption"), QStringLiteral("我的收藏"), QStringLiteral("SB16")));
    // A picture for the bank button only.
    QImage img(32, 32, QImage::Format_RGB32);
    img.fill(Qt::red);
    QVERIFY(img.save(dir.path() + QStringLiteral("/data/lztb/题库.bmp"), "BMP"));
    sj::MainToolBar bar;
    // These are checked before apply() to show the bar's look without any ini.
    QCOMPARE(bar.height(), 67);
    QCOMPARE(bar.palette().color(QPalette::Window), QColor(207, 223, 233));
    QCOMPARE(bar.button(sj::ToolButton::Statistics)->text(), QStringLiteral("温习"));
    bar.apply(sj::ToolbarModel::load(dir.path() + QLatin1Char('/')));
    // Once the model is applied, the Statistics caption reads "统计" even though the ini sets no
    // caption for it.
    QCOMPARE(bar.button(sj::ToolButton::Statistics)->text(), QStringLiteral("统计"));
    QCOMPARE(bar.button(sj::ToolButton::Favourites)->text(), QStringLiteral("我的收藏"));
    // The picture named 题库.bmp gives the Bank button an icon; Outline has no picture, so it stays
    // without one.
    QVERIFY(!bar.button(sj::ToolButton::Bank)->icon().isNull());
    QVERIFY(bar.button(sj::ToolButton::Outline)->icon().isNull());
    QCOMPARE(bar.button(sj::ToolButton::Bank)->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QVERIFY(bar.button(sj::ToolButton::Bank)->autoRaise());
}

void ToolbarAndBanner::bannerHeight_data() {
    // "abc" falls back to the 85 default, and 900 is capped at 600.
    QTest::addColumn<QString>("heightLine"); // first line of btset; "-" for a bank without btset
    QTest::addColumn<bool>("visible");
    QTest::addColumn<int>("height");
    QTest::newRow("85") << "85" << true << 85;
    QTest::newRow("900 is capped") << "900" << true << 600;
    QTest::newRow("not a number") << "abc" << true << 85;
    QTest::newRow("no banner") << "-" << false << 0;
}

void ToolbarAndBanner::bannerHeight() {
    QFETCH(QString, heightLine);
    QFETCH(bool, visible);
    QFETCH(int, height);
    QTemporaryDir dir;
    QTemporaryDir scratch;
    sj::authoring::BuildOptions options;
    if (heightLine != QLatin1String("-")) {
        // A banner row whose companion folder holds the btset under test.
        QDir().mkpath(scratch.path() + QStringLiteral("/bn.files"));
        QFile btset(scratch.path() + QStringLiteral("/bn.files/btset"));
        QVERIFY(btset.open(QIODevice::WriteOnly));
        // The height line ends in CRLF, as a line of btset.
        btset.write(heightLine.toUtf8() + "\r\n");
        btset.close();
        const QByteArray packed = guitest::packedFile(
            scratch.path(), QStringLiteral("bn.htm"),
            QByteArrayLiteral("<html><body style='margin:0'><p>BANNER</p></body></html>"));
        QVERIFY(!packed.isEmpty());
        // The packed page is inserted into the init table under mark 'btse' before the bank is
        // committed.
        options.beforeCommit = [packed](sj::Database& db) {
            db.exec(QStringLiteral("insert into init(mark,nl) values('btse',?)"), {packed});
        };
    }
    QString error;
    QVERIFY2(guitest::buildBank(guitest::smallBankYaml(), dir.path(), options, &error), qPrintable(error));
    Reader reader(dir.path());
    QVERIFY(reader.start());
    QVERIFY(reader.waitSettled());
    QVERIFY(reader.shown);
    auto* panel = reader.window->banner();
    QCOMPARE(panel->isVisible(), visible);
    if (!visible) return;
    // The height is checked before the panel has a view, because the panel holds its place from
    // start-up.
    QCOMPARE(panel->height(), height);
    // The panel keeps its place from the start; its page comes once the first page has loaded.
    QTRY_VERIFY_WITH_TIMEOUT(panel->view(), 15000);
    QVERIFY(reader.pageShown);
    QCOMPARE(panel->view()->objectName(), QStringLiteral("WebBrowser2"));
    QTRY_VERIFY_WITH_TIMEOUT(panel->view()->hasDocument(), 15000);
    // The banner page's vertical scrolling is switched off once it has loaded.
    QTRY_COMPARE(guitest::evaluate(panel->view(), QStringLiteral("document.body.style.overflowY")).toString(),
                 QStringLiteral("hidden"));
    QVERIFY(panel->isVisible());
}

GUITEST_CLASS(ToolbarAndBanner)
#include "toolbarbanner_test.moc"
