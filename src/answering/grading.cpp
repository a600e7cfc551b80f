// SPDX-License-Identifier: GPL-3.0-or-later
#include "answering/grading.h"

#include "answering/answerclock.h"
#include "answering/answerreading.h"
#include "base/busy.h"
#include "base/htmlview.h"
#include "base/prompter.h"
#include "base/safetext.h"
#include "store/answerdbs.h"
#include "store/datamodule.h"

#include <cmath>
#include <memory>
#include <optional>

namespace sj {

namespace {

const QString kRight = QStringLiteral("对");
const QString kWrong = QStringLiteral("错");
const QString kGraded = QStringLiteral("3");
constexpr int kStatsTextLength = 255;
constexpr int kOtherTextLength = 100;
// Name of the statistics database on the answer connection while a run writes statistics.
const QString kStatsSchema = QStringLiteral("tj");

bool isFreeTextKind(const QString& kind) {
    return kind == QStringLiteral("填空") || kind == QStringLiteral("简答") ||
           kind == QStringLiteral("问答题");
}

// Question ids are tk.id numbers; bound as integers so they meet the integer columns as the engine
// compares them.
QVariant idValue(const QString& id) {
    bool ok = false;
    const qlonglong n = id.trimmed().toLongLong(&ok);
    return ok ? QVariant(n) : QVariant(id);
}

// The statistics database attached to the answer connection for one grading run; detached afterwards.
class AttachedStats {
public:
    AttachedStats(Database& answers, const Database& stats) : answers_(answers) {
        if (!stats.isOpen()) throw SqlError(QStringLiteral("the statistics database is not open"));
        answers_.attach(stats, kStatsSchema);
    }
    ~AttachedStats() {
        try {
            answers_.detach(kStatsSchema);
        } catch (...) {
            // Still attached: the next run's attach fails and reports it.
        }
    }
    AttachedStats(const AttachedStats&) = delete;
    AttachedStats& operator=(const AttachedStats&) = delete;

private:
    Database& answers_;
};

} // namespace

double roundHalfEven(double value) {
    // nearbyint follows the current rounding mode, which is round-to-nearest-even unless changed.
    return std::nearbyint(value);
}

QString scoreMessage(int score, int rightCount, int wrongCount, const QString& remark, bool hasRemark) {
    if (hasRemark)
        return QStringLiteral("得分：%1分 答对：%2题 答错：%3题").arg(score).arg(rightCount).arg(wrongCount) +
               QStringLiteral("\r\n") + remark;
    return QStringLiteral("得分：%1分").arg(score) + QStringLiteral("\r\n") + QStringLiteral("继续努力!");
}

PaperGrading::PaperGrading(Tdm1& dm, HtmlView& view, Prompter& prompter, PaperQuestions& questions,
                           Clock& clock)
    : dm_(dm), view_(view), prompter_(prompter), questions_(questions), clock_(clock) {}

void PaperGrading::progress(const QString& text) {
    if (onProgress) onProgress(text);
}

void PaperGrading::busy(bool on) {
    if (onBusy) onBusy(on);
}

void PaperGrading::setShowAllCaption(const QString& caption) {
    showAllCaption_ = caption;
    if (onShowAllCaption) onShowAllCaption(caption);
}

QList<PaperGrading::Outcome> PaperGrading::decide(const QHash<QString, InputState>& inputs) const {
    QList<Outcome> out;
    for (int k = 0; k < questions_.size(); ++k) {
        const PaperQuestion& q = questions_[k];
        // Compound questions are graded through their sub-questions; rows without a correct answer not at
        // all.
        if (!q.answerable() || q.answerText.isEmpty()) continue;
        Outcome o{k, false, {}};
        if (isJudgementKind(q.txmark)) {
            // The student's choice is recorded; the stored answer may be 对/错 or A/B.
            o.recorded = readAnswer(q, inputs);
            o.right = o.recorded == judgementLetter(q.answerText);
        } else if (isChoiceKind(q.txmark)) {
            o.recorded = readAnswer(q, inputs);
            o.right = o.recorded == q.answerText;
        } else {
            const QString typed = readAnswer(q, inputs);
            o.right = typed == q.answerText;
            o.recorded = quoteSafe(typed);
        }
        out << o;
    }
    return out;
}

PaperGrading::~PaperGrading() {
    // A run still waiting for the page ends with this object: its answer is dropped, and the Busy (which
    // may go before the page's callback does) is released now.
    *alive_ = false;
    if (runScope_) runScope_->reset();
}

GradingResult PaperGrading::BitBtn1Click(GradingDone done) {
    GradingResult r;
    const auto refuse = [&]() {
        if (done) done(r);
        return r;
    };
    // One long operation at a time: a grading asked for while another runs (the time-limit watch firing
    // under this grading's own statistics question, a paper being built) does nothing. The scope is taken
    // after the gate, which may itself rerun the grading once a saved password was accepted.
    if (running_ || (busyGuard && busyGuard->isBusy())) return refuse();
    if (!documentCheck(view_, prompter_)) return refuse();
    if (passwordGate && !passwordGate()) return refuse();
    auto scope = std::make_shared<std::optional<BusyScope>>();
    runScope_ = scope;
    if (busyGuard) {
        scope->emplace(*busyGuard, QStringLiteral("grading"));
        if (!(*scope)->acquired()) return refuse();
    }
    if (!ensureDatabases()) return refuse();
    const bool writeStats = prompter_.question(kAskWriteStats);

    busy(true);
    progress(kGradingProgress);
    Run run;
    run.writeStats = writeStats;
    run.clockWasRunning = answerClock && answerClock->clockRunning();
    run.watchWasRunning = answerClock && answerClock->watchRunning();
    if (answerClock) answerClock->stop();
    progress(kGradingProgress + QString::number(questions_.size()) + u'-');

    // Every answer of the paper in one round trip to the page; the run goes on when the page answered.
    running_ = true;
    auto finished = std::make_shared<std::optional<GradingResult>>();
    std::weak_ptr<bool> alive = alive_;
    view_.readInputs(inputIds(questions_),
                     [this, alive, run, scope, finished, done](const HtmlView::InputsReply& reply) {
                         const std::shared_ptr<bool> here = alive.lock();
                         if (!here || !*here) return;
                         running_ = false;
                         GradingResult result = finishRun(run, reply);
                         // The long operation ends before the result is told: whatever waited for it may run
                         // again.
                         scope->reset();
                         *finished = result;
                         if (done) done(result);
                     });
    if (*finished) return **finished;
    r.pending = true;
    return r;
}

GradingResult PaperGrading::finishRun(const Run& run, const HtmlView::InputsReply& reply) {
    GradingResult r;
    const QString base = kGradingProgress + QString::number(questions_.size()) + u'-';
    QList<Outcome> outcomes;
    try {
        outcomes = decide(reply.get());

        // The statistics database joins the answer connection, so that the sheet, the score record and
        // the statistics are committed as one: a run stopped at any point leaves all of it or none.
        std::optional<AttachedStats> attached;
        if (run.writeStats) attached.emplace(dm_.ADOConnection2, dm_.ADOConnection3);
        Transaction transaction(dm_.ADOConnection2);

        auto next = outcomes.cbegin();
        for (int k = 0; k < questions_.size(); ++k) {
            progress(base + QString::number(k + 1));
            if (next == outcomes.cend() || next->row != k) continue;
            const Outcome& o = *next++;
            const PaperQuestion& q = questions_[k];
            r.total += q.fz;
            const QString mark = o.right ? kRight : kWrong;
            if (o.right) {
                r.score += q.fz;
                ++r.rightCount;
            } else {
                ++r.wrongCount;
            }
            dm_.exeSql2(QStringLiteral("Update sjda set anspg=?,userans1=?,ttbz=? where tmid=?"),
                        {mark, o.recorded, kGraded, idValue(q.id)});
            if (run.writeStats)
                savedatj(q.id, QStringLiteral("0"), q.txmark, q.answerText, o.recorded, mark, {});
        }

        if (r.total == 0)
            r.score = 0;
        else if (percentage)
            r.score = roundHalfEven(r.score / r.total * 1000) / 10;
        if (run.writeStats) writeScoreRecord(r);
        r.wroteStats = run.writeStats;
        if (onCommitting) {
            QList<GradedQuestion> graded;
            graded.reserve(outcomes.size());
            for (const Outcome& o : outcomes) {
                const PaperQuestion& q = questions_[o.row];
                graded.append({q.id, o.recorded, o.right, q.fz});
            }
            onCommitting(dm_.ADOConnection2, r, graded);
        }

        transaction.commit();
    } catch (const std::exception& e) {
        busy(false);
        // Nothing was graded: the attempt goes on with its clock.
        if (answerClock) answerClock->resume(run.clockWasRunning, run.watchWasRunning);
        r = GradingResult{};
        r.failed = true;
        r.message = kMsgGradingFailed + QString::fromUtf8(e.what());
        if (log) log(r.message);
        prompter_.message(r.message);
        return r;
    }
    r.wroteStats = run.writeStats;
    r.graded = true;

    // Marks in the page, sent in batches; a failing call does not stop the others.
    {
        ScriptBatch batch(view_, scriptBatchSize, true);
        for (const Outcome& o : outcomes) {
            PaperQuestion& q = questions_[o.row];
            q.mark = o.right ? kRight : kWrong;
            q.userAnswer = o.recorded;
            batch.add(o.right ? markRightScript(q.id) : markWrongScript(q.id));
        }
    }
    busy(false);

    r.message = showpy(int(roundHalfEven(r.score)), r.rightCount, r.wrongCount);
    setShowAllCaption(kShowAllAnswers);
    BitBtn2Click();
    return r;
}

bool PaperGrading::ensureDatabases() {
    // Opening a keyed database costs its key derivation: a connection already open on the file is kept.
    if (!isOpenOnUserDb(dm_.ADOConnection2, answerDbPath, dm_.answerPath) &&
        !createansit(dm_, answerDbPath, answerDbPassword))
        return false;
    // A statistics database that cannot be made fails the run when statistics are written.
    if (!isOpenOnUserDb(dm_.ADOConnection3, statsDbPath, dm_.statsPath) &&
        !createtjdata(dm_, statsDbPath, statsDbPassword) && log)
        log(QStringLiteral("cannot open the statistics database ") + statsDbPath);
    return true;
}

void PaperGrading::writeScoreRecord(GradingResult& r) {
    const QString clockText = answerClock ? answerClock->clockText() : QStringLiteral("0:0:0");
    dm_.exeSql2(
        QStringLiteral("Insert Into main.stucj(sjname,stucj,stuname,stuxh,dttime,rightnum,errornum,savetime) "
                       "Values(?,?,?,?,?,?,?,?)"),
        {paperTitle.isEmpty() ? kDefaultPaperName : paperTitle, r.score, studentName, studentNumber,
         clockText, r.rightCount, r.wrongCount,
         clock_.now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))});
    dm_.sel2Sql1(QStringLiteral("select max(id) from main.stucj"));
    dm_.sel2sql.first();
    r.recordId = dm_.sel2sql.value(0).toLongLong();
    for (const PaperQuestion& q : questions_)
        dm_.exeSql2(QStringLiteral("Insert Into main.sjrecord(sjid,tmid) Values(?,?)"),
                    {r.recordId, idValue(q.id)});
}

void PaperGrading::savedatj(const QString& tmid, const QString& tmid1, const QString& kind,
                            const QString& correct, const QString& user, const QString& outcome,
                            const QString& text) {
    const QString safeCorrect = zlputtxt(correct, kStatsTextLength);
    const QString safeUser = zlputtxt(user, kStatsTextLength);
    QString safeText = zlputtxt(text, kStatsTextLength);
    const QVariant id = idValue(tmid);
    const QVariant parent = idValue(tmid1);

    // A question's statistics row is updated, and made when the update found none: one statement for a
    // question graded before, instead of a look-up and a write.
    if (!isFreeTextKind(kind)) {
        const int right = outcome == kRight ? 1 : 0;
        const int wrong = 1 - right;
        int flags[7];
        for (int i = 0; i < 7; ++i)
            flags[i] = safeUser.contains(QChar(u'A' + i)) ? 1 : 0;
        if (safeUser.contains(kRight)) flags[0] = 1;
        if (safeUser.contains(kWrong)) flags[1] = 1;

        // Column names are fixed words; only the counts and the id are values.
        QString sql = QStringLiteral("Update tj.tjsj set dtnum=dtnum+1,ddnum=ddnum+?,dcnum=dcnum+?");
        const char* columns[7] = {"anum", "bnum", "cnum", "dnum", "enum", "fnum", "gnum"};
        for (int i = 0; i < 7; ++i)
            if (flags[i]) sql += QStringLiteral(",%1=%1+1").arg(QLatin1String(columns[i]));
        dm_.exeSql2(sql + QStringLiteral(" where tmid=?"), {right, wrong, id});
        if (dm_.ADOConnection2.changes() == 0) {
            QVariantList values{id, parent, safeText, right, wrong};
            for (int f : flags)
                values << f;
            dm_.exeSql2(
                QStringLiteral("Insert Into tj.tjsj(tmid,tmid1,tm,dtnum,ddnum,dcnum,anum,bnum,cnum,dnum,"
                               "enum,fnum,gnum) Values(?,?,?,1,?,?,?,?,?,?,?,?,?)"),
                values);
        }
        return;
    }

    const bool byStudent = !studentNumber.isEmpty();
    const QString where =
        byStudent ? QStringLiteral(" where tmid=? and stuxh=?") : QStringLiteral(" where tmid=?");
    QVariantList key{id};
    if (byStudent) key << studentNumber;
    dm_.exeSql2(QStringLiteral("Update tj.otherdb set userans1=?,userans2=?") + where,
                QVariantList{safeUser, safeUser} + key);
    if (dm_.ADOConnection2.changes() == 0) {
        safeText = zlputtxt(safeText, kOtherTextLength);
        dm_.exeSql2(
            QStringLiteral("Insert Into tj.otherdb(tmid,tmid1,tm,stuname,stuxh,rightda1,rightda2,userans1,"
                           "userans2) Values(?,?,?,?,?,?,?,?,?)"),
            {id, parent, safeText, studentName, studentNumber, safeCorrect, safeCorrect, safeUser, safeUser});
    }
}

QString PaperGrading::showpy(int score, int rightCount, int wrongCount) {
    QString remark;
    bool hasRemark = false;
    try {
        if (dm_.selectSql(QStringLiteral("select * from sjpy where fs>? order by fs"), {score}) > 0) {
            dm_.selectSql1.first();
            remark = dm_.selectSql1.asString(QStringLiteral("py"));
            hasRemark = true;
        }
    } catch (const std::exception& e) {
        // The score stands without its remark.
        if (log) log(QStringLiteral("showpy: ") + QString::fromUtf8(e.what()));
    }
    const QString text = scoreMessage(score, rightCount, wrongCount, remark, hasRemark);
    prompter_.message(text);
    return text;
}

bool PaperGrading::BitBtn2Click() {
    if (!documentCheck(view_, prompter_)) return false;
    if (showAllCaption_ != kShowAllAnswers) {
        ScriptBatch batch(view_, scriptBatchSize);
        for (const PaperQuestion& q : questions_)
            if (q.answerable() && !q.answerText.isEmpty()) batch.add(hideAnswerScript(q.id, showda));
        batch.flush();
        setShowAllCaption(kShowAllAnswers);
        return true;
    }
    if (gradePasswordNeeded && gradePasswordNeeded()) {
        prompter_.message(kGradeBeforeShowing);
        return false;
    }
    {
        ScriptBatch batch(view_, scriptBatchSize, true);
        for (const PaperQuestion& q : questions_)
            if (q.answerable() && !q.answerText.isEmpty()) batch.add(showAnswerScript(q.id, showda));
    }
    setShowAllCaption(kHideAllAnswers);
    return true;
}

bool PaperGrading::BitBtn3Click() {
    if (!documentCheck(view_, prompter_)) return false;
    view_.runScript(clearInputsScript(questions_));
    {
        ScriptBatch batch(view_, scriptBatchSize);
        for (const PaperQuestion& q : questions_) {
            if (!q.answerable()) continue;
            batch.add(removeMarksScript(q.id));
            // Always the form that also resets the per-question links.
            if (!q.answerText.isEmpty()) batch.add(hideAnswerScript(q.id, QStringLiteral("0")));
        }
    }
    setShowAllCaption(kShowAllAnswers);
    if (answerClock) answerClock->dttimeset();
    return true;
}

} // namespace sj
