// SPDX-License-Identifier: GPL-3.0-or-later
// Grading a 2,000-question paper and the largest paper (20,000 rows), against the same statements run bare,
// one transaction per database. Figures "grading" and "grading_20k", each "/ours" and "/baseline".
#include "answering/answerreading.h"
#include "answering/grading.h"
#include "answeringfakes.h"
#include "bank/bankbuilder.h"
#include "base/safetext.h"
#include "recordingprompter.h"
#include "store/answerdbs.h"
#include "store/datamodule.h"
#include "store/secrets.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace sj;

namespace {

// setup() builds the smaller Setup only for exactly kQuestions; any other count gets the
// 20,000-question one.
constexpr int kQuestions = 2000;
constexpr int kLargeQuestions = 20000;

// A bank with remarks, the user databases with a sheet row per question, and a page answered half right.
struct Setup {
    // Declared first, so the folder for the bank, the work folder and the user databases is made
    // before dm and removed after every other member.
    QTemporaryDir tmp;
    Tdm1 dm;
    sjtest::FakeView view;
    sjtest::RecordingPrompter prompter{true};
    PaperQuestions paper;
    std::unique_ptr<PaperGrading> grading;

    explicit Setup(int count) {
        dm.setWorkFolder(tmp.filePath("work/"));
        dm.bankPath = tmp.filePath("data/kydata.gdb");
        // A one-chapter bank with a single remark; every sheet row below uses chapter c1.
        authoring::buildBankFromText("bank:\n  id: BENCH01\ntree:\n  - {text: 第一章, key: c1}\n"
                                     "remarks:\n  - {below: 60, text: 还需努力}\n",
                                     tmp.path(), dm.bankPath, {});
        dm.openBank(1);
        QDir().mkpath(userdb::answerFolder(tmp.path()));
        grading = std::make_unique<PaperGrading>(dm, view, prompter, paper);
        grading->answerDbPath = userdb::answerPath(tmp.path(), "BENCH01");
        grading->answerDbPassword = Secrets::get().answers;
        grading->statsDbPath = userdb::statsPath(tmp.path(), "BENCH01");
        grading->statsDbPassword = Secrets::get().statsPassword("BENCH01");
        // Both user databases must exist before the sheet rows are inserted. A failure throws out
        // of the static initialisation.
        if (!createansit(dm, grading->answerDbPath, grading->answerDbPassword) ||
            !createtjdata(dm, grading->statsDbPath, grading->statsDbPassword))
            throw std::runtime_error("cannot make the user databases");

        // The kinds and answers arrays run in parallel, chosen by i%4.
        const QString kinds[] = {"单选", "多选", "判断", "填空"};
        const QString answers[] = {"B", "AC", "对", "答案文本"};
        Transaction t(dm.ADOConnection2);
        for (int i = 0; i < count; ++i) {
            PaperQuestion q;
            q.id = QString::number(1000 + i);
            q.glid = "0";
            q.xtnum = 1;
            q.txmark = kinds[i % 4];
            q.answerText = answers[i % 4];
            // danum is 4 for 单选 and 多选, 2 for 判断 and 0 for 填空.
            q.danum = i % 4 == 2 ? 2 : (i % 4 == 3 ? 0 : 4);
            q.fz = 1;
            paper << q;
            // Because i%4 fixes the parity of i, 单选 (i%4==0) and 判断 (i%4==2) are always answered
            // right. 多选 (i%4==1) and 填空 (i%4==3) are always wrong, so exactly half the paper is
            // right. For 多选, _C gets false as its second field, leaving only _A set.
            const bool right = i % 2 == 0;
            switch (i % 4) {
            case 0:
                view.inputs[q.id + "_" + (right ? "B" : "C")] = {true, true, {}};
                break;
            case 1:
                view.inputs[q.id + "_A"] = {true, true, {}};
                view.inputs[q.id + "_C"] = {true, right, {}};
                break;
            case 2:
                view.inputs[q.id + "_A"] = {true, right, {}};
                break;
            default:
                view.inputs[q.id + "_text"] = {true, false, right ? q.answerText : "别的"};
                break;
            }
            // One sheet row per question, with ttbz '1'. The grading later updates these rows.
            dm.exeSql2("Insert Into sjda(tmid,tmid1,treeid,ttbz) Values(?,0,'c1','1')", {q.id.toLongLong()});
        }
        t.commit();
    }
};

// Each size is built on its first use, outside the timed loop, because the benchmark calls setup()
// before iterating.
Setup& setup(int count) {
    if (count == kQuestions) {
        static Setup s(kQuestions);
        return s;
    }
    static Setup large(kLargeQuestions);
    return large;
}

void gradingOurs(benchmark::State& state, int count) {
    Setup& s = setup(count);
    for (auto _ : state) {
        const GradingResult r = s.grading->BitBtn1Click();
        if (!r.graded) state.SkipWithError("grading failed");
    }
}

// The statements of a grading run with their values worked out beforehand.
void gradingBaseline(benchmark::State& state, int count) {
    Setup& s = setup(count);
    struct Row {
        QVariant id;
        QString mark, recorded, kind, correct;
        int flags[7];
    };
    QList<Row> rows;
    // The page is read once, and marks and letter flags are worked out before timing, so only the
    // database statements are timed.
    const QHash<QString, InputState> inputs = s.view.readNow(inputIds(s.paper));
    for (const PaperQuestion& q : s.paper) {
        Row r{q.id.toLongLong(), {}, {}, q.txmark, zlputtxt(q.answerText, 255), {}};
        r.recorded = readAnswer(q, inputs);
        // Judgement kinds are compared with judgementLetter of the answer text; every other kind
        // is compared with the answer text itself.
        const bool right = isJudgementKind(q.txmark) ? r.recorded == judgementLetter(q.answerText)
                                                     : r.recorded == q.answerText;
        r.mark = right ? "对" : "错";
        // flags[i] is 1 when the recorded answer holds the letter A+i. For example, "AC" gives
        // 1,0,1,0,0,0,0, which feeds anum..gnum.
        for (int i = 0; i < 7; ++i)
            r.flags[i] = r.recorded.contains(QChar(u'A' + i)) ? 1 : 0;
        rows << r;
    }
    Database& answers = s.dm.ADOConnection2;
    Database& stats = s.dm.ADOConnection3;
    for (auto _ : state) {
        Transaction ta(answers);
        Transaction ts(stats);
        for (const Row& r : rows) {
            answers.exec("Update sjda set anspg=?,userans1=?,ttbz=? where tmid=?",
                         {r.mark, r.recorded, "3", r.id});
            // Every kind except 填空 keeps counters in tjsj; 填空 keeps its answers in otherdb.
            if (r.kind != "填空") {
                // Only the first iteration inserts. Later iterations find the row and take the
                // update branch, so they do different work than the first.
                if (stats.query("select * from tjsj where tmid=?", {r.id}).isEmpty()) {
                    // Twelve bound values for the twelve placeholders: tmid, tmid1, tm, the right
                    // and wrong counts, then the seven flags. dtnum is the literal 1.
                    QVariantList v{r.id, 0, QString(), r.mark == "对" ? 1 : 0, r.mark == "对" ? 0 : 1};
                    for (int f : r.flags)
                        v << f;
                    stats.exec(
                        "Insert Into tjsj(tmid,tmid1,tm,dtnum,ddnum,dcnum,anum,bnum,cnum,dnum,enum,fnum,"
                        "gnum) Values(?,?,?,1,?,?,?,?,?,?,?,?,?)",
                        v);
                } else {
                    // Adds one to dtnum, the right or wrong count, and each flagged letter column;
                    // "B" appends ",bnum=bnum+1".
                    QString sql = "Update tjsj set dtnum=dtnum+1,ddnum=ddnum+?,dcnum=dcnum+?";
                    const char* cols[7] = {"anum", "bnum", "cnum", "dnum", "enum", "fnum", "gnum"};
                    for (int i = 0; i < 7; ++i)
                        if (r.flags[i]) sql += QString(",%1=%1+1").arg(cols[i]);
                    stats.exec(sql + " where tmid=?", {r.mark == "对" ? 1 : 0, r.mark == "对" ? 0 : 1, r.id});
                }
            } else if (stats.query("select * from otherdb where tmid=?", {r.id}).isEmpty()) {
                stats.exec(
                    "Insert Into otherdb(tmid,tmid1,tm,stuname,stuxh,rightda1,rightda2,userans1,userans2) "
                    "Values(?,?,?,?,?,?,?,?,?)",
                    {r.id, 0, QString(), QString(), QString(), r.correct, r.correct, r.recorded, r.recorded});
            } else {
                stats.exec("Update otherdb set userans1=?,userans2=? where tmid=?",
                           {r.recorded, r.recorded, r.id});
            }
        }
        // A fixed score record. Its id is read back with max(id) inside the same transaction, and
        // every sjrecord row links to it.
        answers.exec(
            "Insert Into stucj(sjname,stucj,stuname,stuxh,dttime,rightnum,errornum,savetime) "
            "Values(?,?,?,?,?,?,?,?)",
            {"岚舟电子试卷", 1000.0, QString(), QString(), "0:0:0", 1000, 1000, "2024-01-01 00:00:00"});
        const QVariant record = answers.query("select max(id) from stucj").valueAt(0, 0);
        for (const Row& r : rows)
            answers.exec("Insert Into sjrecord(sjid,tmid) Values(?,?)", {record, r.id});
        // Closes the run with a query on sjpy using the fixed value 50.
        s.dm.selectSql("select * from sjpy where fs>? order by fs", {50});
        // The stats transaction commits before the answers transaction.
        ts.commit();
        ta.commit();
    }
}

// BENCHMARK takes a function of the state alone, so each size gets its own wrapper.
void gradingOurs2k(benchmark::State& state) {
    gradingOurs(state, kQuestions);
}
void gradingBaseline2k(benchmark::State& state) {
    gradingBaseline(state, kQuestions);
}
void gradingOurs20k(benchmark::State& state) {
    gradingOurs(state, kLargeQuestions);
}
void gradingBaseline20k(benchmark::State& state) {
    gradingBaseline(state, kLargeQuestions);
}

} // namespace

BENCHMARK(gradingOurs2k)->Name("grading/ours")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(gradingBaseline2k)->Name("grading/baseline")->Unit(benchmark::kMillisecond)->MinTime(1.0);
// One grading per repetition, as many repetitions as the other figures: the median of five interleaved
// runs holds against a passing load on the machine, which three did not.
BENCHMARK(gradingOurs20k)->Name("grading_20k/ours")->Unit(benchmark::kMillisecond)->Iterations(1);
// With a single iteration, the 20,000-question Setup is still built before the timed iteration,
// since setup() runs ahead of the loop.
BENCHMARK(gradingBaseline20k)->Name("grading_20k/baseline")->Unit(benchmark::kMillisecond)->Iterations(1);

// The application object exists before either Setup is built lazily inside its first benchmark.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
