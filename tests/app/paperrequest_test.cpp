// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/banksettings.h"
#include "app/paperrequest.h"
#include "app/runpaths.h"

#include <gtest/gtest.h>

using namespace sj;

namespace {

TEST(PaperRequest, WorkingSetSettingsAndRun) {
    BankSettings settings;
    settings.hideAnswerLinks = true;
    settings.numberQuestions = false;
    settings.errorReportUrl = "http://e/";
    RunPaths paths;
    paths.programFolder = "/p/";
    paths.workFolder = "/w/";
    paths.answerDbPath = "/t/B1.db1";
    AssemblyState state;
    state.paperTitle = "第一节";
    state.drawLimit = 7;
    ChapterSelection selection;
    selection.nodeKey = "c11";
    selection.noCopy = true;
    const PaperRun run{settings, paths, "B1", "张三", "42"};

    WorkingSet bank;
    bank.source = WorkingSet::Source::Bank;
    bank.ids = {3, 1};
    bank.noCopy = true;
    // Bank source: ids become strings in their given order, and drawLimit is 0 although state
    // holds 7. The title comes from state.paperTitle, and the style sheet sits under programFolder
    // at data/HTMLPZ/lzmain.css. hideAnswerLinks true gives showda "1", and numberQuestions false
    // gives showhao "0".
    PaperRequest r = paperRequestFor(bank, state, selection, run);
    EXPECT_EQ(r.questionIds, QStringList({"3", "1"}));
    EXPECT_TRUE(r.workingPaperPath.isEmpty());
    EXPECT_EQ(r.drawLimit, 0);
    EXPECT_EQ(r.title, "第一节");
    EXPECT_EQ(r.workFolder, "/w/");
    EXPECT_EQ(r.styleSheetPath, "/p/data/HTMLPZ/lzmain.css");
    EXPECT_EQ(r.showda, "1");
    EXPECT_EQ(r.showhao, "0");
    EXPECT_EQ(r.errorFeedback, "http://e/");
    EXPECT_TRUE(r.noCopy);
    EXPECT_EQ(r.answerDbPath, "/t/B1.db1");
    EXPECT_EQ(r.nodeKey, "c11");
    EXPECT_EQ(r.bankId, "B1");
    EXPECT_EQ(r.studentName, "张三");
    EXPECT_EQ(r.studentNumber, "42");

    // A draw: the working paper with the draw's limit; title and no-copy mark are the ones assembly decided
    // for this paper, not what the selection says now.
    WorkingSet drawn;
    // Here drawLimit is state's 7 and the title comes from the working set. noCopy follows
    // drawn.noCopy, which is unset (false), even though both state.noCopy and selection.noCopy are
    // true.
    drawn.source = WorkingSet::Source::WorkingPaper;
    drawn.workingPaperPath = "/w/zjtable.xls";
    drawn.title = "组卷试题";
    state.noCopy = true;
    r = paperRequestFor(drawn, state, selection, run);
    EXPECT_TRUE(r.questionIds.isEmpty());
    EXPECT_EQ(r.workingPaperPath, "/w/zjtable.xls");
    EXPECT_EQ(r.drawLimit, 7);
    EXPECT_EQ(r.title, "组卷试题");
    EXPECT_FALSE(r.noCopy);
}

} // namespace
