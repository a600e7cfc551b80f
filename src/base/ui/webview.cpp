// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/ui/webview.h"

#include "base/atomicfile.h"
#include "base/errorlog.h"
#include "base/outsidelink.h"

#include <QDataStream>
#include <QDesktopServices>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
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
    const bool accepted = QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    // Answers still awaited belong to the document being replaced; a refused navigation (which the engine
    // also announces as a load that starts) and a move inside the page keep them.
    if (accepted && isMainFrame &&
        url.adjusted(QUrl::RemoveFragment) != view_->url().adjusted(QUrl::RemoveFragment))
        view_->leavePage();
    return accepted;
}

WebView::WebView(QWidget* parent) : QWebEngineView(parent) {
    setPage(new WebPage(this, this));
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(this, &QWebEngineView::loadStarted, this, [this] { loading_ = true; });
    connect(this, &QWebEngineView::loadFinished, this, &WebView::finishLoad);
}

WebView::~WebView() {
    // Answers still awaited are dropped: their callers may be gone with the view.
    for (const auto& call : pending_)
        call->over = true;
}

std::shared_ptr<WebView::Pending> WebView::track(int timeoutMs,
                                                 std::function<void(InputsReply::Status)> lost) {
    auto call = std::make_shared<Pending>();
    call->lost = std::move(lost);
    pending_.push_back(call);
    QTimer::singleShot(timeoutMs, this, [this, weak = std::weak_ptr<Pending>(call)] {
        const std::shared_ptr<Pending> c = weak.lock();
        if (!c || !settle(c)) return;
        if (c->lost) c->lost(InputsReply::Status::TimedOut);
    });
    return call;
}

bool WebView::settle(const std::shared_ptr<Pending>& call) {
    if (call->over) return false;
    call->over = true;
    std::erase(pending_, call);
    return true;
}

void WebView::leavePage() {
    std::vector<std::shared_ptr<Pending>> left;
    left.swap(pending_);
    for (const auto& call : left) {
        if (call->over) continue;
        call->over = true;
        if (call->lost) call->lost(InputsReply::Status::PageLeft);
    }
}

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
    leavePage();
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

void WebView::refresh() {
    if (!hasDocument_) return;
    leavePage();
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
    // The character set and the serialised DOM are asked for together, before anything else may replace
    // the page: both answers describe the document of this moment, and go to the file of this moment. The
    // DOM keeps the page's own charset declaration; it is written in that encoding.
    struct Save {
        QString file;
        std::optional<QString> charset, html;
    };
    auto save = std::make_shared<Save>();
    save->file = currentFile_;
    const auto write = [save] {
        if (!save->charset || !save->html) return;
        QByteArray bytes;
        const QString charset = save->charset->toLower();
        if (charset.startsWith(QLatin1String("gb")) || charset == QLatin1String("x-gbk")) {
            QStringEncoder enc("GB18030");
            bytes = enc(*save->html);
        } else {
            bytes = save->html->toUtf8();
        }
        QString error;
        if (!writeFileAtomically(save->file, bytes, &error))
            qWarning("saveBack: cannot write %s: %s", qPrintable(save->file), qPrintable(error));
    };
    QPointer<WebView> self(this);
    page()->runJavaScript(QStringLiteral("document.characterSet"), [self, save, write](const QVariant& v) {
        if (!self) return;
        save->charset = v.toString();
        write();
    });
    page()->toHtml([self, save, write](const QString& html) {
        if (!self) return;
        if (html.isEmpty()) {
            qWarning("saveBack: the page gave no document; %s is unchanged", qPrintable(save->file));
            return;
        }
        save->html = html;
        write();
    });
}

void WebView::runScript(const QString& code) {
    if (!hasDocument_) return;
    page()->runJavaScript(code);
}

void WebView::evaluate(const QString& code, std::function<void(const QVariant& value)> done, int timeoutMs) {
    if (!hasDocument_) return;
    const std::shared_ptr<Pending> call = track(timeoutMs, nullptr);
    QPointer<WebView> self(this);
    page()->runJavaScript(code, [self, call, done = std::move(done)](const QVariant& value) {
        if (!self || !self->settle(call)) return;
        if (done) done(value);
    });
}

void WebView::readInputs(const QStringList& ids, InputsDone done) {
    if (ids.isEmpty() || !hasDocument_) {
        if (done) done(InputsReply{});
        return;
    }
    // The largest paper has some 100,000 inputs: read in parts, each well inside the script time-out,
    // all sent at once; the answer is whole when the last part came.
    constexpr qsizetype kPart = 5000;
    struct Read {
        InputsReply reply;
        qsizetype partsLeft = 0;
        InputsDone done;
    };
    auto read = std::make_shared<Read>();
    read->partsLeft = (ids.size() + kPart - 1) / kPart;
    read->done = std::move(done);
    read->reply.inputs.reserve(ids.size());
    const std::shared_ptr<Pending> call =
        track(int(kAnswerTimeoutMs * read->partsLeft), [read](InputsReply::Status why) {
            InputsReply lost;
            lost.status = why;
            if (read->done) read->done(lost);
        });
    QPointer<WebView> self(this);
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
        page()->runJavaScript(code, [self, call, read](const QVariant& answer) {
            if (!self || call->over) return;
            const QVariantMap map = answer.toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                const QVariantMap e = it.value().toMap();
                InputState s;
                s.exists = true;
                s.checked = e.value(QStringLiteral("c")).toBool();
                s.value = e.value(QStringLiteral("v")).toString();
                read->reply.inputs.insert(it.key(), s);
            }
            if (--read->partsLeft > 0 || !self->settle(call)) return;
            if (read->done) read->done(read->reply);
        });
    }
}

void WebView::readBodyText(std::function<void(const QString& text)> done) {
    evaluate(QStringLiteral("document.body ? document.body.innerText : ''"),
             [done = std::move(done)](const QVariant& text) {
                 if (done) done(text.toString());
             });
}

} // namespace sj
