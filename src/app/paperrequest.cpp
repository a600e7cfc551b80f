// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/paperrequest.h"

#include "app/banksettings.h"
#include "app/runpaths.h"

namespace sj {

PaperRequest paperRequestFor(const WorkingSet& set, const AssemblyState& state,
                             const ChapterSelection& selection, const PaperRun& run) {
    PaperRequest req;
    // A working paper is sent as its file, with the assembly's draw limit, only when its path is
    // set. Any other set, or a working paper with an empty path, is sent as its question ids
    // turned into decimal strings (id 1234 becomes "1234").
    if (set.source == WorkingSet::Source::WorkingPaper && !set.workingPaperPath.isEmpty()) {
        req.workingPaperPath = set.workingPaperPath;
        req.drawLimit = state.drawLimit;
    } else {
        for (qlonglong id : set.ids)
            req.questionIds << QString::number(id);
    }
    // Assembly decides the title with the working set; a set made elsewhere without one takes the current.
    req.title = set.title.isEmpty() ? state.paperTitle : set.title;
    req.workFolder = run.paths.workFolder;
    // The path is joined by plain concatenation, so programFolder has to end with a separator
    // already.
    req.styleSheetPath = run.paths.programFolder + QStringLiteral("data/HTMLPZ/lzmain.css");
    // The page builder takes these two switches as the strings "1" and "0", not as booleans.
    req.showda = run.settings.hideAnswerLinks ? QStringLiteral("1") : QStringLiteral("0");
    req.showhao = run.settings.numberQuestions ? QStringLiteral("1") : QStringLiteral("0");
    req.errorFeedback = run.settings.errorReportUrl;
    req.noCopy = set.noCopy;
    req.answerDbPath = run.paths.answerDbPath;
    req.nodeKey = selection.nodeKey;
    req.bankId = run.bankId;
    req.studentName = run.studentName;
    req.studentNumber = run.studentNumber;
    return req;
}

} // namespace sj
