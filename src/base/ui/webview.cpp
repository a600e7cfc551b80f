#include "base/ui/webview.h"

#include "base/atomicfile.h"
#include "base/errorlog.h"
#include "base/outsidelink.h"

#include <QDataStream>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QStringEncoder>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <functional>
#include <memory>
#include <optional>

namespace sj {

void registerWebSchemes() {
    static bool done = false;
    if (done) return;
    done = true;
    QWebEngineUrlScheme scheme(kReaderLinkScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

namespace {
constexpr int kAnswerTimeoutMs = 5000;

// Script calls and page serialisation answer asynchronously: wait for the answer in a local loop that takes
// no user input, at most timeoutMs; nothing on time-out. The state is shared with the callback, which may
// still come after the time-out.
template <typename T, typename Ask> std::optional<T> waitForAnswer(Ask ask, int timeoutMs) {
    struct State {
        std::optional<T> value;
        QEventLoop* loop = nullptr;
    };
    auto state = std::make_shared<State>();
    QEventLoop loop;
    state->loop = &loop;
    ask(std::function<void(const T&)>([state](const T& v) {
        state->value = v;
        if (state->loop) state->loop->quit();
    }));
    if (!state->value) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    state->loop = nullptr;
    return state->value;
}

// The reader's links are answered by the before-navigate hook; a request that still gets through loads
// nothing.
class ReaderLinkHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
    }
};

void installReaderLinkHandler(QWebEngineProfile* profile) {
    if (profile->urlSchemeHandler(kReaderLinkScheme)) return;
    profile->installUrlSchemeHandler(kReaderLinkScheme, new ReaderLinkHandler(profile));
}
} // namespace

namespace {
// Only what the one rule allows is handed on to the opener; the rest is logged and goes nowhere.
void passOutside(LinkOpener* opener, const QUrl& url) {
    QString why;
    if (!mayOpenOutside(url, {}, &why))
        saveerror(QStringLiteral("link refused: ") + url.toString().left(500) + QStringLiteral(" (") + why +
                  u')');
    else if (opener)
        opener->openLink(url);
}
} // namespace

void DesktopLinkOpener::openLink(const QUrl& url) {
    openOutside(
        url, [](const QUrl& u) { return QDesktopServices::openUrl(u); }, prompter);
}

WebPage::WebPage(WebView* view, QObject* parent) : QWebEnginePage(parent), view_(view) {
    installReaderLinkHandler(profile());
    // The engine would hand an address of a scheme it does not know (smb:, mailto:, ...) to the desktop
    // itself, from any frame; the reader's rule decides instead.
    settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    // A link with target="_blank" asks for a new window: it opens outside when the view keeps its page.
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        const QUrl url = request.requestedUrl();
        if (view_->onNavigate && !view_->onNavigate(url)) return;
        if (url.scheme().toLatin1() == kReaderLinkScheme) return;
        passOutside(view_->linkOpener(), url);
    });
}

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (isMainFrame && view_->onNavigate && !view_->onNavigate(url)) return false;
    // Links of the reader's own scheme are handled by the hook only; the page stays.
    if (url.scheme().toLatin1() == kReaderLinkScheme) return false;
    if (isMainFrame && !view_->allowNavigation(url, type)) return false;
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

WebView::WebView(QWidget* parent) : QWebEngineView(parent) {
    setPage(new WebPage(this, this));
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(this, &QWebEngineView::loadStarted, this, [this] { loading_ = true; });
    connect(this, &QWebEngineView::loadFinished, this, &WebView::finishLoad);
}

WebView::~WebView() = default;

bool WebView::allowNavigation(const QUrl& url, QWebEnginePage::NavigationType type) {
    if (!opener_) return true;
    // The view's own loads and reloads, and moves inside the page (anchors).
    if (type == QWebEnginePage::NavigationTypeTyped || type == QWebEnginePage::NavigationTypeReload)
        return true;
    if (url.isLocalFile() && url.toLocalFile() == currentFile_) return true;
    if (url.adjusted(QUrl::RemoveFragment) == this->url().adjusted(QUrl::RemoveFragment)) return true;
    // The paper's form is never sent anywhere.
    if (type != QWebEnginePage::NavigationTypeFormSubmitted) passOutside(opener_, url);
    return false;
}

void WebView::startRenderer() {
    // Saving the page's (empty) history sets the page up with its default empty document when it has none
    // yet, which starts its renderer; the saved bytes are not wanted.
    QByteArray history;
    QDataStream out(&history, QIODevice::WriteOnly);
    out << *page()->history();
}

void WebView::navigate(const QString& filePath) {
    currentFile_ = filePath;
    loading_ = true;
    load(QUrl::fromLocalFile(filePath));
}

void WebView::finishLoad(bool ok) {
    loading_ = false;
    if (ok) hasDocument_ = true;
    if (!slotFile_.isEmpty()) {
        QFile::remove(slotFile_);
        slotFile_.clear();
    }
    // A late completion of an earlier page leaves the file of the page being loaded.
    if (deleteLoadedFile_ && !currentFile_.isEmpty() && url().toLocalFile() == currentFile_)
        QFile::remove(currentFile_);
    if (onLoaded) onLoaded(ok);
    emit documentComplete(ok);
}

bool WebView::waitLoaded(int timeoutMs) {
    if (!loading_) return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &WebView::documentComplete, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return !loading_;
}

void WebView::refresh() {
    if (!hasDocument_) return;
    loading_ = true;
    reload();
}

void WebView::print() {
    if (!hasDocument_) return;
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    if (printDialog) {
        if (!printDialog(*printer)) return;
    } else {
        QPrintDialog dialog(printer.get(), this);
        if (dialog.exec() != QDialog::Accepted) return;
    }
    // Printing to a file: the engine writes the PDF itself, so text stays text.
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty()) {
        printToPdf(printer->outputFileName(), printer->pageLayout());
        return;
    }
    // The printer must live until the engine has finished with it.
    auto conn = std::make_shared<QMetaObject::Connection>();
    *conn = connect(this, &QWebEngineView::printFinished, this,
                    [printer, conn](bool) { QObject::disconnect(*conn); });
    QWebEngineView::print(printer.get());
}

void WebView::saveBack() {
    if (!hasDocument_ || currentFile_.isEmpty()) return;
    // The serialised DOM keeps the page's own charset declaration; write it in that encoding.
    const QString charset = evaluate(QStringLiteral("document.characterSet")).toString().toLower();
    const std::optional<QString> html =
        waitForAnswer<QString>([this](auto answer) { page()->toHtml(answer); }, kAnswerTimeoutMs);
    if (!html) {
        qWarning("saveBack: the page did not give its document in time; %s is unchanged",
                 qPrintable(currentFile_));
        return;
    }
    QByteArray bytes;
    if (charset.startsWith(QLatin1String("gb")) || charset == QLatin1String("x-gbk")) {
        QStringEncoder enc("GB18030");
        bytes = enc(*html);
    } else {
        bytes = html->toUtf8();
    }
    QString error;
    if (!writeFileAtomically(currentFile_, bytes, &error))
        qWarning("saveBack: cannot write %s: %s", qPrintable(currentFile_), qPrintable(error));
}

void WebView::runScript(const QString& code) {
    if (!hasDocument_) return;
    page()->runJavaScript(code);
}

QVariant WebView::evaluate(const QString& code, int timeoutMs) {
    if (!hasDocument_) return {};
    return waitForAnswer<QVariant>([this, &code](auto answer) { page()->runJavaScript(code, answer); },
                                   timeoutMs)
        .value_or(QVariant());
}

QHash<QString, InputState> WebView::readInputs(const QStringList& ids) {
    QHash<QString, InputState> out;
    if (ids.isEmpty() || !hasDocument_) return out;
    out.reserve(ids.size());
    // The largest paper has some 100,000 inputs: read in parts, each well inside the script time-out.
    constexpr qsizetype kPart = 5000;
    for (qsizetype from = 0; from < ids.size(); from += kPart) {
        // The ids go in as a JSON array literal, so no id can break out of the script.
        const QString list = QString::fromUtf8(
            QJsonDocument(QJsonArray::fromStringList(ids.mid(from, kPart))).toJson(QJsonDocument::Compact));
        const QString code =
            QStringLiteral(
                "(function(ids){var r={};for(var i=0;i<ids.length;i++){"
                "var e=document.getElementById(ids[i]);if(!e)continue;"
                "var v=e.value;r[ids[i]]={c:!!e.checked,v:(v===undefined||v===null)?'':String(v)};}"
                "return r;})(%1)")
                .arg(list);
        const std::optional<QVariant> answer = waitForAnswer<QVariant>(
            [this, &code](auto give) { page()->runJavaScript(code, give); }, kAnswerTimeoutMs);
        if (!answer) throw PageReadTimeout();
        const QVariantMap map = answer->toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const QVariantMap e = it.value().toMap();
            InputState s;
            s.exists = true;
            s.checked = e.value(QStringLiteral("c")).toBool();
            s.value = e.value(QStringLiteral("v")).toString();
            out.insert(it.key(), s);
        }
    }
    return out;
}

QString WebView::bodyText() {
    return evaluate(QStringLiteral("document.body ? document.body.innerText : ''")).toString();
}

} // namespace sj
