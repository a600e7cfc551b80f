// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Moodle XML (<quiz><question type="...">): multichoice (single or several right answers), truefalse,
// shortanswer and numerical, essay; category questions become chapters, general feedback the explanation.
// Other kinds (matching, drag and drop, calculated) are refused with their line.
#include "bank/import/importbase.h"

namespace sj::authoring {

QList<ImportedQuestion> importMoodleXmlFile(const QString& path, ImportLog& log);

} // namespace sj::authoring
