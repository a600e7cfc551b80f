// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Paper assembly: decides which main questions make up the working paper. Four ways lead to it: the draw by
// conditions (assembly panel), the whole scope in bank order when no condition is given, the node practice
// set of a chapter, and the automatic start (whole paper, two-part draw of "param:").
//
// The result is a WorkingSet: the main question ids in paper order, read either from the bank or from the
// working-paper table `zjt` in a database private to the running program. The host builds the paper page
// from it. Failures are shown through the Prompter with the step reached and never escape.
#include "assembly/answersheet.h"
#include "assembly/conditions.h"
#include "assembly/stratified.h"

#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVector>
#include <exception>
#include <functional>

namespace sj {

class ChapterTree;
class Clock;
class Prompter;
class Tdm1;
class ResultSet;

// Messages.
inline const QString kPaperTitleAll = QStringLiteral("组卷试题");
inline const QString kDrawProgress = QStringLiteral("正在组卷，请稍候..."); // + candidates read
inline const QString kCommonPartText = QStringLiteral("公共基础知识"); // second part of the two-part draw
QString msgCreatePaperFailed(int step, const QString& sql);            // "组卷B出错" + step + SQL text
QString msgConditionDrawFailed(int step);                              // "组卷出错zj" + step
QString msgRangeDrawFailed(int step);                                  // "组卷出错zjno" + step
QString msgTwoPartDrawFailed(int step);                                // "组卷出错bm" + step
// The two-part draw's paper is titled with this prefix, "-" and the start parameter.
inline const QString kTwoPartTitlePrefix = QStringLiteral("岚舟电子试卷");

// Run state of assembly, read by the password gate, the clock and the paper build.
struct AssemblyState {
    int drawLimit = 0;       // count asked of the last assembly; 0: no limit (bank query capped at 2000)
    int scopeMark = 0;       // 0 none, 1 current chapter, 2 branch, 3 typed condition
    int randomDrawCount = 0; // the predefined paper's "sjqt;" count; 0 unset or after a right password
    QString paperTitle;
    bool noCopy = false;
};

// The chapter the user has selected, as assembly needs it.
struct ChapterSelection {
    QString nodeKey;  // node key of the selected chapter (tk.jddata of its questions)
    QString nodeText; // its text (the paper title)
    QString rootName; // text of its top-level node
    bool noCopy = false;
    bool isQuestionNode = false;
};

// The question tree's selected chapter: its key, text and no-copy mark, and the text of the top-level
// chapter it lies under.
ChapterSelection selectionOf(const ChapterTree& tree);

// The bank's shape as assembly needs it.
struct BankShape {
    bool wholeBankPaper = false; // start kind byte 3
    int nodeCount = 0;           // chapters in the tree
};

// The working set handed to the paper build.
struct WorkingSet {
    enum class Source { None, Bank, WorkingPaper };
    Source source = Source::None;
    QString sql;              // the statement that listed the questions
    QVariantList params;      // its bound values
    QVector<qlonglong> ids;   // main question ids in paper order
    QString workingPaperPath; // the `zjt` database when source is WorkingPaper
    // Decided for this paper: its title, and whether its content may not be selected or copied.
    QString title;
    bool noCopy = false;
};

// What the window side does for assembly.
class AssemblyHost {
public:
    virtual ~AssemblyHost() = default;
    // Disable the main panel with the hourglass cursor (true) and back (false).
    virtual void setBusy(bool busy) { (void)busy; }
    // Build the paper page from the working set. False when the build failed (it reports its own failure).
    virtual bool buildPaper(const WorkingSet& set) = 0;
    // Where a draw is: text for the progress panel, called every few hundred candidates; the window
    // repaints (and keeps input out) now and then.
    virtual void drawProgress(const QString& text) { (void)text; }
    // Write a condition row's "实际取题数" cell on screen (the grid model is already updated).
    virtual void actualCountChanged(int gridRow) { (void)gridRow; }
    virtual void hideAssemblyPanel() {}
    // Whole-paper layout: scope buttons, chapter tree, its splitter and the location bar hidden; answering
    // area shown.
    virtual void showWholePaperLayout() {}
};

// The cases of the automatic first paper at the end of start-up, in the order they are tried. With student
// login only an assembly by conditions runs (when there are conditions).
enum class AutoStart { None, TwoPartDraw, Assemble, WholePaper, NodePractice };
AutoStart chooseAutomaticStart(bool hasStartParameter, bool gridHasConditions, const BankShape& bank,
                               bool readerMode, bool selectedIsQuestionNode, bool studentLogin = false);

// Extended eligibility query of Algorithms 5 for a question with xtnum sub-questions; empty when the range
// needs no extension (Range::All). The statement takes the question id first, then `params`.
QString eligibilitySql(Range range, int xtnum, QVariantList* params);

// The summary written to zjt.gjz: made safe and cut (106+ bytes: first 91, "..", last 6; else 99 bytes).
QString workingPaperSummary(const QString& gjz);

class Assembler {
public:
    Assembler(Tdm1& dm, Prompter& prompter, AssemblyHost& host);

    // ---- run state, owned here and read by the window side
    AssemblyConditions conditions;
    AssemblyState state;
    ChapterSelection selection;
    BankShape bank;
    // The password gate for a purpose (1 assembly, 16 node practice); unset lets every action go on.
    std::function<bool(int purpose)> passwordGate;

    void setRandomSource(RandomSource* random) { random_ = random ? random : &defaultRandom_; }
    void setClock(const Clock* clock);

    // "组卷": gate with purpose 1, then the title and createPaper(0). True when a paper was built.
    bool assemble();
    // The working set for at most `limit` questions (0: no limit), then the paper. Shows "组卷B出错" + step.
    bool createPaper(int limit);
    // The practice set of the selected chapter: gate with purpose 16, then its questions in bank order.
    bool openNodePractice();
    // The whole bank as one paper: all chapters, whole-paper layout, assemble, no copying.
    bool wholePaperStart();
    // "param:" + text: 30 questions of the chapters whose path holds the text, and 70 plus the shortfall
    // from "公共基础知识". Shows "组卷出错bm" + step.
    bool twoPartDraw(const QString& parameter);
    // Runs the automatic first paper the start-up chose. startParameter is the command-line text after
    // "param:". True when a paper was built.
    bool startAutomatically(AutoStart kind, const QString& startParameter);

    // ---- the pieces, public for the window side and tests
    // The whole-scope query without conditions (limit 0: 2000); the statement takes `params`.
    QString wholeScopeSql(int limit, QVariantList* params) const;
    // Draws into a fresh zjt (the working-paper connection stays open); false after a failure message.
    bool drawByConditions();
    bool drawByRange();
    // Eligibility of question `id` with `xtnum` sub-questions for the current range, against `sjda` on
    // the answer connection. Without an answer database every question counts as never answered.
    bool isEligible(qlonglong id, int xtnum);

    const WorkingSet& workingSet() const { return workingSet_; }
    QString workingPaperPath() const;

private:
    // Shows a failure's message and logs it with the error that caused it; always false.
    bool fail(const QString& message, const std::exception& error);
    // The frame of a draw: the answer sheet and a new working paper, one transaction on it, and on failure
    // the step-numbered message of that draw.
    bool runDraw(QString (*failureMessage)(int step), const std::function<void(int& step)>& draw);
    struct Candidates;
    bool recreateWorkingPaper();
    // Opens the answer sheet a range draws against; false (told and logged) when it exists but cannot be
    // opened.
    bool openAnswerSheet();
    QString scopeClauses(QVariantList* params, bool raiseScopeMark);
    // The candidates of a statement listing id and xtnum; with eligibilityTest only the eligible ones count.
    Candidates queryCandidates(const QString& sql, const QVariantList& params, bool eligibilityTest);
    bool inWorkingPaper(qlonglong id);
    void addToWorkingPaper(const QVector<qlonglong>& ids); // their tk rows copied into zjt
    void copyToWorkingPaper(const ResultSet& rows);        // the current row (kRowColumns) into zjt
    int drawRows(Candidates& c, int wanted, int* step, int takeAllStep, int sampleStep);
    bool readWorkingPaper(int limit, int* step);
    bool finishPaper(int* step);
    // Hands the working set to the host with the title and no-copy flag of the paper being built.
    bool buildWorkingSet(bool noCopy);
    void seedRandom();

    Tdm1& dm_;
    Prompter& prompter_;
    AssemblyHost& host_;
    StdRandomSource defaultRandom_;
    RandomSource* random_ = &defaultRandom_;
    const Clock* clock_ = nullptr;
    WorkingSet workingSet_;
    QString lastSql_;
    AnswerSheetIndex sheet_; // read once per draw
    bool sheetLoaded_ = false;
    QSet<qlonglong> inWorkingPaper_; // the ids in zjt, which is new for every draw
    bool wholePaper_ = false;        // the whole-bank paper is being assembled: it is protected
};

} // namespace sj
