#pragma once
// The HTML view over Qt WebEngine: every page of the reader (paper, outline pages, banner) is shown by one of
// these. Script calls are asynchronous in the engine; the reading operations wait for the answer in a local
// event loop with a time limit, so callers read many elements in one call.
//
// Favourites links. Chromium refuses a link with an empty host ("http://?opermark=collection&..."), so paper
// pages write them with the reader's own scheme, registered by registerWebSchemes() before the application
// starts: "sjfav://paper/?opermark=collection&tmbh=<number>&tmid=<id>&end". The engine hands such a link
// to the before-navigate hook (onNavigate) like any other; the page is never left for it.
#include "base/htmlview.h"

#include <QString>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace sj {

// Scheme of the in-page links the reader handles itself (favourites).
inline const QByteArray kReaderLinkScheme = QByteArrayLiteral("sjfav");

// Registers the reader's link scheme with the engine; call once before the application object exists.
void registerWebSchemes();

// A page that reports every navigation of its main frame to the view's before-navigate hook.
class WebPage : public QWebEnginePage {
    Q_OBJECT
public:
    WebPage(HtmlView* view, QObject* parent);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {}

private:
    HtmlView* view_;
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
    QHash<QString, InputState> readInputs(const QStringList& ids) override;
    QUrl url() const override { return QWebEngineView::url(); }
    QString bodyText() override;

    // Runs a script and waits for its result (an invalid value on time-out or when there is no page).
    QVariant evaluate(const QString& code, int timeoutMs = 5000);

    // Clean-up after loading: the file recorded for the view's content slot is deleted once the next page
    // has loaded (question, sub-question, answer and explanation views).
    void recordSlotFile(const QString& path) { slotFile_ = path; }
    // The view deletes every file it has loaded (the content view in reader mode).
    void setDeleteLoadedFile(bool on) { deleteLoadedFile_ = on; }
    // The file the view was last told to load.
    QString currentFile() const { return currentFile_; }
    // Waits until the current load has finished; false on time-out. For tests and start-up measurements.
    bool waitLoaded(int timeoutMs = 10000);

signals:
    void documentComplete(bool ok);

private:
    void finishLoad(bool ok);

    bool hasDocument_ = false;
    bool loading_ = false;
    bool deleteLoadedFile_ = false;
    QString currentFile_;
    QString slotFile_;
};

} // namespace sj
