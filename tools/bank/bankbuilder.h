// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Builds a bank file from a bank source. The bank is written to a temporary file beside the target and
// renamed over the target only when it is complete and stamped; on any failure no file is left behind.
#include "bank/banksource.h"

#include <QString>
#include <functional>

namespace sj {
class Database;
}

namespace sj::authoring {

// Raised whenever the builder writes a bank differently from the same source, so that banks kept from an
// earlier build are made again.
constexpr int kBuildRevision = 2; // 2: tk indexed by chapter

// Variations for test fixtures (a bank with another password, damaged rows); the defaults build a normal
// bank.
struct BuildOptions {
    QString password; // empty: the bank password from the settings
    // Runs inside the build's transaction after every row is written, before the commit and the stamps.
    std::function<void(Database&)> beforeCommit;
};

// Throws SourceError ("FILE:LINE: FIELD: message" for mistakes in the source).
void buildBank(const QString& yamlPath, const QString& outPath, const BuildOptions& options = {});
// The same from YAML text; relative paths start at baseDir.
void buildBankFromText(const QString& yamlText, const QString& baseDir, const QString& outPath,
                       const BuildOptions& options = {});
// From a source already read.
void buildBank(const BankSource& source, const QString& outPath, const BuildOptions& options = {});

// The 196-byte consistency record: highest tk.id at 24, highest nldata.id at 28.
QByteArray consistencyRecord(qint32 maxQuestionId, qint32 maxOutlineId);

} // namespace sj::authoring
