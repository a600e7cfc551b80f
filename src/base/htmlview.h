#pragma once
// What the core needs of an HTML view (paper, outline pages, banner). The window layer implements it over
// a web engine; tests fake it. Script calls in a real engine are asynchronous: the reading operations
// below return once the page has answered, and callers read many elements in one call.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <stdexcept>

namespace sj {

// A page that did not answer a read in time (the page is busy or hung): not the same as a missing element.
class PageReadTimeout : public std::runtime_error {
public:
    PageReadTimeout() : std::runtime_error("读取试卷页面超时") {}
};

// The state of one input element of a page.
struct InputState {
    bool exists = false;
    bool checked = false; // radio buttons and check boxes
    QString value;        // text inputs
};

class HtmlView {
public:
    virtual ~HtmlView() = default;

    // Loads a local file; completion is reported through onLoaded.
    virtual void navigate(const QString& filePath) = 0;
    // True once a page has loaded.
    virtual bool hasDocument() const = 0;
    // True from a navigation until its page has loaded.
    virtual bool isLoading() const { return false; }
    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;
    // Reloads the current file (after the style sheet changed).
    virtual void refresh() = 0;
    // Prints the page after the print dialog.
    virtual void print() = 0;
    // Writes the current document back to the file it was loaded from.
    virtual void saveBack() = 0;
    // Runs a script in the page (no result).
    virtual void runScript(const QString& code) = 0;
    // Reads `checked` and `value` of every element named, in one round trip. Throws PageReadTimeout when
    // the page does not answer in time.
    virtual QHash<QString, InputState> readInputs(const QStringList& ids) = 0;
    // The location and the body's text (banner rules).
    virtual QUrl url() const = 0;
    virtual QString bodyText() = 0;

    // Called when a page finished loading (ok = false when it failed).
    std::function<void(bool ok)> onLoaded;
    // Called before a link in the page is followed; return false to cancel it.
    std::function<bool(const QUrl& url)> onNavigate;
};

} // namespace sj
