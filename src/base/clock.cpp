// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/clock.h"

namespace sj {

namespace {
class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};
} // namespace

// One SystemClock for the whole process, created on first use; it returns local wall-clock time.
Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

} // namespace sj
