#pragma once
// One long operation at a time. A paper build, a draw and a grading wait in nested event loops (page
// loads, script calls, message boxes) while timers keep firing; each takes a BusyScope, and whatever would
// start another long operation (a button, the time-limit watch, a deferred message) first asks isBusy()
// and does nothing, or tries again on its next tick.
#include <QString>

namespace sj {

class Busy {
public:
    bool isBusy() const { return !what_.isEmpty(); }
    // What is running ("grading", "paper build", ...), empty when idle.
    const QString& what() const { return what_; }

private:
    friend class BusyScope;
    QString what_;
};

class BusyScope {
public:
    // Takes the state when it is idle; acquired() says whether it did. Only the acquiring scope releases.
    BusyScope(Busy& busy, const QString& what) : busy_(busy), acquired_(!busy.isBusy()) {
        if (acquired_)
            busy_.what_ = what;
    }
    ~BusyScope() {
        if (acquired_)
            busy_.what_.clear();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

    [[nodiscard]] bool acquired() const { return acquired_; }

private:
    Busy& busy_;
    bool acquired_;
};

} // namespace sj
