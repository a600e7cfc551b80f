// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Grading a paper ("批改试卷"), showing or hiding all answers and answering again ("重新答题"). Reads the
// page through the HTML view, writes the answer sheet, the statistics and the score record, and shows the
// score with its remark.
//
// Every database write of a grading run happens in one transaction on the answer connection, with the
// statistics database attached to it: the answer sheet, the score record and the statistics are committed
// together or not at all (also when the program is killed half-way), and the page is marked only after the
// commit.
#include "base/busy.h"
#include "base/clock.h"
#include "base/htmlview.h"
#include "base/paperquestions.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace sj {

class AnswerClock;
class Busy;
class Database;
class HtmlView;
class Prompter;
class Tdm1;

inline const QString kShowAllAnswers = QStringLiteral("显示全部答案");
inline const QString kHideAllAnswers = QStringLiteral("隐藏全部答案");
inline const QString kAskWriteStats = QStringLiteral("批改后成绩是否写入统计？");
inline const QString kGradingProgress = QStringLiteral("正在批改试卷，请稍候...");
inline const QString kDefaultPaperName = QStringLiteral("岚舟电子试卷");
inline const QString kGradeBeforeShowing = QStringLiteral("请批改试卷后，再显示全部答案");
inline const QString kMsgGradingFailed = QStringLiteral("批改试卷出错：");

struct GradingResult {
    bool graded = false; // the run went through (false: no page, gate closed, database missing, failure)
    bool failed = false; // a failure stopped the run; nothing of it was stored
    double total = 0;    // points of the graded rows
    double score = 0;    // points, or the percentage with one decimal
    int rightCount = 0;
    int wrongCount = 0;
    bool wroteStats = false;
    qlonglong recordId = -1; // the score record (stucj.id) when statistics were written
    QString message;         // the score message shown, or the failure text
    bool pending = false;    // the run waits for the page's answers; its result comes through `done`
};
using GradingDone = std::function<void(const GradingResult& result)>;

// One graded question, as the commit hook sees it.
struct GradedQuestion {
    QString id;
    QString answer; // as recorded in the answer sheet
    bool right = false;
    double points = 0; // fz
};

// Rounds to the nearest integer, halves to even.
double roundHalfEven(double value);
// "得分：S分 答对：R题 答错：E题" CR LF remark, or "得分：S分" CR LF "继续努力!" without a remark.
QString scoreMessage(int score, int rightCount, int wrongCount, const QString& remark, bool hasRemark);

class PaperGrading {
public:
    PaperGrading(Tdm1& dm, HtmlView& view, Prompter& prompter, PaperQuestions& questions,
                 Clock& clock = Clock::system());
    ~PaperGrading();
    PaperGrading(const PaperGrading&) = delete;
    PaperGrading& operator=(const PaperGrading&) = delete;

    // ---- state of the shown paper and the settings the run reads; the window keeps them current
    QString answerDbPath, answerDbPassword; // createansit
    QString statsDbPath, statsDbPassword;   // createtjdata
    QString paperTitle;
    QString studentName, studentNumber; // empty when nobody logged in
    bool percentage = false;            // the predefined paper's isbfb is "1"
    QString showda = QStringLiteral("1");
    AnswerClock* answerClock = nullptr; // stopped by grading, restarted by "重新答题"
    Busy* busyGuard = nullptr;          // the application's; a run is refused while it is busy
    int scriptBatchSize = 200;          // script calls sent to the page at once

    // ---- hooks of the window
    // passwordGate with purpose 3 (grading): true when grading may go on now. Unset: always.
    std::function<bool()> passwordGate;
    // Whether the gate would ask for the grading password now (its test for purpose 3, without asking).
    // Unset: never.
    std::function<bool()> gradePasswordNeeded;
    // Progress panel shown and main panel disabled (true), and back (false).
    std::function<void(bool busy)> onBusy;
    // Progress text; the window repaints and lets pending messages run.
    std::function<void(const QString&)> onProgress;
    // The caption of the show-all-answers button changed.
    std::function<void(const QString&)> onShowAllCaption;
    // Error-log line of a failed run.
    std::function<void(const QString&)> log;
    // Runs inside the run's transaction on the answer database, after the score record and before the
    // commit: what it writes is committed with the grading or not at all, and a throw fails the run.
    std::function<void(Database& answers, const GradingResult&, const QList<GradedQuestion>&)> onCommitting;

    // BitBtn1Click: one grading run (also started by the time-limit watch). The checks, the gate and the
    // statistics question come first; then the page is read, and the run finishes when it answered:
    // `done` is called once with the final result (also for a run refused or stopped before the read).
    // The result returned is that final one when the run ended within the call (refused, or a page that
    // answered at once), else it is marked pending. The application's Busy stays taken until the end.
    GradingResult BitBtn1Click(GradingDone done = {});
    // A run waits for the page.
    bool running() const { return running_; }
    // BitBtn2Click: shows or hides all answers by the caption; false when nothing was done.
    bool BitBtn2Click();
    // BitBtn3Click ("重新答题"): clears inputs, marks and shown answers and restarts the clock.
    bool BitBtn3Click();

    QString showAllCaption() const { return showAllCaption_; }
    void setShowAllCaption(const QString& caption);

    // One question's statistics row (tjsj for standard kinds, otherdb for 填空, 简答, 问答题) in the
    // statistics database, attached to the answer connection as "tj" during a run. Throws SqlError.
    void savedatj(const QString& tmid, const QString& tmid1, const QString& kind, const QString& correct,
                  const QString& user, const QString& outcome, const QString& text);
    // The score message with the remark of sjpy (first row with fs > score, by ascending fs); shown.
    QString showpy(int score, int rightCount, int wrongCount);

private:
    struct Run {
        bool writeStats = false;
        bool clockWasRunning = false, watchWasRunning = false;
    };
    GradingResult finishRun(const Run& run, const HtmlView::InputsReply& reply);
    struct Outcome {
        int row;
        bool right;
        QString recorded; // what goes to sjda.userans1
    };
    bool ensureDatabases(); // createansit, createtjdata
    void progress(const QString& text);
    void busy(bool on);
    QList<Outcome> decide(const QHash<QString, InputState>& inputs) const;
    void writeScoreRecord(GradingResult& r);

    Tdm1& dm_;
    HtmlView& view_;
    Prompter& prompter_;
    PaperQuestions& questions_;
    Clock& clock_;
    QString showAllCaption_ = kShowAllAnswers;
    bool running_ = false;
    std::shared_ptr<std::optional<BusyScope>> runScope_; // the last run's hold on the Busy
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace sj
