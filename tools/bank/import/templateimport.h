// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The common Chinese question template, as teachers write it in a text file or a Word document: chapter
// headings ("第一章 集合"), type headings ("一、单项选择题"), numbered stems ("1." "1、" "（1）"), options
// "A." to "H." (several may share a line), and the fields "答案：", "解析：", "难度：", "分值：". The
// text file and the Word document both hand their lines to one parser.
#include "bank/import/importbase.h"

namespace sj::authoring {

// A piece of a line with one look: text, or a picture (its text is U+FFFC, one character).
struct LineSegment {
    enum Style : quint8 { Bold = 1, Italic = 2, Underline = 4, Superscript = 8, Subscript = 16 };
    QString text;
    quint8 style = 0;
    int picture = -1; // index into the file's pictures, or -1
};

struct TemplateLine {
    int number = 0; // line or paragraph number, from 1
    QList<LineSegment> segments;

    QString text() const; // pictures as U+FFFC
    // The characters [from, to) of text(): plain text without pictures, and HTML when a piece of it has a
    // look or is a picture (pictures as <img src="NAME">, NAME from `pictures`).
    ImportedText slice(int from, int to, const QList<ImportedPicture>& pictures) const;
};

// Questions of a file in the template. `unit` names a line in messages ("行" or "段"); `pictures` are the
// pictures the lines refer to.
QList<ImportedQuestion> parseTemplate(const QList<TemplateLine>& lines, const QString& file,
                                      const QString& unit, const QList<ImportedPicture>& pictures,
                                      ImportLog& log);

// A plain-text file in the template (UTF-8, UTF-8 with a byte-order mark, or GBK). Pictures are written
// "[图片:NAME]" (or "<img src="NAME">") and are files beside the text file.
QList<ImportedQuestion> importTextFile(const QString& path, ImportLog& log);
// The same from the file's bytes; pictures are looked up in `folder`; messages name `file`.
QList<ImportedQuestion> importTextBytes(const QByteArray& bytes, const QString& file, const QString& folder,
                                        ImportLog& log);

} // namespace sj::authoring
