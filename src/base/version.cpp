// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/version.h"

namespace sj {

// SHIJUAN_VERSION is given to this file alone by the build, from the project version.
const QString kProgramVersion = QStringLiteral(SHIJUAN_VERSION);

} // namespace sj
