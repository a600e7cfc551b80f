// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Plain text of question contents: the RTF and HTML readers used by the paper page (answer and explanation
// texts) and by the authoring tool (the digest `gjz` and the grading text `datx`).
#include <QByteArray>
#include <QString>

namespace sj {

// Text of an RTF document: groups and skipped destinations dropped, \par and \line as line breaks,
// \'hh read as GBK bytes, \uN as Unicode characters.
QString rtfToText(const QByteArray& rtf);

// Text of an HTML page: tags, comments, scripts and styles dropped, entities decoded. The bytes are read as
// UTF-8 when they are valid UTF-8 (or the page says so), else as GBK.
QString htmlToText(const QByteArray& html);

// Text of an HTML page's bytes (markup kept): UTF-8 when they are valid UTF-8 or the page says so, else GBK.
QString htmlPageText(const QByteArray& html);

// Text of a stored text or RTF content as a rich-text view shows it: RTF through rtfToText, a UTF-8 file with
// a byte-order mark as UTF-8, other text as GBK; binary documents (Word, Excel) give no text. Line breaks
// are CR LF.
QString richTextOf(const QByteArray& bytes);

// Text of a UTF-8 file, without a leading byte-order mark.
QString utf8FileText(const QByteArray& bytes);

// Plain text of a content file by its extension (.txt read as UTF-8, .rtf, .htm); empty for other types.
QString plainTextOfFile(const QString& path);

// The digest of a question text: blanks and line breaks folded to single blanks, single quotes removed,
// then the first 30 characters.
QString digestOf(const QString& plainText);

} // namespace sj
