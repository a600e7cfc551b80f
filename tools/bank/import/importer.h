// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Banks from the files teachers keep their questions in: the plain-text template, Word documents,
// spreadsheets, GIFT and Moodle XML. Every file is read into questions, every question checked; the
// checked questions become one bank source (chapters, types in the order the files name them, contents).
#include "bank/banksource.h"
#include "bank/import/importbase.h"

#include <QStringList>

namespace sj::authoring {

enum class ImportFormat { Unknown, Text, Docx, Xlsx, Xls, Gift, MoodleXml };

// "text", "docx", "xlsx", "xls", "gift", "moodle" (also "xml", "txt"); Unknown for another name.
ImportFormat importFormatNamed(const QString& name);
// The format of a file from its extension, else from its first bytes.
ImportFormat detectImportFormat(const QString& path);

struct ImportOptions {
    QString title;                               // empty: the first file's name
    QString id;                                  // empty: made from the title
    ImportFormat format = ImportFormat::Unknown; // Unknown: detected for each file
    bool skipBad = false; // true: the questions that pass make the bank, the others are listed
};

struct ImportResult {
    BankSource source;
    QList<ImportProblem> problems; // with skipBad: what was left out
    int questionCount = 0;
};

// Reads the files into a bank source whose content files are written into contentDir (which must stay
// until the source is built or written). Throws SourceError with every problem, one a line, when a
// question fails and skipBad is off, or when no question is left.
ImportResult importFiles(const QStringList& files, const ImportOptions& options, const QString& contentDir);

// The questions of one file in the given format (Unknown: detected); problems go to the log.
QList<ImportedQuestion> readQuestionFile(const QString& path, ImportFormat format, ImportLog& log);

// `shijuan-bank import`: the files into a bank at outPath, or into the bank's YAML source with its content
// files when outPath ends in ".yaml" or ".yml". Nothing is written when the import is refused. Returns the
// problems left out (skipBad) for the tool to list.
ImportResult importToPath(const QStringList& files, const ImportOptions& options, const QString& outPath);

} // namespace sj::authoring
