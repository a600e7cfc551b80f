// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/bankid.h"

namespace sj {

// Checks run in order and the first problem found is returned: "a/.." reports the separator.
// Other_Control also catches controls above 31, such as DEL.
QString bankIdProblem(const QString& bankId) {
    if (bankId.isEmpty()) return QStringLiteral("the bank id is empty");
    if (bankId.contains(u'/') || bankId.contains(u'\\'))
        return QStringLiteral("the bank id holds a path separator");
    if (bankId.contains(u':')) return QStringLiteral("the bank id holds a drive colon");
    if (bankId.contains(QStringLiteral(".."))) return QStringLiteral("the bank id holds \"..\"");
    for (QChar c : bankId)
        if (c.category() == QChar::Other_Control || c.unicode() < 32)
            return QStringLiteral("the bank id holds a control character");
    return {};
}

} // namespace sj
