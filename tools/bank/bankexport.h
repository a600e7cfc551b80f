// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A bank read back into its source: the start-up block, the chapter tree with its outline pages, the
// question types, every question with its contents, the remarks, the predefined paper, the settings and
// the banner; written as the YAML source (to edit and build again) or as the plain-text template.
#include "bank/banksource.h"

namespace sj::authoring {

// Reads the bank into a source whose content files are unpacked into contentDir (which must stay while
// the source is used). Throws SourceError.
BankSource readBankSource(const QString& bankPath, const QString& contentDir);

// The questions of a source in the plain-text template: chapter headings, one type heading per run of a
// type, numbered stems with their options, 答案/解析/难度/分值. Pictures of HTML contents are copied into
// pictureDir and referred to as "[图片:NAME]" with NAME relative to the text file's folder `textDir`.
QString templateText(const BankSource& source, const QString& textDir, const QString& pictureDir);

// `shijuan-bank export`: the bank as SOURCE.yaml with its content files, or as FILE.txt in the template
// (UTF-8, pictures in FILE.files beside it).
void exportBank(const QString& bankPath, const QString& outPath);

} // namespace sj::authoring
