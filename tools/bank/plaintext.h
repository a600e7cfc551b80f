#pragma once
// Plain text of question contents, for the digest `gjz` and the grading text `datx`.
#include <QByteArray>
#include <QString>

namespace sj::authoring {

// Text of an RTF document: groups and skipped destinations dropped, \par and \line as line breaks,
// \'hh read as GBK bytes, \uN as Unicode characters.
QString rtfToText(const QByteArray& rtf);

// Text of an HTML page: tags, comments, scripts and styles dropped, entities decoded. The bytes are read as
// UTF-8 when they are valid UTF-8 (or the page says so), else as GBK.
QString htmlToText(const QByteArray& html);

// Text of a UTF-8 file, without a leading byte-order mark.
QString utf8FileText(const QByteArray& bytes);

// Plain text of a content file by its extension (.txt read as UTF-8, .rtf, .htm); empty for other types.
QString plainTextOfFile(const QString& path);

// The digest of a question text: blanks and line breaks folded to single blanks, single quotes removed,
// then the first 30 characters.
QString digestOf(const QString& plainText);

} // namespace sj::authoring
