// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's version: the project version of the build (CMakeLists.txt), in one place.
#include <QString>

namespace sj {

// Banks with a newer data version are refused; banks are written with it by default.
extern const QString kProgramVersion;

} // namespace sj
