// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Looking into a built bank and its packed pages: the start-up block and tree, table sizes, the two
// integrity stamps, and packing or unpacking a page by hand.
#include <QString>

namespace sj {
class Tdm1;
struct TreeFile;
} // namespace sj

namespace sj::authoring {

// Opens a bank on a data module (its work folder holds what is unpacked); throws SourceError when the bank
// is missing or cannot be opened.
void openBankFile(Tdm1& dm, const QString& bankPath);
// The bank's tree file (start-up block, tree, node records); throws SourceError.
TreeFile readBankTreeFile(Tdm1& dm, const QString& bankPath);

// A readable report: start-up block fields, the chapter tree (indented, with node kinds and flags) and the
// row count of every bank table. Throws SourceError when the bank cannot be opened or read.
QString bankInfo(const QString& bankPath);

struct BankCheck {
    bool checksumOk = false;
    bool consistencyOk = false;
    bool bankIdOk = false; // the id can name the user's files (no separator, "..", control character)
    QString bankIdProblem; // why not, or why the tree could not be read
    bool ok() const { return checksumOk && consistencyOk && bankIdOk; }
};
// The checksum stamp, the consistency record and the bank id, as the reader checks them at start-up. A bank
// that cannot be opened fails the consistency and id checks.
BankCheck checkBank(const QString& bankPath);

// Packs a main file with its companion folder into a new packed page file (replaced when it exists).
void packPageFile(const QString& mainPath, const QString& packedPath);
// Unpacks a packed page file into a folder (created when missing); returns the main file's path.
QString unpackPageFile(const QString& packedPath, const QString& folder);

} // namespace sj::authoring
