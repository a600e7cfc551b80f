// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Safe text: what question and answer texts become before they are stored with a paper's records.
#include <QString>

namespace sj {

// zlputtxt: "'" becomes "‘", CR LF pairs are removed, "?" becomes "？", "*" becomes "×"; then the text is cut
// to L GBK bytes, or, when it is longer than L + 7 bytes, to its first L - 8 bytes, ".." and its last 6
// bytes. A cut never leaves half a character: a lead byte at the end of a part is dropped, and so is a trail
// byte that would open the last 6 bytes.
QString zlputtxt(const QString& text, int length);

// The quoting rule for typed answers: "'" → "‘", "?" → "？", "*" → "×", without shortening.
QString quoteSafe(const QString& text);

} // namespace sj
