// SPDX-License-Identifier: GPL-3.0-or-later
#include "paper/paperbuild.h"

#include "base/atomicfile.h"
#include "base/prompter.h"
#include "base/safetext.h"
#include "browse/textops.h"
#include "paper/paperpage.h"
#include "paper/plaintext.h"
#include "store/answerdbs.h"
#include "store/datamodule.h"
#include "store/sqlengine.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <stdexcept>

namespace sj {

namespace {

// Columns of a question row the build needs (the contents are unpacked one by one).
const QString kRowColumns = QStringLiteral("id,glid,tx,txmark,gjz,xtnum,danum,fz,istx,istmtx2,isdatx,iszstx");
// Bound parameters per statement stay well below the engine's limit of 999.
constexpr int kBatch = 400;

struct Row {
    QString id, glid, tx, txmark, gjz, istx, istmtx2, isdatx, iszstx;
    int xtnum = 0;
    int danum = 0;
    double fz = 0;
};

Row rowOf(const ResultSet& rs) {
    Row r;
    r.id = rs.asString(QStringLiteral("id"));
    r.glid = rs.asString(QStringLiteral("glid"));
    r.tx = rs.asString(QStringLiteral("tx")).trimmed();
    r.txmark = rs.asString(QStringLiteral("txmark")).trimmed();
    r.gjz = rs.asString(QStringLiteral("gjz"));
    r.istx = rs.asString(QStringLiteral("istx")).trimmed();
    r.istmtx2 = rs.asString(QStringLiteral("istmtx2")).trimmed();
    r.isdatx = rs.asString(QStringLiteral("isdatx")).trimmed();
    r.iszstx = rs.asString(QStringLiteral("iszstx")).trimmed();
    r.xtnum = int(rs.asInt(QStringLiteral("xtnum")));
    r.danum = int(rs.asInt(QStringLiteral("danum")));
    r.fz = rs.asDouble(QStringLiteral("fz"));
    return r;
}

QString placeholders(qsizetype n) {
    QString s;
    s.reserve(n * 2);
    for (qsizetype i = 0; i < n; ++i)
        s += i ? QStringLiteral(",?") : QStringLiteral("?");
    return s;
}

// Runs `sqlHead + "(?,?,...)" + sqlTail` over the ids in batches; calls take(rs) for every row.
template <typename Take>
void queryByIds(Database& db, const QString& sqlHead, const QString& sqlTail, const QList<qlonglong>& ids,
                Take take) {
    for (qsizetype from = 0; from < ids.size(); from += kBatch) {
        const qsizetype n = qMin<qsizetype>(kBatch, ids.size() - from);
        QVariantList params;
        params.reserve(n);
        for (qsizetype i = 0; i < n; ++i)
            params << ids[from + i];
        ResultSet rs =
            db.query(sqlHead + QLatin1Char('(') + placeholders(n) + QLatin1Char(')') + sqlTail, params);
        for (rs.first(); !rs.eof(); rs.next())
            take(rs);
    }
}

// One content field of a question: the main file's bytes (a text content stays in memory; companion files
// of HTML contents are unpacked into the folder for the page). No content: empty bytes.
QByteArray extractContent(Tdm1& dm, const QString& folder, const QString& id, const QString& field,
                          const QString& hint) {
    return dm.DBToBytes(QStringLiteral("select ") + field + QStringLiteral(" from tk where id=?"), field,
                        folder + QLatin1Char('/') + hint, {id.toLongLong()});
}

QString bodyOf(const QByteArray& bytes) {
    return htmlBody(htmlPageText(bytes));
}

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace

QString getQuestionHtml(Tdm1& dm, const QString& paperFolder, const QString& id, const QString& format,
                        const QString& numberPrefix, const QString& hint) {
    const QByteArray bytes = extractContent(dm, paperFolder, id, QStringLiteral("tm"), hint);
    if (format == QStringLiteral("3")) return numberPrefix + bodyOf(bytes);
    return txttohtml(numberPrefix + richTextOf(bytes));
}

QString getAnswerHtml(Tdm1& dm, const QString& paperFolder, const QString& id, const QString& isdatx,
                      QString* answerText) {
    const QString plain =
        richTextOf(extractContent(dm, paperFolder, id, QStringLiteral("datx"), QStringLiteral("tmp.rtf")));
    if (answerText) *answerText = plain.trimmed();
    if (isdatx == QStringLiteral("3"))
        return bodyOf(extractContent(dm, paperFolder, id, QStringLiteral("da"), QStringLiteral("tmp.rtf")))
            .trimmed();
    return txttohtml(plain).trimmed();
}

QString getExplanationHtml(Tdm1& dm, const QString& paperFolder, const QString& id, const QString& iszstx) {
    const QByteArray bytes =
        extractContent(dm, paperFolder, id, QStringLiteral("zs"), QStringLiteral("tmp.rtf"));
    if (iszstx == QStringLiteral("3")) return bodyOf(bytes).trimmed();
    return txttohtml(richTextOf(bytes)).trimmed();
}

QStringList readWorkingPaper(const QString& workingPaperPath, int drawLimit) {
    Database db;
    OpenOptions o;
    o.readOnly = true;
    if (!db.open(workingPaperPath, QString(), o))
        throw SqlError(QStringLiteral("cannot open the working paper: ") + db.lastError());
    QString sql = QStringLiteral("select id from zjt order by stps,username,id");
    QVariantList params;
    if (drawLimit > 0) {
        sql += QStringLiteral(" limit ?");
        params << drawLimit;
    }
    ResultSet rs = db.query(sql, params);
    QStringList ids;
    ids.reserve(rs.rowCount());
    for (rs.first(); !rs.eof(); rs.next())
        ids << rs.asString(QStringLiteral("id"));
    return ids;
}

int prepareAnswerSheet(Tdm1& dm, const PaperQuestions& questions, const QString& nodeKey) {
    Database& db = dm.answers();
    if (!db.isOpen()) throw SqlError(QStringLiteral("the answer database is not open"));
    // Sub-questions of each main question, from the table itself (they follow their main question).
    QHash<QString, QStringList> subs;
    for (const PaperQuestion& q : questions)
        if (q.isSubQuestion()) subs[q.glid] << q.id;

    Transaction t(db);
    const QString insert = QStringLiteral("Insert Into sjda(tmid,tmid1,treeid,ttbz) Values(?,?,?,'1')");
    int added = 0;
    for (const PaperQuestion& q : questions) {
        const qlonglong id = q.id.toLongLong();
        const ResultSet found = db.query(QStringLiteral("select id from sjda where tmid=? limit 1"), {id});
        if (found.isEmpty()) {
            // A sub-question met here on its own (its main question already had a row) still records its
            // main question.
            db.exec(insert, {id, q.isSubQuestion() ? q.glid.toLongLong() : 0, nodeKey});
            ++added;
            if (!q.isSubQuestion() && q.xtnum > 1)
                for (const QString& sub : subs.value(q.id)) {
                    db.exec(insert, {sub.toLongLong(), id, nodeKey});
                    ++added;
                }
        } else {
            db.exec(QStringLiteral("Update sjda set ttbz='1' where tmid=? or tmid1=?"), {id, id});
        }
    }
    t.commit();
    return added;
}

namespace {

// The rows of the working set: main questions by id (in the set's order) and the sub-questions of each
// compound question in their order.
struct SetRows {
    QList<qlonglong> mainIds;
    QHash<qlonglong, Row> mains;
    QHash<qlonglong, QList<Row>> subRows;
};

// Step 3: the answer database of the paper; it becomes the module's answer path when there is none, so that
// it is keyed with the answer password. A connection already open on it (the last paper's) is kept: opening
// derives the key again.
QString answerDatabaseOf(Tdm1& dm, const PaperRequest& req) {
    const QString answerDb = req.answerDbPath.isEmpty() ? dm.answerPath : req.answerDbPath;
    if (dm.answerPath.isEmpty()) dm.answerPath = answerDb;
    return answerDb;
}
bool openAnswerDatabase(Tdm1& dm, const QString& answerDb) {
    return createansit(dm, answerDb, QString());
}

// Step 8: the rows of the working set, read in a few statements under one lock on the bank.
SetRows readSetRows(Database& bank, const QStringList& ids) {
    if (!bank.isOpen()) throw Failure("the bank is not open");
    ReadTransaction reading(bank);
    SetRows set;
    set.mainIds.reserve(ids.size());
    for (const QString& id : ids)
        set.mainIds << id.trimmed().toLongLong();
    set.mains.reserve(set.mainIds.size());
    queryByIds(bank, QStringLiteral("select ") + kRowColumns + QStringLiteral(" from tk where id in "), {},
               set.mainIds, [&](const ResultSet& rs) {
                   Row r = rowOf(rs);
                   set.mains.insert(r.id.toLongLong(), r);
               });
    QList<qlonglong> compound;
    for (const Row& r : std::as_const(set.mains))
        if (r.xtnum > 1) compound << r.id.toLongLong();
    queryByIds(bank, QStringLiteral("select ") + kRowColumns + QStringLiteral(" from tk where glid in "),
               QStringLiteral(" order by glid,tx,stps,username,id"), compound, [&](const ResultSet& rs) {
                   Row r = rowOf(rs);
                   set.subRows[r.glid.toLongLong()] << r;
               });
    return set;
}

// The page, encoded piece by piece (each piece ends on a whole character): the largest paper's page is never
// held as text as well as bytes. Every question added also goes to the paper question table.
class PageWriter {
public:
    PageWriter(Tdm1& dm, const PaperRequest& req, const QString& folder, qsizetype expectedQuestions,
               PaperQuestions& questions)
        : dm_(dm), folder_(folder), numbered_(req.showhao == QStringLiteral("1")), questions_(questions) {
        options_.showda = req.showda;
        options_.errorFeedback = req.errorFeedback;
        page_ = encodePage(pageHead(req.title, req.styleSheetPath, contentLookStyle(req.look)));
        page_.reserve(expectedQuestions * 2048);
    }

    // A main question opens a new section when its type differs from the last one.
    void addMain(const Row& r) {
        if (r.tx != currentType_) {
            ++section_;
            currentType_ = r.tx;
            page_ += encodePage(sectionHeading(section_, currentType_));
        }
        add(r, false, QStringLiteral("tmp.rtf"));
    }
    void addSub(const Row& r) { add(r, true, QStringLiteral("xttmp.rtf")); }

    void append(const QString& text) { page_ += encodePage(text); }
    const QByteArray& bytes() const { return page_; }

private:
    void add(const Row& r, bool isSub, const QString& hint) {
        PaperQuestion pq;
        pq.id = r.id;
        pq.glid = isSub ? r.glid : QStringLiteral("0");
        pq.summary = zlputtxt(r.gjz, 250);
        pq.xtnum = isSub ? 0 : r.xtnum;
        pq.danum = r.danum;
        pq.fz = r.fz;
        pq.txmark = r.txmark;
        pq.tx = r.tx;
        const bool answerable = pq.xtnum < 2;
        QString prefix;
        if (numbered_ && answerable) prefix = QString::number(counter_++) + QLatin1Char('.');
        QuestionMarkup m;
        m.id = r.id;
        m.txmark = r.txmark;
        m.danum = r.danum;
        m.hasInputs = answerable;
        m.favourite = !isSub;
        m.questionHtml = getQuestionHtml(dm_, folder_, r.id, isSub ? r.istmtx2 : r.istx, prefix, hint);
        if (answerable) {
            m.answerHtml = getAnswerHtml(dm_, folder_, r.id, r.isdatx, &pq.answerText);
            m.explanationHtml = getExplanationHtml(dm_, folder_, r.id, r.iszstx);
        }
        questions_.append(pq);
        m.rowNumber = int(questions_.size());
        page_ += encodePage(questionBlock(m, options_));
    }

    Tdm1& dm_;
    const QString folder_;
    const bool numbered_;
    PaperQuestions& questions_;
    PageOptions options_;
    QByteArray page_;
    int counter_ = 1;
    int section_ = 0;
    QString currentType_;
};

QString detailOf(const std::exception& e) {
    if (const auto* se = dynamic_cast<const SqlError*>(&e)) return se->message();
    return QString::fromUtf8(e.what());
}

} // namespace

PaperBuild buildPaper(Tdm1& dm, const PaperRequest& req, Prompter* prompter) {
    PaperBuild out;
    int& step = out.step;
    auto progress = [&](const QString& text) {
        if (req.progress) req.progress(text);
    };
    bool answerDbOpen = false;
    try {
        // 1-2: page name and folder.
        step = 1;
        const QString folder = QDir(req.workFolder).absoluteFilePath(kPaperFolderName);
        const QString pagePath = folder + QLatin1Char('/') +
                                 QDateTime::currentDateTime().toString(QStringLiteral("MMddmmss")) +
                                 QStringLiteral(".htm");
        step = 2;
        if (!QDir().mkpath(folder)) throw Failure("cannot create the paper folder " + folder.toStdString());

        // 3-5: the answer database.
        step = 3;
        const QString answerDb = answerDatabaseOf(dm, req);
        answerDbOpen = openAnswerDatabase(dm, answerDb);
        step = 4;
        if (!answerDbOpen) throw Failure("cannot open the answer database " + answerDb.toStdString());
        step = 5;

        // 6-7: the student row.
        if (!req.studentNumber.isEmpty()) {
            step = 6;
            dm.exeSql2(QStringLiteral("delete from sjxx"));
            step = 7;
            dm.exeSql2(QStringLiteral("Insert Into sjxx(sjid,stuname,stuxh) Values(?,?,?)"),
                       {req.bankId, req.studentName, req.studentNumber});
        }

        // 8: the working set and its rows.
        const QStringList ids = req.workingPaperPath.isEmpty()
                                    ? req.questionIds
                                    : readWorkingPaper(req.workingPaperPath, req.drawLimit);
        const QString startText =
            (ids.size() > 2000 ? kPaperLargeProgressPrefix : QString()) + kPaperProgressText;
        progress(startText);
        const SetRows set = readSetRows(dm.bank(), ids);
        step = 8;
        progress(startText + QString::number(ids.size()) + QLatin1Char('-'));

        // 9-10: the questions, main questions with their sub-questions, until the budget is used up.
        PageWriter page(dm, req, folder, ids.size(), out.questions);
        int budget = req.budget;
        for (const qlonglong id : set.mainIds) {
            if (budget <= 0) break;
            const auto it = set.mains.constFind(id);
            if (it == set.mains.constEnd()) continue; // the question is gone from the bank
            const Row& r = it.value();
            budget -= r.xtnum;
            page.addMain(r);
            if (r.xtnum > 1)
                for (const Row& sub : set.subRows.value(id))
                    page.addSub(sub);
            step = 10;
            if (out.questions.size() % 50 == 0 || r.xtnum > 1)
                progress(startText + QString::number(out.questions.size()));
        }

        // 11-15: the end, the no-copy script, the page written once.
        step = 11;
        page.append(pageEnd());
        step = 13;
        if (req.noCopy) page.append(noCopyScript());
        QString writeError;
        if (!writeFileAtomically(pagePath, page.bytes(), &writeError))
            throw Failure("cannot write the paper page " + pagePath.toStdString() + ": " +
                          writeError.toStdString());
        out.pagePath = pagePath;
        step = 15;

        // 19-21: the working paper is no longer needed.
        if (!req.workingPaperPath.isEmpty()) {
            step = 19;
            QFile::remove(req.workingPaperPath);
        }
        step = 21;
        out.ok = true;
    } catch (const std::exception& e) {
        out.ok = false;
        out.detail = detailOf(e);
    }

    if (!out.pagePath.isEmpty() && req.pageWritten) req.pageWritten(out.pagePath);
    // In every case the answer sheet is prepared for what reached the table.
    if (answerDbOpen) {
        try {
            out.sheetRowsAdded = prepareAnswerSheet(dm, out.questions, req.nodeKey);
        } catch (const std::exception& e) {
            if (out.ok) {
                out.ok = false;
                out.detail = detailOf(e);
            }
        }
    }
    if (!out.ok) {
        out.message = kPaperBuildError + QString::number(out.step);
        if (prompter) prompter->message(out.message);
    }
    return out;
}

} // namespace sj
