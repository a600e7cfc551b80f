// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Word documents (.docx) in the question template: the paragraphs of word/document.xml in order, each a
// line of the template; bold, italic, underline, superscript and subscript kept as HTML; pictures
// embedded in the document carried into the question. Places are paragraphs ("第7段").
#include "bank/import/importbase.h"

namespace sj::authoring {

QList<ImportedQuestion> importDocxFile(const QString& path, ImportLog& log);

} // namespace sj::authoring
