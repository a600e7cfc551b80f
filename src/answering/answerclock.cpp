// SPDX-License-Identifier: GPL-3.0-or-later
#include "answering/answerclock.h"

#include "store/packing.h"

#include <cmath>
#include <limits>

namespace sj {

namespace {
// A tick that finds more seconds than this due is a jump of the system clock, not a late tick: it counts
// one second and the counting starts again from there.
constexpr qint64 kMaxCatchUp = 600;
constexpr int kChecksumMinute = 15;
constexpr int kBankDataError = 501;
} // namespace

void AnswerClock::startAttempt() {
    dttimeset();
    pgElapsed_ = 0;
    watchBase_ = clock_.now();
    watchCounted_ = 0;
    watchRunning_ = pgLimit_ > 0;
    warned5_ = warned1_ = false;
}

void AnswerClock::dttimeset() {
    hours_ = minutes_ = seconds_ = 0;
    clockBase_ = clock_.now();
    clockCounted_ = 0;
    clockRunning_ = true;
    if (onClockText) onClockText(shownText());
}

void AnswerClock::resumeAttempt(int elapsedSeconds) {
    startAttempt();
    if (elapsedSeconds <= 0) return;
    hours_ = elapsedSeconds / 3600;
    minutes_ = elapsedSeconds / 60 % 60;
    seconds_ = elapsedSeconds % 60;
    pgElapsed_ = elapsedSeconds;
    // A limit already passed runs out at the next tick.
    if (onClockText) onClockText(shownText());
}

void AnswerClock::stop() {
    clockRunning_ = false;
    watchRunning_ = false;
}

void AnswerClock::resume(bool clock, bool watch) {
    clockRunning_ = clock;
    watchRunning_ = watch && pgElapsed_ <= pgLimit_;
}

QString AnswerClock::clockText() const {
    return QStringLiteral("%1:%2:%3").arg(hours_).arg(minutes_).arg(seconds_);
}

QString AnswerClock::shownText() const {
    if (!watchRunning_ || pgLimit_ <= 0) return clockText();
    const int left = qMax(0, pgLimit_ - pgElapsed_);
    return QStringLiteral("剩余 %1:%2:%3").arg(left / 3600).arg(left / 60 % 60).arg(left % 60);
}

void AnswerClock::warnIfDue() {
    const int left = pgLimit_ - pgElapsed_;
    // A limit of five minutes or less gets only the last minute's warning.
    if (!warned5_ && pgLimit_ > 300 && left <= 300 && left > 60) {
        warned5_ = true;
        if (onTimeWarning) onTimeWarning(5);
    }
    if (!warned1_ && left <= 60 && left > 0) {
        warned1_ = warned5_ = true;
        if (onTimeWarning) onTimeWarning(1);
    }
}

qint64 AnswerClock::secondsSince(QDateTime& base, int counted) const {
    const QDateTime now = clock_.now();
    const qint64 due = base.msecsTo(now) / 1000 - counted;
    if (due < 0 || due > kMaxCatchUp) {
        // The system clock moved: count on from now as if one second had passed.
        base = now.addSecs(-qint64(counted) - 1);
        return 1;
    }
    return due;
}

bool AnswerClock::bankPasses() const {
    if (checksumOk) return checksumOk();
    return pack::dbtototal(bankPath, pack::kChecksumStampPosition, 0) != 0;
}

void AnswerClock::clockSecond() {
    if (++seconds_ == 60) {
        ++minutes_;
        seconds_ = 0;
    }
    if (minutes_ == 60) {
        ++hours_;
        minutes_ = 0;
    }
}

bool AnswerClock::watchSecond() {
    ++pgElapsed_;
    return pgElapsed_ > pgLimit_;
}

void AnswerClock::tick() {
    bool changed = false;
    if (clockRunning_) {
        const qint64 due = secondsSince(clockBase_, clockCounted_);
        bool checkBank = false;
        for (qint64 i = 0; i < due; ++i) {
            clockSecond();
            ++clockCounted_;
            checkBank = checkBank || minutes_ == kChecksumMinute;
        }
        // Once per tick is enough however many seconds it counted: the test reads the same file.
        if (checkBank && !bankPasses()) {
            clockRunning_ = false;
            if (postMessage) postMessage(kBankDataError);
        }
        changed = due > 0;
    }
    if (watchRunning_) {
        const qint64 due = secondsSince(watchBase_, watchCounted_);
        for (qint64 i = 0; i < due; ++i) {
            ++watchCounted_;
            if (watchSecond()) {
                if (onClockText) onClockText(shownText());
                stop();
                if (onTimeUp) onTimeUp();
                return;
            }
        }
        changed = changed || due > 0;
        if (due > 0) warnIfDue();
    }
    if (changed && onClockText) onClockText(shownText());
}

QString AnswerClock::limitCaption(const QString& minutesText) {
    return QStringLiteral("答题时间:") + minutesText + QStringLiteral("分钟");
}

QString AnswerClock::limitEditText() const {
    // nearbyint rounds halves to even in the default rounding mode.
    return QString::number(qlonglong(std::nearbyint(pgLimit_ / 60.0)));
}

bool AnswerClock::applyLimitText(const QString& minutesText, QString* caption) {
    bool ok = false;
    const int minutes = minutesText.trimmed().toInt(&ok);
    if (!ok || minutes > std::numeric_limits<int>::max() / 60 ||
        minutes < std::numeric_limits<int>::min() / 60)
        return false;
    pgLimit_ = minutes * 60;
    if (caption) *caption = limitCaption(minutesText);
    hours_ = minutes_ = seconds_ = 0;
    clockBase_ = clock_.now();
    clockCounted_ = 0;
    return true;
}

} // namespace sj
