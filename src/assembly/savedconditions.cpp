// SPDX-License-Identifier: GPL-3.0-or-later
#include "assembly/savedconditions.h"

#include "base/atomicfile.h"
#include "base/bankid.h"

namespace sj {

namespace {

// A value stays on its line and keeps its blanks (the reader trims them, and one pair of quotes).
QString lineValue(const QString& value) {
    // Each CR and LF becomes a space before the outer blanks are trimmed, so "单选\r\n" gives "单选"
    // and "a\nb" gives "a b", and no value can start a new key line.
    QString v = value;
    v.replace(u'\r', u' ').replace(u'\n', u' ');
    return v.trimmed();
}

// The names match the panel's radio buttons; AllChapters and any value outside the three cases
// give "RadioButton18".
QString scopeName(Scope scope) {
    switch (scope) {
    case Scope::CurrentChapter:
        return QStringLiteral("RadioButton20");
    case Scope::ChapterBranch:
        return QStringLiteral("RadioButton21");
    case Scope::AllChapters:
        break;
    }
    return QStringLiteral("RadioButton18");
}

} // namespace

QString savedConditionsPath(const QString& userDataFolder, const QString& bankId) {
    // An empty result makes saveConditions fail and loadSavedConditions return false; for folder
    // "/data" and an accepted id "42" the path is "/data/zjtj42.ini".
    if (userDataFolder.isEmpty() || !isSafeBankId(bankId)) return {};
    QString folder = userDataFolder;
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder + QStringLiteral("zjtj") + bankId + QStringLiteral(".ini");
}

QByteArray savedConditionsText(const AssemblyConditions& conditions) {
    const ConditionGrid& grid = conditions.grid;
    QString text = QStringLiteral("[softzj]\r\n");
    // count is the grid's row count including heading row 0, while rows are written from 1: two
    // conditions give count=3 and keys 01, 11, 21, 02, 12, 22.
    text += QStringLiteral("count=%1\r\n").arg(grid.rowCount());
    text += QStringLiteral("ComboBox4=%1\r\n").arg(int(conditions.range));
    text += QStringLiteral("RadioButton=") + scopeName(conditions.scope) + QStringLiteral("\r\n");
    for (int i = 1; i < grid.rowCount(); ++i) {
        const ConditionRow& row = grid.row(i);
        const QString n = QString::number(i);
        // The key is the column digit followed by the row number, so the type of row 12 is "012";
        // the actual drawn count is not written.
        text += u'0' + n + u'=' + lineValue(row.type) + QStringLiteral("\r\n");
        text += u'1' + n + u'=' + lineValue(row.difficulty) + QStringLiteral("\r\n");
        text += u'2' + n + u'=' + lineValue(row.count) + QStringLiteral("\r\n");
    }
    // The byte-order mark makes the reader take the file as UTF-8: no type name is lost to GBK.
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}

bool saveConditions(const QString& path, const AssemblyConditions& conditions, QString* error) {
    if (path.isEmpty()) {
        if (error) *error = QStringLiteral("no file for the conditions of this bank");
        return false;
    }
    return writeFileAtomically(path, savedConditionsText(conditions), error, 0600);
}

bool loadSavedConditions(const QString& path, AssemblyConditions& conditions) {
    return !path.isEmpty() && loadConditionsFromSettings(path, conditions);
}

} // namespace sj
