// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// INI files of the system (settings beside the program, the bank's settings, saved passwords). They are GBK
// text; a file that starts with a UTF-8 byte-order mark is read and written as UTF-8. Section and key names
// compare without regard to case.
#include <QString>

namespace sj {

// The key's value in the section (blanks around it and one pair of enclosing quotes removed), or
// defaultValue when the file, the section or the key is missing or the file cannot be read.
QString readinifile(const QString& file, const QString& section, const QString& defaultValue,
                    const QString& key);

// Sets the key in the section, keeping every other line; creates the folder, the file and the section when
// missing. Line breaks in the value become blanks. The file is replaced through a temporary file, so a
// failed write leaves it as it was; errors are ignored (the result says whether the value was written).
[[nodiscard]] bool writeinifile(const QString& file, const QString& section, const QString& value,
                                const QString& key);

} // namespace sj
