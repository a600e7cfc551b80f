// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes a bank source back as the tool's YAML file (tools/bank/FORMAT.md) with its content files beside
// it, so that a bank made by an importer or read back from a bank file can be edited and built again.
#include "bank/banksource.h"

namespace sj::authoring {

// Writes yamlPath and copies every content file (with its companion folder) into the folders beside it:
// content/ for questions, outline/ for outline pages, banner/ for the banner, softpz.ini for the settings.
// The YAML file is written last, whole, and replaced in one step. Throws SourceError.
void writeBankSource(const BankSource& source, const QString& yamlPath);

// The YAML text of a source whose file paths are already relative to the YAML file's folder (`baseDir`).
QString bankSourceYaml(const BankSource& source);

} // namespace sj::authoring
