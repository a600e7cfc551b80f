// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A bank id comes from the bank (outside input) and names the bank's user files (answer and statistics
// databases, saved passwords and logins). It is checked before it becomes part of any path.
#include <QString>

namespace sj {

// Empty when the id can name files; otherwise why not (for the log and the authoring tool). Refused: the
// empty id, path separators, a drive colon, "..", control characters. Any other character (Chinese
// included) is allowed.
QString bankIdProblem(const QString& bankId);
inline bool isSafeBankId(const QString& bankId) {
    return bankIdProblem(bankId).isEmpty();
}

} // namespace sj
