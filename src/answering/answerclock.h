// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The answering clock and the time-limit watch of a paper attempt. The window drives tick() from a 1000 ms
// timer; the seconds counted come from the injected Clock, so a tick that arrives late (the interface thread
// was busy) catches up instead of losing time, and tests advance a fake clock instead of waiting.
#include "base/clock.h"

#include <QDateTime>
#include <QString>
#include <functional>

namespace sj {

inline const QString kMsgTimeUp = QStringLiteral("时间到，试卷已自动批改");
// The warning shown (without taking the focus) when `minutes` are left.
inline QString timeWarningText(int minutes) {
    return QStringLiteral("距交卷还有%1分钟").arg(minutes);
}

class AnswerClock {
public:
    explicit AnswerClock(Clock& clock = Clock::system()) : clock_(clock) {}

    // ---- hooks of the window
    // Runs the bank checksum test; true when the bank passes. Unset: dbtototal(bankPath, 165, 0) != 0.
    std::function<bool()> checksumOk;
    QString bankPath;
    // Posts a deferred message (501 when the bank fails its checksum during answering).
    std::function<void(int code)> postMessage;
    // Grades the paper as the grading button does, when the limit is exceeded (both timers are already
    // stopped when it is called).
    std::function<void()> onTimeUp;
    // The clock text changed (caption of the answer-time panel).
    std::function<void(const QString&)> onClockText;
    // Time left crossed 5 minutes or 1 minute (the minutes); once each per attempt.
    std::function<void(int minutesLeft)> onTimeWarning;

    // ---- attempt
    // A paper was shown: the clock restarts at 0:0:0, the watch counts from 0 and runs when a limit is set.
    void startAttempt();
    // dttimeset: the clock restarts at 0:0:0 and runs ("重新答题" too); the watch is left alone.
    void dttimeset();
    // A kept attempt goes on: the clock and the watch count on from `elapsedSeconds` (a draft brought back).
    void resumeAttempt(int elapsedSeconds);
    // Seconds the clock has counted in this attempt.
    int clockSeconds() const { return hours_ * 3600 + minutes_ * 60 + seconds_; }
    // Grading stops both timers.
    void stop();
    // A grading that failed gives back what it stopped; the seconds meanwhile count. A watch whose limit
    // is already exceeded stays stopped.
    void resume(bool clock, bool watch);

    // One timer event of the window: Timer1Timer and pgtimerTimer for every whole second that passed.
    void tick();

    // ---- state
    bool clockRunning() const { return clockRunning_; }
    bool watchRunning() const { return watchRunning_; }
    int hours() const { return hours_; }
    int minutes() const { return minutes_; }
    int seconds() const { return seconds_; }
    int elapsed() const { return pgElapsed_; } // seconds counted by the watch
    // "h:m:s" without leading zeros; "0:0:0" after dttimeset.
    QString clockText() const;
    // What the clock shows: with a running limit the time left ("剩余 0:4:59"), else the time answered.
    QString shownText() const;

    // ---- answer-time setting (seconds; 0 = no limit)
    int limitSeconds() const { return pgLimit_; }
    void setLimitSeconds(int seconds) { pgLimit_ = seconds; }
    // "答题时间:" + minutes + "分钟"
    static QString limitCaption(const QString& minutesText);
    // Button86Click: the minutes shown in the edit box (limit / 60, halves to even).
    QString limitEditText() const;
    // Button87Click: takes the minutes typed. A text that is no whole number changes nothing and returns
    // false; otherwise the limit is set, the clock counts again from 0 (its text changes at the next tick)
    // and *caption receives the limit caption. The watch keeps counting from the paper's start.
    bool applyLimitText(const QString& minutesText, QString* caption = nullptr);

private:
    void clockSecond(); // Timer1Timer
    bool watchSecond(); // pgtimerTimer; true when the limit was exceeded
    bool bankPasses() const;
    void warnIfDue();
    bool warned5_ = false, warned1_ = false;
    qint64 secondsSince(QDateTime& base, int counted) const;

    Clock& clock_;
    bool clockRunning_ = false;
    bool watchRunning_ = false;
    int hours_ = 0, minutes_ = 0, seconds_ = 0;
    int pgElapsed_ = 0;
    int pgLimit_ = 0;
    // Clock time at which each counter was last set to 0, and the seconds counted since.
    QDateTime clockBase_, watchBase_;
    int clockCounted_ = 0, watchCounted_ = 0;
};

} // namespace sj
