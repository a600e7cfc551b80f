// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The error log: one line per logged event, "text  yyyy-mm-dd hh:nn:ss", GBK, CR LF.
#include <QString>

namespace sj {

// The log used when saveerror is given no file: program folder + "lztest.txt", set at start-up.
void setDefaultErrorLog(const QString& path);
QString defaultErrorLog();

// Appends a line to the file (or the default log). The whole file is read, the line added and the file
// replaced through a temporary file; every error is ignored, and a file that cannot be read is left alone.
void saveerror(const QString& text, const QString& file = {});

} // namespace sj
