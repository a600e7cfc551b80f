// SPDX-License-Identifier: GPL-3.0-or-later
// The system's requests to end the program arrive as one signal of the event loop; the handlers reset
// as they fire and go when the object goes.
#include "app/endsignals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <csignal>
#include <gtest/gtest.h>

using namespace sj;

namespace {

bool handledByDefault(int signalNumber) {
    struct sigaction now {};
    ::sigaction(signalNumber, nullptr, &now);
    return now.sa_handler == SIG_DFL;
}

} // namespace

TEST(EndSignals, EachRequestArrivesInTheLoopOnce) {
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) {
        QList<int> seen;
        {
            EndSignals end;
            ASSERT_TRUE(end.installed()) << s;
            EXPECT_FALSE(handledByDefault(s)) << s;
            QObject::connect(&end, &EndSignals::endRequested, [&](int n) { seen << n; });
            ASSERT_EQ(::raise(s), 0);
            // The handler fired once: a second request would end the program at once.
            EXPECT_TRUE(handledByDefault(s)) << s;
            EXPECT_TRUE(seen.isEmpty()) << "only the loop reports the request";
            QDeadlineTimer deadline(10000);
            while (seen.isEmpty() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        EXPECT_EQ(seen, QList<int>{s});
        for (const int other : {SIGTERM, SIGINT, SIGHUP})
            EXPECT_TRUE(handledByDefault(other)) << s << " " << other;
    }
}

TEST(EndSignals, OneObjectAtATime) {
    EndSignals first;
    EndSignals second;
    EXPECT_TRUE(first.installed());
    EXPECT_FALSE(second.installed());
}
