// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The no-copy rule for HTML content and the small text operations shared by settings, favourites and papers.
#include <QString>

namespace sj {

// The script appended by htmlgdcopy: six lines separated by LF, no line feed before or after it.
QString noCopyScript();

// Appends the no-copy script to the end of the HTML file (rewritten through a temporary file). Errors (file
// missing, read-only, unwritable folder) leave the file as it was; returns whether the script was appended.
bool htmlgdcopy(const QString& path);

// The text after the first startMark up to the first endMark after it; empty when either is missing.
QString getbzstr(const QString& text, const QString& startMark, const QString& endMark);

// The text between beginMark and the first endMark after it; empty when either is missing.
QString getstrbz(const QString& text, const QString& beginMark = QStringLiteral("&begin"),
                 const QString& endMark = QStringLiteral("&end"));

// Style bits (1 bold, 2 italic, 4 underline, 8 strike-out) of the marks "[fsbold]", "[fsItalic]",
// "[fsUnderline]", "[fsStrikeout]" found anywhere in the text (exact case).
int strtostytle(const QString& text);
// The marks of the set bits, in the order bold, italic, underline, strike-out.
QString stytletostr(int style);

} // namespace sj
