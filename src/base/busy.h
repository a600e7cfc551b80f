// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One long operation at a time. A paper build, a draw, a grading, a backup or restore takes a BusyScope
// (a grading and a page load hold theirs until the page has answered); whatever would start another long
// operation (a button, the time-limit watch, a deferred message) first asks isBusy() and does nothing, or
// waits for onIdle.
#include <QString>
#include <functional>

namespace sj {

class Busy {
public:
    bool isBusy() const { return !what_.isEmpty(); }
    // What is running ("grading", "paper build", ...), empty when idle.
    const QString& what() const { return what_; }
    // Called each time the running operation ended (the acquiring scope was released). It runs inside
    // that scope's destructor, at the end of the other operation: a listener that starts a long
    // operation defers it to the event loop.
    std::function<void()> onIdle;

private:
    friend class BusyScope;
    QString what_;
};

class BusyScope {
public:
    // Takes the state when it is idle; acquired() says whether it did. Only the acquiring scope releases.
    BusyScope(Busy& busy, const QString& what) : busy_(busy), acquired_(!busy.isBusy()) {
        if (acquired_) busy_.what_ = what;
    }
    ~BusyScope() {
        if (!acquired_) return;
        busy_.what_.clear();
        if (busy_.onIdle) busy_.onIdle();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

    [[nodiscard]] bool acquired() const { return acquired_; }

private:
    Busy& busy_;
    bool acquired_;
};

} // namespace sj
