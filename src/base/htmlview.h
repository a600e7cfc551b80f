// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the core needs of an HTML view (paper, outline pages, banner). The window layer implements it over
// a web engine; tests fake it. Loads and script calls in a real engine are asynchronous, and so is this
// interface: a read returns at once and its answer comes later through a callback, never through a wait.
// Callers read many elements in one call.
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

// A page that was replaced (a new navigation or a reload) before it answered a read.
class PageLeft : public std::runtime_error {
public:
    PageLeft() : std::runtime_error("试卷页面已更换") {}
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
    // Writes the current document back to the file it was loaded from, once the page has given it (the
    // document of the moment of the call, to the file of that moment; nothing is written on a time-out).
    virtual void saveBack() = 0;
    // Runs a script in the page (no result).
    virtual void runScript(const QString& code) = 0;
    // The answer of a read: the states read, or the reason there are none.
    struct InputsReply {
        enum class Status { Answered, TimedOut, PageLeft };
        Status status = Status::Answered;
        QHash<QString, InputState> inputs; // elements missing from the page are missing here
        // The states; throws PageReadTimeout or PageLeft when there are none.
        const QHash<QString, InputState>& get() const;
    };
    using InputsDone = std::function<void(const InputsReply& reply)>;
    // Reads `checked` and `value` of every element named, in one round trip, and hands them to `done`,
    // called once: with the states, on a time-out when the page does not answer in time, or with PageLeft
    // when the page was replaced first (the late answer is dropped). Without a page, `done` gets an empty
    // answer at once. A view that is destroyed drops its pending reads without calling them.
    virtual void readInputs(const QStringList& ids, InputsDone done) = 0;
    // The location, and the body's text handed to `done` (banner rules); a page replaced before it answered
    // drops the answer.
    virtual QUrl url() const = 0;
    virtual void readBodyText(std::function<void(const QString& text)> done) = 0;

    // Called when a page finished loading (ok = false when it failed).
    std::function<void(bool ok)> onLoaded;
    // Called before a link in the page is followed; return false to cancel it.
    std::function<bool(const QUrl& url)> onNavigate;
};

inline const QHash<QString, InputState>& HtmlView::InputsReply::get() const {
    if (status == Status::TimedOut) throw PageReadTimeout();
    if (status == Status::PageLeft) throw PageLeft();
    return inputs;
}

} // namespace sj
