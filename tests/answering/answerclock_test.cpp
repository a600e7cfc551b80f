// SPDX-License-Identifier: GPL-3.0-or-later
// The answering clock and the time-limit watch, driven by a clock the test moves.
#include "answering/answerclock.h"
#include "answeringfakes.h"
#include "testsupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace sj;

namespace {

// Fixture that wires the AnswerClock callbacks to plain counters, so each test can read how often
// the checksum ran, which codes were posted and the elapsed seconds at each time-up. The clock
// reads its time from a FakeClock that moves only when a test advances it.
class AnswerClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Counts every call and answers with bankOk, so a test can make the bank look damaged
        // without a real file.
        ac.checksumOk = [this] {
            ++checks;
            return bankOk;
        };
        ac.postMessage = [this](int code) { posted << code; };
        // Records ac.elapsed() at the moment of time-up, so an expected 61 below is the count of
        // seconds when grading fired.
        ac.onTimeUp = [this] { timeUps << ac.elapsed(); };
    }
    // One timer event per second.
    void run(int seconds) {
        // Advance before ticking: a tick at the same instant counts nothing (see
        // LateTickCatchesUp), so one second per iteration needs the clock moved first.
        for (int i = 0; i < seconds; ++i) {
            clock.advance(1);
            ac.tick();
        }
    }
    sjtest::FakeClock clock;
    // Built from clock, which is declared above it and so is already constructed, because members
    // initialise in declaration order.
    AnswerClock ac{clock};
    bool bankOk = true;
    int checks = 0;
    QList<int> posted;
    QList<int> timeUps;
};

// With a 60 s limit, 60 ticks show "0:1:0" and nothing has fired yet; time-up needs the count to
// pass the limit, so it fires on the 61st second. After that the clock and the watch both stop, so
// further ticks neither fire again nor move the text.
TEST_F(AnswerClockTest, OneMinuteLimitGradesAtSixtyOneSeconds) {
    ac.setLimitSeconds(60);
    ac.startAttempt();
    EXPECT_TRUE(ac.watchRunning());
    run(60);
    EXPECT_TRUE(timeUps.isEmpty());
    EXPECT_EQ(ac.clockText(), "0:1:0");
    run(1);
    EXPECT_EQ(timeUps, QList<int>{61});
    EXPECT_FALSE(ac.clockRunning());
    EXPECT_FALSE(ac.watchRunning());
    run(5); // stopped: nothing more
    EXPECT_EQ(timeUps.size(), 1);
    EXPECT_EQ(ac.clockText(), "0:1:1");
}

TEST_F(AnswerClockTest, ClockTextAndRollOver) {
    ac.startAttempt();
    EXPECT_EQ(ac.clockText(), "0:0:0");
    EXPECT_FALSE(ac.watchRunning()); // no limit
    // 9*60+5 = 545 s shows "0:9:5" (fields unpadded); 3600-545 = 3055 more reaches 3600 s, where
    // the hours field rolls to "1:0:0".
    run(9 * 60 + 5);
    EXPECT_EQ(ac.clockText(), "0:9:5");
    run(3600 - (9 * 60 + 5));
    EXPECT_EQ(ac.clockText(), "1:0:0");
    EXPECT_TRUE(timeUps.isEmpty());
}

// One late tick after 45 s counts all 45 at once, and a second tick at the same instant adds
// nothing. Advancing 20 more reaches 65 s of real time, yet time-up reports 61, the first second
// past the limit.
TEST_F(AnswerClockTest, LateTickCatchesUpAndEarlyTickCountsNothing) {
    ac.setLimitSeconds(60);
    ac.startAttempt();
    clock.advance(45);
    ac.tick();
    EXPECT_EQ(ac.clockText(), "0:0:45");
    EXPECT_EQ(ac.elapsed(), 45);
    ac.tick(); // same instant
    EXPECT_EQ(ac.elapsed(), 45);
    clock.advance(20);
    ac.tick();
    EXPECT_EQ(timeUps, QList<int>{61}); // graded on the 61st second, not the 65th
}

// 15*60-1 = 899 ticks leave elapsed at 899 with no check; the next 60 ticks (elapsed 900 to 959)
// check once each, and the tick at 960 does not.
TEST_F(AnswerClockTest, ChecksumTestRunsInMinuteFifteenOnly) {
    ac.startAttempt();
    run(15 * 60 - 1);
    EXPECT_EQ(checks, 0);
    run(60);
    EXPECT_EQ(checks, 60);
    run(1);
    EXPECT_EQ(checks, 60);
    EXPECT_TRUE(posted.isEmpty());
}

TEST_F(AnswerClockTest, DamagedBankInMinuteFifteenPosts501) {
    // The real checksum test on a file that is no stamped bank.
    QTemporaryDir tmp;
    // Clearing the injected check makes the clock test the real file at bankPath, which holds 8192
    // 'x' bytes. At 900 s it posts 501 and stops, so the text stays at "0:15:0" through later
    // ticks.
    ac.checksumOk = nullptr;
    ac.bankPath = tmp.filePath("kydata.gdb");
    sjtest::writeFile(ac.bankPath, QByteArray(8192, 'x'));
    ac.startAttempt();
    run(15 * 60);
    EXPECT_EQ(posted, QList<int>{501});
    EXPECT_FALSE(ac.clockRunning());
    EXPECT_EQ(ac.clockText(), "0:15:0");
    run(3);
    EXPECT_EQ(ac.clockText(), "0:15:0");
}

TEST_F(AnswerClockTest, AnswerTimeSetting) {
    struct Case {
        int limit;
        const char* edit;
    } cases[] = {{0, "0"}, {90, "2"}, {150, "2"}, {210, "4"}, {3600, "60"}};
    for (const Case& c : cases) {
        ac.setLimitSeconds(c.limit);
        EXPECT_EQ(ac.limitEditText(), c.edit) << c.limit;
    }

    ac.setLimitSeconds(0);
    ac.startAttempt();
    run(100);
    QString caption;
    // Text that is no number is refused: the limit stays 0 and the caption is left empty.
    EXPECT_FALSE(ac.applyLimitText("abc", &caption));
    EXPECT_EQ(ac.limitSeconds(), 0);
    EXPECT_TRUE(caption.isEmpty());
    ASSERT_TRUE(ac.applyLimitText("1", &caption));
    EXPECT_EQ(caption, "答题时间:1分钟");
    EXPECT_EQ(ac.limitSeconds(), 60);
    // A limit applied mid-attempt to a paper that began without one does not start the watch, but
    // the clock restarts: one tick after 100 s shows "0:0:1".
    EXPECT_FALSE(ac.watchRunning()); // this paper had no limit: nothing happens now
    run(1);
    EXPECT_EQ(ac.clockText(), "0:0:1"); // clock counts again from 0
    ac.startAttempt();                  // the next paper starts the watch
    EXPECT_TRUE(ac.watchRunning());
}

// Lowering the limit to 60 s at 120 s elapsed does not grade at once; the next tick grades with
// elapsed 121.
TEST_F(AnswerClockTest, SmallerLimitDuringAttemptGradesAtNextTick) {
    ac.setLimitSeconds(600);
    ac.startAttempt();
    run(120);
    ASSERT_TRUE(ac.applyLimitText("1"));
    EXPECT_TRUE(timeUps.isEmpty());
    run(1);
    EXPECT_EQ(timeUps, QList<int>{121});
}

TEST_F(AnswerClockTest, RedoRestartsClockButNotWatch) {
    ac.setLimitSeconds(60);
    ac.startAttempt();
    run(30);
    // dttimeset resets the shown clock but not the elapsed count: 30 + 31 = 61 s still grades,
    // reported as 61.
    ac.dttimeset();
    EXPECT_EQ(ac.clockText(), "0:0:0");
    run(31);
    EXPECT_EQ(timeUps, QList<int>{61});
}

} // namespace

// With a limit, onClockText shows the time left after a "剩余 " prefix, and onTimeWarning fires once
// at 5 minutes left and once at 1 minute left. A 600 s limit warns at 300 and 540 answered; 240 s
// has no 5-minute mark, so only 180 -> 1; 60 s warns at the first second.
TEST_F(AnswerClockTest, WithALimitTheClockShowsTheTimeLeftAndWarnsOnce) {
    QStringList shown;
    QList<QPair<int, int>> warnings; // (seconds answered, minutes left)
    ac.onClockText = [&](const QString& text) { shown << text; };
    ac.onTimeWarning = [&](int minutes) { warnings << qMakePair(ac.elapsed(), minutes); };
    const struct {
        int limit;
        QList<QPair<int, int>> warnings;
    } cases[] = {
        {600, {{300, 5}, {540, 1}}},
        {60, {{1, 1}}}, // a one-minute limit: the last minute at once
        {240, {{180, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        warnings.clear();
        timeUps.clear();
        ac.setLimitSeconds(c.limit);
        ac.startAttempt();
        shown.clear();
        run(1);
        // One tick leaves limit-1 seconds, e.g. 600 -> 599 -> "剩余 0:9:59".
        EXPECT_EQ(shown.value(0),
                  QStringLiteral("剩余 0:%1:%2").arg((c.limit - 1) / 60).arg((c.limit - 1) % 60));
        // Running 5 s past the limit still ends the text at "剩余 0:0:0", so the time left does not
        // go below zero.
        run(c.limit + 5);
        EXPECT_EQ(warnings, c.warnings);
        EXPECT_EQ(timeUps.size(), 1);
        EXPECT_EQ(shown.last(), QStringLiteral("剩余 0:0:0"));
    }
    // Without a limit: the time answered.
    ac.setLimitSeconds(0);
    ac.startAttempt();
    run(3);
    EXPECT_EQ(shown.last(), QStringLiteral("0:0:3"));
    // A kept attempt goes on from its seconds.
    ac.setLimitSeconds(120);
    // Resuming at 100 s under a 120 s limit: one tick makes 101 answered, 19 left, clock text
    // "0:1:41".
    ac.resumeAttempt(100);
    run(1);
    EXPECT_EQ(shown.last(), QStringLiteral("剩余 0:0:19"));
    EXPECT_EQ(ac.clockText(), QStringLiteral("0:1:41"));
}
