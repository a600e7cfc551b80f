// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The paper build's request for a working set: the set itself, the paper's title and no-copy mark from
// assembly, and the page settings, folders and student identity of the run.
#include "assembly/assembler.h"
#include "paper/paperbuild.h"

#include <QString>

namespace sj {

struct BankSettings;
struct RunPaths;

struct PaperRun {
    const BankSettings& settings;
    const RunPaths& paths;
    QString bankId;
    QString studentName, studentNumber;
};

PaperRequest paperRequestFor(const WorkingSet& set, const AssemblyState& state,
                             const ChapterSelection& selection, const PaperRun& run);

} // namespace sj
