// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The condition rows a student set up for a bank, kept in the user's data folder and given back at the next
// start. The file has the form of the bank's own default conditions (section [softzj]: "count", the rows'
// "0"+i, "1"+i, "2"+i, "ComboBox4" and "RadioButton"), written whole in UTF-8, so one reader serves both.
#include "assembly/conditions.h"

#include <QString>

namespace sj {

// userDataFolder + "zjtj" + bank id + ".ini"; empty when the bank id could not name a file.
QString savedConditionsPath(const QString& userDataFolder, const QString& bankId);

// The file's text for the conditions (the rows without their drawn counts, the range and the scope).
QByteArray savedConditionsText(const AssemblyConditions& conditions);

// Writes the conditions whole (atomically, readable by the user alone); false with the cause in *error.
[[nodiscard]] bool saveConditions(const QString& path, const AssemblyConditions& conditions,
                                  QString* error = nullptr);

// Loads the kept conditions into `conditions` when its grid has none yet; false when there is no file or it
// holds no row.
bool loadSavedConditions(const QString& path, AssemblyConditions& conditions);

} // namespace sj
