// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The time source of the answering clock and of every time stamp; tests inject a fixed clock.
#include <QDateTime>

namespace sj {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    static Clock& system();
};

} // namespace sj
