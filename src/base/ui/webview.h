// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The HTML view over Qt WebEngine: every page of the reader (paper, outline pages, banner) is shown by one of
// these. Script calls are asynchronous in the engine and stay so here: a read hands its answer to a
// callback, with a time limit, and an answer that comes after the page was replaced is dropped.
//
// Favourites links. Chromium refuses a link with an empty host ("http://?opermark=collection&..."), so paper
// pages write them with the reader's own scheme, registered by registerWebSchemes() before the application
// starts: "sjfav://paper/?opermark=collection&tmbh=<number>&tmid=<id>&end". The engine hands such a link
// to the before-navigate hook (onNavigate) like any other; the page is never left for it.
#include "base/htmlview.h"
#include "base/linkopener.h"

#include <QString>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <functional>
#include <memory>
#include <vector>

class QPrinter;

namespace sj {

class Prompter;

// Scheme of the in-page links the reader handles itself (favourites).
inline const QByteArray kReaderLinkScheme = QByteArrayLiteral("sjfav");

// Registers the reader's link scheme with the engine; call once before the application object exists.
void registerWebSchemes();

// Opens addresses with the system's associated program (QDesktopServices), as openOutside allows; an
// address the desktop cannot open is shown through `prompter` (when set) for the user to copy.
class DesktopLinkOpener : public LinkOpener {
public:
    void openLink(const QUrl& url) override;
    Prompter* prompter = nullptr;
};

class WebView;

// A page that reports every navigation of its main frame to the view's before-navigate hook.
class WebPage : public QWebEnginePage {
    Q_OBJECT
public:
    WebPage(WebView* view, QObject* parent);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {}

private:
    WebView* view_;
};

class WebView : public QWebEngineView, public HtmlView {
    Q_OBJECT
public:
    explicit WebView(QWidget* parent = nullptr);
    ~WebView() override;

    // HtmlView
    void navigate(const QString& filePath) override;
    bool hasDocument() const override { return hasDocument_; }
    bool isLoading() const override { return loading_; }
    void setVisible(bool visible) override { QWebEngineView::setVisible(visible); }
    bool isVisible() const override { return QWebEngineView::isVisible(); }
    void refresh() override;
    void print() override;
    void saveBack() override;
    void runScript(const QString& code) override;
    void readInputs(const QStringList& ids, InputsDone done) override;
    QUrl url() const override { return QWebEngineView::url(); }
    void readBodyText(std::function<void(const QString& text)> done) override;

    // Starts the page's renderer process now, on its initial empty document, rather than at the first load:
    // it starts up while the window goes on with other work. Loads nothing and signals nothing.
    void startRenderer();

    // Runs a script and hands its result to `done`; dropped on time-out, when the page is replaced first,
    // and when there is no page.
    void evaluate(const QString& code, std::function<void(const QVariant& value)> done, int timeoutMs = 5000);

    // Clean-up after loading: the file recorded for the view's content slot is deleted once the next page
    // has loaded (question, sub-question, answer and explanation views).
    void recordSlotFile(const QString& path) { slotFile_ = path; }
    // The view deletes every file it has loaded (the content view in reader mode).
    void setDeleteLoadedFile(bool on) { deleteLoadedFile_ = on; }
    // The file the view was last told to load.
    QString currentFile() const { return currentFile_; }
    // The print dialog of print(); true prints with the printer as set. Unset: the system's print dialog.
    std::function<bool(QPrinter& printer)> printDialog;

    // With an opener the view keeps the page it was told to load: a link, a script's change of address or
    // a new window asked for by the page ("_blank") opens through the opener, a form is not sent, and the
    // page with its inputs stays. Without one (the default) links are followed.
    void setLinkOpener(LinkOpener* opener) { opener_ = opener; }
    LinkOpener* linkOpener() const { return opener_; }
    // Whether the page may go to `url` (false: it was opened outside or dropped).
    bool allowNavigation(const QUrl& url, QWebEnginePage::NavigationType type);

signals:
    void documentComplete(bool ok);

private:
    friend class WebPage; // it ends the awaited answers when it lets the page be replaced
    // A script call whose answer is awaited: it ends once, by its answer, its time-out or a page change.
    struct Pending {
        bool over = false;
        std::function<void(InputsReply::Status why)> lost; // time-out or page change
    };
    std::shared_ptr<Pending> track(int timeoutMs, std::function<void(InputsReply::Status)> lost);
    // The answer came: true when it is still wanted (the call is then over).
    bool settle(const std::shared_ptr<Pending>& call);
    // The page is being replaced: every awaited answer is lost.
    void leavePage();
    void finishLoad(bool ok);

    std::vector<std::shared_ptr<Pending>> pending_;

    bool hasDocument_ = false;
    bool loading_ = false;
    bool deleteLoadedFile_ = false;
    QString currentFile_;
    QString slotFile_;
    LinkOpener* opener_ = nullptr;
};

} // namespace sj
