// SPDX-License-Identifier: GPL-3.0-or-later
// The HTML view over the real engine: loading, reading inputs in one call, saving back, the favourites link
// reaching the before-navigate hook, and the clean-up of the slot file.
#include "base/gbk.h"
#include "base/ui/appfilters.h"
#include "base/ui/webview.h"
#include "guitest.h"
#include "guitest_classes.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

class WebViews : public QObject {
    Q_OBJECT
private slots:
    void readsInputsAndSavesBack();
    void favouritesLinkReachesTheHook();
    void withoutDocumentNothingRuns();
    void selectionCollapsesWhileProtected();
    void onlyWebAddressesLeaveForTheDesktop();
};

void WebViews::readsInputsAndSavesBack() {
    QTemporaryDir dir;
    const QString page = dir.path() + QStringLiteral("/paper.htm");
    // A GB2312 page written in GBK, as the paper pages are.
    write(page,
          sj::gbk::encode(QStringLiteral(
              "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"></head>"
              "<body><p>试卷</p><input type=radio id=q1_A checked><input type=radio id=q1_B>"
              "<input type=text id=q2_text value=\"答案'&quot;\"></body></html>")));
    const QString slot = dir.path() + QStringLiteral("/slot.htm");
    write(slot, "x");
    const QString other = dir.path() + QStringLiteral("/other.htm");
    write(other, "<html><head><meta charset=\"utf-8\"></head><body><p>另一页</p></body></html>");
    sj::WebView view;
    view.resize(400, 300);
    view.show();
    QVERIFY(!view.hasDocument());
    view.recordSlotFile(slot);
    int loaded = 0;
    view.onLoaded = [&](bool ok) { loaded += ok ? 1 : 100; };
    QSignalSpy completes(&view, &sj::WebView::documentComplete);
    // A renderer started ahead loads nothing and signals nothing; the page then loads on it as usual.
    QCOMPARE(view.page()->renderProcessPid(), 0);
    view.startRenderer();
    QTRY_VERIFY(view.page()->renderProcessPid() != 0);
    const qint64 renderer = view.page()->renderProcessPid();
    QTest::qWait(100);
    QCOMPARE(completes.count(), 0);
    QVERIFY(!view.hasDocument() && !view.isLoading());
    view.navigate(page);
    QVERIFY(guitest::waitLoaded(&view));
    QCOMPARE(loaded, 1);
    QCOMPARE(completes.count(), 1);
    QCOMPARE(view.page()->renderProcessPid(), renderer);
    QVERIFY(view.hasDocument());
    QVERIFY(!QFile::exists(slot)); // the slot's temporary file goes after the load
    QVERIFY(guitest::bodyText(&view).contains(QStringLiteral("试卷")));

    const auto inputs =
        guitest::readInputs(&view, {QStringLiteral("q1_A"), QStringLiteral("q1_B"), QStringLiteral("q2_text"),
                                    QStringLiteral("missing\"id")});
    QCOMPARE(inputs.size(), 3);
    QVERIFY(inputs[QStringLiteral("q1_A")].checked);
    QVERIFY(!inputs[QStringLiteral("q1_B")].checked);
    QCOMPARE(inputs[QStringLiteral("q2_text")].value, QStringLiteral("答案'\""));
    QVERIFY(!inputs.contains(QStringLiteral("missing\"id")));

    // Save back keeps the page's encoding and what the script changed.
    view.runScript(QStringLiteral("document.querySelector('p').textContent='改过的试卷';"));
    QTRY_VERIFY(guitest::bodyText(&view).contains(QStringLiteral("改过的试卷")));
    // The page gives its document later; the file is written once it did, even when another page
    // follows at once.
    view.saveBack();
    view.navigate(other);
    const auto saved = [&page] {
        QFile f(page);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QTRY_VERIFY(saved().contains(sj::gbk::encode(QStringLiteral("改过的试卷"))));
    QVERIFY(guitest::waitLoaded(&view));
    QVERIFY(guitest::bodyText(&view).contains(QStringLiteral("另一页")));

    // A read the page has not answered when the next page comes is answered "page left", once; its late
    // answer is dropped. A view that goes drops what it still awaits.
    using Status = sj::HtmlView::InputsReply::Status;
    QList<Status> replies;
    view.readInputs({QStringLiteral("q1_A")},
                    [&](const sj::HtmlView::InputsReply& r) { replies << r.status; });
    view.navigate(page);
    QCOMPARE(replies, QList<Status>{Status::PageLeft});
    QVERIFY(guitest::waitLoaded(&view));
    QCOMPARE(guitest::evaluate(&view, QStringLiteral("'marker'")).toString(), QStringLiteral("marker"));
    QCOMPARE(replies.size(), 1);
    auto* gone = new sj::WebView;
    gone->navigate(page);
    QVERIFY(guitest::waitLoaded(gone));
    bool called = false;
    gone->readInputs({QStringLiteral("q1_A")}, [&](const sj::HtmlView::InputsReply&) { called = true; });
    delete gone;
    guitest::settle();
    QVERIFY(!called);
}

void WebViews::favouritesLinkReachesTheHook() {
    QTemporaryDir dir;
    const QString page = dir.path() + QStringLiteral("/fav.htm");
    write(page,
          "<html><body><a id=fav href=\"sjfav://paper/?opermark=collection&tmbh=12&tmid=345&end\">fav</a>"
          "<a id=other href=\"second.htm\">other</a></body></html>");
    write(dir.path() + QStringLiteral("/second.htm"), "<html><body>second page</body></html>");
    sj::WebView view;
    view.resize(400, 300);
    view.show();
    QList<QUrl> seen;
    view.onNavigate = [&](const QUrl& url) {
        seen << url;
        return !url.toString().contains(QStringLiteral("opermark=collection"));
    };
    view.navigate(page);
    QVERIFY(guitest::waitLoaded(&view));
    seen.clear();
    view.runScript(QStringLiteral("document.getElementById('fav').click();"));
    QTRY_COMPARE(seen.size(), 1);
    const QString url = seen[0].toString();
    QVERIFY2(url.contains(QStringLiteral("opermark=collection")), qPrintable(url));
    const int b = url.indexOf(QStringLiteral("&tmbh=")) + 6;
    QCOMPARE(url.mid(b, url.indexOf(QStringLiteral("&tmid=")) - b), QStringLiteral("12"));
    const int t = url.indexOf(QStringLiteral("&tmid=")) + 6;
    QCOMPARE(url.mid(t, url.indexOf(QStringLiteral("&end")) - t), QStringLiteral("345"));
    // A second script answered after the click: a navigation the click started would have begun.
    QCOMPARE(guitest::evaluate(&view, QStringLiteral("'marker'")).toString(), QStringLiteral("marker"));
    guitest::settle();
    QCOMPARE(view.url(), QUrl::fromLocalFile(page)); // cancelled: the page stays

    // Other links are followed.
    view.runScript(QStringLiteral("document.getElementById('other').click();"));
    QTRY_VERIFY(guitest::bodyText(&view).contains(QStringLiteral("second page")));
    QCOMPARE(seen.size(), 2);
}

void WebViews::withoutDocumentNothingRuns() {
    sj::WebView view;
    QVERIFY(!view.hasDocument());
    QVERIFY(guitest::readInputs(&view, {QStringLiteral("a")}).isEmpty());
    QVERIFY(guitest::bodyText(&view).isEmpty());
    view.runScript(QStringLiteral("1"));
    view.saveBack();
    view.refresh();
}

void WebViews::selectionCollapsesWhileProtected() {
    QTemporaryDir dir;
    const QString page = dir.path() + QStringLiteral("/q.htm");
    write(page, "<html><body><p>question text to select</p></body></html>");
    sj::WebView view;
    view.resize(400, 300);
    view.show();
    view.navigate(page);
    QVERIFY(guitest::waitLoaded(&view));
    sj::ContentProtectionFilter filter;
    filter.install();
    filter.watchView(&view);
    const QString selectAll = QStringLiteral("getSelection().selectAllChildren(document.body);");
    const QString selected = QStringLiteral("getSelection().toString().length");
    // A mouse release alone leaves the page's selection to the page, unless protection is on.
    auto release = [&] {
        QWidget* target = view.focusProxy() ? view.focusProxy() : &view;
        QMouseEvent e(QEvent::MouseButtonRelease, QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(target, &e);
    };
    for (bool on : {false, true}) {
        filter.setProtected(on);
        view.runScript(selectAll);
        QTRY_VERIFY(guitest::evaluate(&view, selected).toInt() > 0);
        release();
        // The filter's script went to the page before this read, which answers after it.
        QCOMPARE(guitest::evaluate(&view, selected).toInt() == 0, on);
    }
    qApp->removeEventFilter(&filter);
}

// Links of a page leave for the desktop only as web addresses: a local file, a share, a mail address and
// a script's navigation reach nothing, whether clicked, opened in a new window or set by a script.
void WebViews::onlyWebAddressesLeaveForTheDesktop() {
    QTemporaryDir dir;
    const QString page = dir.path() + QStringLiteral("/links.htm");
    write(page, "<html><body>"
                "<a id=file href=\"file:///etc/passwd\">file</a>"
                "<a id=smb href=\"smb://host/share/run.desktop\">smb</a>"
                "<a id=mail href=\"mailto:a@b.example?attach=/etc/passwd\">mail</a>"
                "<a id=blankfile target=_blank href=\"file:///etc/hosts\">blank</a>"
                "<a id=web href=\"https://example.org/more\">web</a>"
                "<a id=blankweb target=_blank href=\"http://example.org/new\">new</a>"
                "</body></html>");
    sj::WebView view;
    view.resize(400, 300);
    view.show();
    guitest::RecordingLinkOpener opener;
    view.setLinkOpener(&opener);
    view.navigate(page);
    QVERIFY(guitest::waitLoaded(&view));
    for (const char* id : {"file", "smb", "mail", "blankfile"})
        QVERIFY(guitest::clickInPage(&view, QStringLiteral("#") + QLatin1String(id)));
    view.runScript(QStringLiteral("window.open('smb://host/x'); location.href='file:///etc/group';"));
    QVERIFY(guitest::clickInPage(&view, QStringLiteral("#web")));
    QVERIFY(guitest::clickInPage(&view, QStringLiteral("#blankweb")));
    QTRY_COMPARE(opener.opened.size(), 2);
    QCOMPARE(opener.opened, QList<QUrl>({QUrl(QStringLiteral("https://example.org/more")),
                                         QUrl(QStringLiteral("http://example.org/new"))}));
    guitest::settle();
    QCOMPARE(opener.opened.size(), 2);
    QCOMPARE(view.url(), QUrl::fromLocalFile(page));
}

GUITEST_CLASS(WebViews)
#include "webviews_test.moc"
