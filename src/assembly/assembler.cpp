// SPDX-License-Identifier: GPL-3.0-or-later
#include "assembly/assembler.h"

#include "base/clock.h"
#include "base/errorlog.h"
#include "base/prompter.h"
#include "base/safetext.h"
#include "browse/chaptertree.h"
#include "store/answerdbs.h"
#include "store/datamodule.h"
#include "store/secrets.h"
#include "store/sqlengine.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace sj {

namespace {

// The tk columns a draw copies into zjt (the rest of the row, contents included, is not needed). A draw by
// conditions first lists only id and xtnum of its candidates (the whole scope, in query order); the columns
// are read for the questions it takes. A range draw takes every eligible question, so it reads the columns
// with its one pass over the scope.
const QString kRowColumns =
    QStringLiteral("id,username,txmark,tx,gjz,fz,xtnum,istx,istmtx2,isdatx,iszstx,stps,danum");
// Positions in kRowColumns: id is column 0, xtnum column 6.
constexpr int kRowIdColumn = 0;
constexpr int kRowXtnumColumn = 6;
const QString kCandidateColumns = QStringLiteral("id,xtnum");
// Taken ids go to tk in batches of this many placeholders; 1000 ids make statements of 400, 400
// and 200.
constexpr int kIdBatch = 400; // bound values per statement, well below the engine's limit
const QString kMainQuestions = QStringLiteral(" from tk where glid=0 and id=fsdi");
const QString kPaperOrder = QStringLiteral(" order by stps,username,id");
// Upper bound on rows when a whole-scope or node query has no limit of its own.
constexpr int kBankQueryCap = 2000;
// A two-part draw takes 30 questions matching the start parameter and 70 from the common part,
// plus whatever the first part lacked.
constexpr int kFirstPartCount = 30;
constexpr int kSecondPartCount = 70;
constexpr int kProgressEvery = 500; // candidates between two progress reports

// Busy state of the main panel, released on every way out.
class BusyGuard {
public:
    // Busy is set for the guard's lifetime, so an early return or an exception still clears it.
    explicit BusyGuard(AssemblyHost& host) : host_(host) { host_.setBusy(true); }
    ~BusyGuard() { host_.setBusy(false); }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    AssemblyHost& host_;
};

// A limit of 0 or below adds no clause.
QString limitClause(int limit) {
    return limit > 0 ? QStringLiteral(" limit ") + QString::number(limit) : QString();
}

} // namespace

// The step number tells where the paper build stopped; the statement being run is added when there
// is one.
QString msgCreatePaperFailed(int step, const QString& sql) {
    QString text = QStringLiteral("组卷B出错") + QString::number(step);
    if (!sql.isEmpty()) text += u' ' + sql;
    return text;
}
QString msgConditionDrawFailed(int step) {
    return QStringLiteral("组卷出错zj") + QString::number(step);
}
QString msgRangeDrawFailed(int step) {
    return QStringLiteral("组卷出错zjno") + QString::number(step);
}
QString msgTwoPartDrawFailed(int step) {
    return QStringLiteral("组卷出错bm") + QString::number(step);
}

// The record fields stay default when the selected node has no record. The root name walks parents
// to the top: for node 5 with parent 2, whose parent is -1, rootName is the text of node 2. With
// no selection (node -1) the texts stay empty.
ChapterSelection selectionOf(const ChapterTree& tree) {
    ChapterSelection s;
    const int node = tree.selected(TreeKind::Question);
    if (const NodeRecord* rec = tree.recordOf(TreeKind::Question, node)) {
        s.nodeKey = rec->key;
        s.noCopy = rec->noCopy;
        s.isQuestionNode = rec->isQuestionNode();
    }
    const auto& nodes = tree.nodes(TreeKind::Question);
    if (node >= 0 && node < nodes.size()) {
        s.nodeText = nodes[node].text;
        int top = node;
        while (nodes[top].parent >= 0)
            top = nodes[top].parent;
        s.rootName = nodes[top].text;
    }
    return s;
}

// Precedence: a student login can only assemble, and only with grid conditions; otherwise a start
// parameter wins, then grid conditions, then a whole-bank or single-node bank, then a question
// node in reader mode.
AutoStart chooseAutomaticStart(bool hasStartParameter, bool gridHasConditions, const BankShape& bank,
                               bool readerMode, bool selectedIsQuestionNode, bool studentLogin) {
    if (studentLogin) return gridHasConditions ? AutoStart::Assemble : AutoStart::None;
    if (hasStartParameter) return AutoStart::TwoPartDraw;
    if (gridHasConditions) return AutoStart::Assemble;
    if (bank.wholeBankPaper || bank.nodeCount == 1) return AutoStart::WholePaper;
    if (readerMode && selectedIsQuestionNode) return AutoStart::NodePractice;
    return AutoStart::None;
}

// Only the values after tmid are appended; the statement's first placeholder is tmid, so the
// caller's list must already hold the id. For NotDone on a simple question: "... where tmid=? and
// (userans1=? or userans1 is null)" with one empty string added.
QString eligibilitySql(Range range, int xtnum, QVariantList* params) {
    if (range == Range::All) return {};
    QString sql = QStringLiteral("select * from  sjda where tmid=?");
    const QString empty = QStringLiteral("");
    if (range == Range::LastPaper) {
        sql += QStringLiteral(" and (ttbz=? or ttbz=? or ttbz=?)");
        *params << QStringLiteral("1") << QStringLiteral("2") << QStringLiteral("3");
        return sql;
    }
    const bool compound = xtnum >= 2;
    // For a compound question the answers sit on its sub-question rows, which name it in tmid1.
    const QString open =
        compound ? QStringLiteral(" and tmid in (select tmid1 from sjda where ") : QStringLiteral(" and (");
    switch (range) {
    case Range::NotDone:
        sql += open + QStringLiteral("userans1=? or userans1 is null)");
        *params << empty;
        break;
    case Range::Done:
        // On a simple question a null userans1 fails "<>?", so it counts neither as done here nor
        // as matching Right or Wrong.
        sql += compound ? open + QStringLiteral("userans1<>?)") : QStringLiteral(" and userans1<>?");
        *params << empty;
        break;
    case Range::Right:
    case Range::Wrong:
        sql += compound ? open + QStringLiteral("anspg=?)") : QStringLiteral(" and anspg=?");
        *params << (range == Range::Right ? QStringLiteral("对") : QStringLiteral("错"));
        break;
    default:
        break;
    }
    return sql;
}

// Line breaks are removed before the text is stored in zjt's gjz column.
QString workingPaperSummary(const QString& gjz) {
    QString text = gjz;
    text.remove(u'\r');
    text.remove(u'\n');
    return zlputtxt(text, 99);
}

// The questions of a candidate query and which of them passed the eligibility test, in query order.
struct Assembler::Candidates {
    QVector<qlonglong> ids;
    QVector<int> eligible; // indexes into ids
};

Assembler::Assembler(Tdm1& dm, Prompter& prompter, AssemblyHost& host)
    : dm_(dm), prompter_(prompter), host_(host) {}

void Assembler::setClock(const Clock* clock) {
    clock_ = clock;
}

QString Assembler::workingPaperPath() const {
    return userdb::workingPaperPath(dm_.workFolder());
}

void Assembler::seedRandom() {
    // A clock set through setClock takes the place of the system clock, so equal times give equal
    // draws.
    const Clock& clock = clock_ ? *clock_ : Clock::system();
    random_->seed(quint64(clock.now().toMSecsSinceEpoch()));
}

// ---- whole scope, node practice

QString Assembler::wholeScopeSql(int limit, QVariantList* params) const {
    QString sql = QStringLiteral("select id from tk where glid=0");
    // A whole-bank paper ignores the chosen scope.
    if (!bank.wholeBankPaper) {
        if (conditions.scope == Scope::CurrentChapter) {
            sql += QStringLiteral(" and jddata =?");
            *params << selection.nodeKey;
        } else if (conditions.scope == Scope::ChapterBranch) {
            sql += QStringLiteral(" and treedata like ?");
            *params << selection.rootName + u'%';
        }
    }
    sql += QStringLiteral(" and id=fsdi");
    // With a random-draw count the first rows must be a random subset of the scope.
    sql += state.randomDrawCount != 0 ? QStringLiteral(" order by random(),stps,username,id") : kPaperOrder;
    // No limit of its own (0) means at most kBankQueryCap, 2000 rows.
    return sql + limitClause(limit > 0 ? limit : kBankQueryCap);
}

bool Assembler::assemble() {
    // Gate purpose 1; a refused password builds nothing.
    if (passwordGate && !passwordGate(1)) return false;
    state.paperTitle = conditions.scope == Scope::AllChapters ? kPaperTitleAll : selection.nodeText;
    return createPaper(0);
}

bool Assembler::createPaper(int limit) {
    BusyGuard busy(host_);
    state.drawLimit = limit;
    int step = 0;
    lastSql_.clear();
    try {
        workingSet_ = WorkingSet{};
        // Without grid conditions and with range All the bank is read directly and zjt is not
        // touched; any condition or range goes through a draw into zjt, which is then read back.
        if (!conditions.grid.hasConditions() && conditions.range == Range::All) {
            QVariantList params;
            lastSql_ = wholeScopeSql(limit, &params);
            dm_.selectSql(lastSql_, params);
            workingSet_.source = WorkingSet::Source::Bank;
            workingSet_.sql = lastSql_;
            workingSet_.params = params;
            for (dm_.selectSql1.first(); !dm_.selectSql1.eof(); dm_.selectSql1.next())
                workingSet_.ids << dm_.selectSql1.asInt(QStringLiteral("id"));
            dm_.selectSql1.close();
            step = 8;
        } else {
            const bool drawn = conditions.grid.hasConditions() ? drawByConditions() : drawByRange();
            // The draw's failure message has been shown already, so returning false adds nothing
            // more.
            if (!drawn) return false; // the draw has shown its message
            step = 9;
            if (!readWorkingPaper(limit, &step)) return false;
        }
        return finishPaper(&step);
    } catch (const std::exception& e) {
        // A failure can leave the working-paper connection open mid-read; it is closed before the
        // message.
        dm_.closeConnection2();
        return fail(msgCreatePaperFailed(step, lastSql_), e);
    }
}

bool Assembler::openNodePractice() {
    // Gate purpose 16; scopeMark goes back to 0 because a node practice uses no scope choice.
    if (passwordGate && !passwordGate(16)) return false;
    state.scopeMark = 0;
    BusyGuard busy(host_);
    int step = 0;
    try {
        QVariantList params;
        QString sql = QStringLiteral("select id from tk where glid=0");
        if (!bank.wholeBankPaper) {
            sql += QStringLiteral(" and jddata =?");
            params << selection.nodeKey;
        }
        sql += QStringLiteral(" and id=fsdi") + kPaperOrder + limitClause(kBankQueryCap);
        lastSql_ = sql;
        workingSet_ = WorkingSet{};
        workingSet_.source = WorkingSet::Source::Bank;
        workingSet_.sql = sql;
        workingSet_.params = params;
        dm_.selectSql(sql, params);
        for (dm_.selectSql1.first(); !dm_.selectSql1.eof(); dm_.selectSql1.next())
            workingSet_.ids << dm_.selectSql1.asInt(QStringLiteral("id"));
        dm_.selectSql1.close();
        // A node practice keeps no draw limit for later reads.
        state.drawLimit = 0;
        step = 8;
        return finishPaper(&step);
    } catch (const std::exception& e) {
        return fail(msgCreatePaperFailed(step, lastSql_), e);
    }
}

bool Assembler::buildWorkingSet(bool noCopy) {
    workingSet_.title = state.paperTitle;
    workingSet_.noCopy = noCopy;
    state.noCopy = noCopy;
    return host_.buildPaper(workingSet_);
}

bool Assembler::finishPaper(int* step) {
    // A whole-paper start, or a node marked noCopy, makes the paper no-copy.
    if (!buildWorkingSet(wholePaper_ || selection.noCopy)) return false;
    *step = 12;
    host_.hideAssemblyPanel();
    *step = 13;
    return true;
}

// The draw leaves connection 2 open on the working-paper database; the working set is read there, in
// paper order, and the connection is closed (the paper build gets the ids).
bool Assembler::readWorkingPaper(int limit, int* step) {
    // After runDraw the connection is still open on zjt; it is reopened only when something closed
    // it.
    if (!dm_.ADOConnection2.isOpen() && !dm_.connectda2(workingPaperPath(), QString()))
        throw SqlError(QStringLiteral("cannot open the working-paper database"));
    *step = 10;
    // limit 0 reads every question drawn.
    lastSql_ = QStringLiteral("select id from zjt") + kPaperOrder + limitClause(limit);
    dm_.sel2Sql1(lastSql_);
    workingSet_.source = WorkingSet::Source::WorkingPaper;
    workingSet_.sql = lastSql_;
    workingSet_.workingPaperPath = workingPaperPath();
    for (dm_.sel2sql.first(); !dm_.sel2sql.eof(); dm_.sel2sql.next())
        workingSet_.ids << dm_.sel2sql.asInt(QStringLiteral("id"));
    dm_.sel2sql.close();
    // Closed after reading, so the next draw can remove and recreate the file.
    dm_.closeConnection2();
    *step = 11;
    return true;
}

// ---- draws into zjt

bool Assembler::recreateWorkingPaper() {
    dm_.closeConnection2();
    inWorkingPaper_.clear();
    const QString path = workingPaperPath();
    // zjt holds only the current working paper: the file is made anew for every draw.
    if (QFile::exists(path) && !QFile::remove(path)) return false;
    QFile::remove(path + QStringLiteral("-journal"));
    return createzjt(dm_, path) && dm_.ADOConnection2.isOpen();
}

// The sheet is read once per draw: a look-up per candidate keeps a draw linear in the size of the bank
// (the sheet grows to the size of the bank).
bool Assembler::openAnswerSheet() {
    dm_.closeConnection5();
    sheet_.clear();
    sheetLoaded_ = false;
    // With range All no answer is consulted; with no answer path no sheet is loaded and isEligible
    // treats every question as never answered.
    if (conditions.range == Range::All || dm_.answerPath.isEmpty()) return true;
    // After a paper build the answer database is still open on connection 2: reading it there saves
    // opening (and keying) it once more.
    Database& built = dm_.ADOConnection2;
    // Reused only when connection 2 is open on this very answer file.
    if (built.isOpen() && QFileInfo::exists(dm_.answerPath) && built.path() == dm_.answerPath) {
        sheet_.load(built);
        sheetLoaded_ = true;
        return true;
    }
    // A sheet that exists but cannot be opened is not an empty one: drawing "未做试题" from it would
    // offer every question as never answered.
    if (connectdadata5(dm_, dm_.answerPath, Secrets::get().answers) == 0) return true;
    if (dm_.ansiConnection.isOpen()) {
        sheet_.load(dm_.ansiConnection);
        sheetLoaded_ = true;
        return true;
    }
    // A damaged one is set aside (told and logged) so that the next draw starts afresh; this one stops.
    const QString cause = dm_.ansiConnection.lastError();
    // A database found damaged and set aside stops the draw without the general message below.
    if (dm_.ansiConnection.lastOpenFoundNoDatabase() && setAsideDamagedAnswerDb(dm_, dm_.answerPath, cause))
        return false;
    saveerror(QStringLiteral("draw by range: cannot open the answer database ") + dm_.answerPath + u' ' +
              cause);
    prompter_.message(userdb::msgAnswerDbUnreadable(dm_.answerPath));
    return false;
}

bool Assembler::isEligible(qlonglong id, int xtnum) {
    const Range range = conditions.range;
    if (range == Range::All) return true;
    // No answer sheet: nothing was ever answered.
    if (!sheetLoaded_) return range == Range::NotDone;
    return sheet_.eligible(range, id, xtnum);
}

// The mark only rises: current chapter sets 1 from 0, branch sets 2 unless it is 3, and
// drawByConditions sets 3 for a row with a type. raiseScopeMark false leaves it alone.
QString Assembler::scopeClauses(QVariantList* params, bool raiseScopeMark) {
    QString sql;
    if (conditions.scope == Scope::CurrentChapter) {
        sql = QStringLiteral(" and jddata=?");
        *params << selection.nodeKey;
        if (raiseScopeMark && state.scopeMark == 0) state.scopeMark = 1;
    } else if (conditions.scope == Scope::ChapterBranch) {
        sql = QStringLiteral(" and treedata like ?");
        *params << selection.rootName + u'%';
        if (raiseScopeMark && state.scopeMark != 3) state.scopeMark = 2;
    }
    return sql;
}

Assembler::Candidates Assembler::queryCandidates(const QString& sql, const QVariantList& params,
                                                 bool eligibilityTest) {
    Candidates c;
    dm_.selectSql(sql, params);
    // The loop below reads `rows` after selectSql1 is closed.
    const ResultSet rows = dm_.selectSql1;
    dm_.selectSql1.close();
    const int n = rows.rowCount();
    c.ids.reserve(n);
    for (int i = 0; i < n; ++i) {
        // Progress comes every 500 rows and only in tested queries: 1200 rows report at 0, 500 and
        // 1000.
        if (eligibilityTest && i % kProgressEvery == 0)
            host_.drawProgress(kDrawProgress + QString::number(i) + u'/' + QString::number(n));
        const qlonglong id = rows.valueAt(i, 0).toLongLong();
        c.ids << id;
        // ids keeps every row, eligible only the positions of those that passed, so a draw picks
        // among eligible and reads the id through ids.
        if (!eligibilityTest || isEligible(id, rows.valueAt(i, 1).toInt())) c.eligible << i;
    }
    return c;
}

bool Assembler::inWorkingPaper(qlonglong id) {
    return inWorkingPaper_.contains(id);
}

void Assembler::addToWorkingPaper(const QVector<qlonglong>& ids) {
    for (qsizetype from = 0; from < ids.size(); from += kIdBatch) {
        const qsizetype n = qMin<qsizetype>(kIdBatch, ids.size() - from);
        QVariantList params;
        QString marks;
        for (qsizetype i = 0; i < n; ++i) {
            params << ids[from + i];
            marks += i ? QStringLiteral(",?") : QStringLiteral("?");
        }
        ResultSet r = dm_.ADOConnection1.query(QStringLiteral("select ") + kRowColumns +
                                                   QStringLiteral(" from tk where id in (") + marks + u')',
                                               params);
        // Ids missing from tk are skipped; the rest are copied in the order taken, not the order
        // tk returned them.
        QHash<qlonglong, int> rowOf;
        for (int i = 0; i < r.rowCount(); ++i)
            rowOf.insert(r.valueAt(i, 0).toLongLong(), i);
        // In the order they were taken.
        for (qsizetype i = 0; i < n; ++i) {
            const auto it = rowOf.constFind(ids[from + i]);
            if (it == rowOf.constEnd()) continue;
            r.seek(it.value());
            copyToWorkingPaper(r);
        }
    }
}

void Assembler::copyToWorkingPaper(const ResultSet& r) {
    const QString insert = QStringLiteral("Insert Into zjt(id,username,txmark,tx,gjz,fz,xtnum,istx,istmtx2,"
                                          "isdatx,iszstx,stps,danum)  Values(?,?,?,?,?,?,?,?,?,?,?,?,?)");
    auto text = [&](const char* field) { return r.asString(QString::fromLatin1(field)); };
    // A null danum is stored as 0; gjz is stored shortened by workingPaperSummary.
    const QVariant danum = r.value(QStringLiteral("danum"));
    dm_.exeSql2(insert, {r.asInt(QStringLiteral("id")), text("username"), text("txmark"), text("tx"),
                         workingPaperSummary(text("gjz")), r.asDouble(QStringLiteral("fz")),
                         r.asInt(QStringLiteral("xtnum")), text("istx"), text("istmtx2"), text("isdatx"),
                         text("iszstx"), r.asInt(QStringLiteral("stps")),
                         danum.isNull() ? 0 : r.asInt(QStringLiteral("danum"))});
}

// Returns how many were taken, which can fall below wanted: with 10 eligible and wanted 15 all 10
// are tried, but those already in the working paper are skipped. With wanted 4 the stratified draw
// picks among the 10.
int Assembler::drawRows(Candidates& c, int wanted, int* step, int takeAllStep, int sampleStep) {
    const int n = int(c.eligible.size());
    const bool takeAll = wanted >= n;
    QVector<qlonglong> taken;
    int tried = 0;
    auto tryAdd = [&](int i) {
        if (++tried % kProgressEvery == 0) host_.drawProgress(kDrawProgress + QString::number(taken.size()));
        const qlonglong id = c.ids[c.eligible[i]];
        // A question taken by an earlier condition row is not taken again; the set is emptied with
        // each new zjt.
        if (inWorkingPaper(id)) return false;
        inWorkingPaper_.insert(id);
        taken << id;
        return true;
    };
    if (takeAll) {
        *step = takeAllStep;
        for (int i = 0; i < n; ++i)
            tryAdd(i);
    } else {
        *step = sampleStep;
        seedRandom();
        stratifiedDraw(n, wanted, *random_, [&](int i) {
            *step = 35;
            // The callback's result tells the draw whether the pick was taken.
            return tryAdd(i);
        });
    }
    // The rows of the questions taken go to zjt together; their order there does not matter (the working
    // set reads zjt in paper order).
    *step = takeAll ? 32 : 36;
    addToWorkingPaper(taken);
    *step = takeAll ? 4 : 5;
    return int(taken.size());
}

// Order: the sheet first (it may stop with its own message), then a fresh zjt, then the whole draw
// in one transaction on connection 2. After the commit connection 2 stays open for
// readWorkingPaper; connection 5 is closed.
bool Assembler::runDraw(QString (*failureMessage)(int step), const std::function<void(int& step)>& draw) {
    int step = 1;
    try {
        if (!openAnswerSheet()) return false;
        if (!recreateWorkingPaper()) throw SqlError(QStringLiteral("cannot make the working-paper database"));
        step = 2;
        Transaction tx(dm_.ADOConnection2);
        draw(step);
        tx.commit();
        dm_.closeConnection5();
        return true;
    } catch (const std::exception& e) {
        // Either connection may be open when the draw throws; both are closed before the message.
        dm_.closeConnection2();
        dm_.closeConnection5();
        return fail(failureMessage(step), e);
    }
}

bool Assembler::drawByConditions() {
    return runDraw(msgConditionDrawFailed, [this](int& step) {
        ConditionGrid& grid = conditions.grid;
        // Condition rows are read from index 1.
        for (int r = 1; r < grid.rowCount(); ++r) {
            ConditionRow& row = grid.row(r);
            QVariantList params;
            QString sql =
                QStringLiteral("select ") + kCandidateColumns + kMainQuestions + scopeClauses(&params, true);
            if (!row.type.isEmpty()) {
                sql += QStringLiteral(" and tx=?");
                params << row.type;
                state.scopeMark = 3;
            }
            if (!row.difficulty.isEmpty()) {
                sql += QStringLiteral(" and nd=?");
                params << row.difficulty;
            }
            sql += QStringLiteral(" order by username,id");
            lastSql_ = sql;
            Candidates c = queryCandidates(sql, params, true);
            step = 3;
            // The wanted count comes from the row's count text; actual records how many were
            // really taken, and the host is told which row changed.
            row.actual = QString::number(drawRows(c, ConditionGrid::wantedCount(row.count), &step, 31, 34));
            host_.actualCountChanged(r);
        }
    });
}

bool Assembler::drawByRange() {
    return runDraw(msgRangeDrawFailed, [this](int& step) {
        // Every eligible question is taken, so the scope is read once, in no order (zjt is read in paper
        // order), and only the rows of the questions taken are copied out of the scan.
        QVariantList params;
        const QString sql =
            QStringLiteral("select ") + kRowColumns + kMainQuestions + scopeClauses(&params, false);
        lastSql_ = sql;
        int read = 0;
        // Returning true keeps the row in `taken`, so ineligible or repeated questions never leave
        // the scan.
        ResultSet taken = dm_.ADOConnection1.query(sql, params, [&](const RowView& row) {
            if (++read % kProgressEvery == 0) host_.drawProgress(kDrawProgress + QString::number(read));
            const qlonglong id = row.value(kRowIdColumn).toLongLong();
            if (!isEligible(id, row.value(kRowXtnumColumn).toInt()) || inWorkingPaper(id)) return false;
            inWorkingPaper_.insert(id);
            return true;
        });
        step = 32;
        for (taken.first(); !taken.eof(); taken.next()) {
            if (taken.recNo() % kProgressEvery == 0)
                host_.drawProgress(kDrawProgress + QString::number(taken.recNo()));
            copyToWorkingPaper(taken);
        }
        step = 4;
    });
}

// The log gets the message with the exception's text; the user sees only the message.
bool Assembler::fail(const QString& message, const std::exception& error) {
    saveerror(message + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    prompter_.message(message);
    return false;
}

// ---- automatic start

bool Assembler::wholePaperStart() {
    conditions.scope = Scope::AllChapters;
    host_.showWholePaperLayout();
    // Set only for this assemble, so finishPaper makes this paper no-copy while later papers
    // follow the node's own mark.
    wholePaper_ = true;
    const bool built = assemble();
    wholePaper_ = false;
    return built;
}

bool Assembler::twoPartDraw(const QString& parameter) {
    // The lowered, trimmed parameter is matched anywhere in treedata and also names the paper.
    const QString part = parameter.toLower().trimmed();
    host_.showWholePaperLayout();
    BusyGuard busy(host_);
    int step = 1;
    try {
        if (!recreateWorkingPaper()) throw SqlError(QStringLiteral("cannot make the working-paper database"));
        step = 2;
        {
            // The transaction is scoped to this block so it commits before readWorkingPaper reads
            // zjt and closes connection 2.
            Transaction tx(dm_.ADOConnection2);
            const QString sql = QStringLiteral("select ") + kCandidateColumns + kMainQuestions +
                                QStringLiteral(" and treedata like ? order by username,id");
            int inner = 0;
            // The parts draw without the eligibility test: every row of the query is a candidate.
            auto candidates = [&](const QString& text) {
                lastSql_ = sql;
                return queryCandidates(sql, {u'%' + text + u'%'}, false);
            };
            Candidates first = candidates(part);
            step = 3;
            // drawRows writes its own step codes into `inner`, so the step shown on failure stays
            // that of this function.
            drawRows(first, kFirstPartCount, &inner, 31, 34);
            // Counted from every candidate, not from those taken: 12 candidates give a shortfall
            // of 18, and the second part then draws 88.
            const int shortfall = qMax(0, kFirstPartCount - int(first.ids.size()));
            step = 4;
            Candidates second = candidates(kCommonPartText);
            drawRows(second, kSecondPartCount + shortfall, &inner, 31, 34);
            step = 5;
            tx.commit();
        }
        // The working paper is read with the drawLimit left in state.
        if (!readWorkingPaper(state.drawLimit, &step)) return false;
        step = 6;
        state.paperTitle = kTwoPartTitlePrefix + u'-' + part;
        // A two-part paper is always built no-copy.
        const bool built = buildWorkingSet(true);
        if (built) host_.hideAssemblyPanel();
        return built;
    } catch (const std::exception& e) {
        dm_.closeConnection2();
        return fail(msgTwoPartDrawFailed(step), e);
    }
}

bool Assembler::startAutomatically(AutoStart kind, const QString& startParameter) {
    switch (kind) {
    case AutoStart::TwoPartDraw:
        return twoPartDraw(startParameter);
    case AutoStart::Assemble:
        return assemble();
    case AutoStart::WholePaper:
        return wholePaperStart();
    case AutoStart::NodePractice:
        state.paperTitle = selection.nodeText;
        return openNodePractice();
    case AutoStart::None:
        break;
    }
    // AutoStart::None starts nothing and reports false.
    return false;
}

} // namespace sj
