// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GIFT, the plain-text question format of the Moodle learning platform: "::title:: text {answers}",
// "$CATEGORY:" lines for chapters, "//" comments. Multiple choice (one right answer: 单选, several: 多选),
// true/false (判断), short answer and numerical (填空), essay (简答); general feedback "####" becomes the
// explanation. Matching and other kinds are refused with their line.
#include "bank/import/importbase.h"

namespace sj::authoring {

QList<ImportedQuestion> importGiftFile(const QString& path, ImportLog& log);
QList<ImportedQuestion> importGiftText(const QString& text, const QString& file, ImportLog& log);

} // namespace sj::authoring
