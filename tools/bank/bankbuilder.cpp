// SPDX-License-Identifier: GPL-3.0-or-later
#include "bank/bankbuilder.h"

#include "assembly/passwordrecord.h"
#include "base/atomicfile.h"
#include "base/gbk.h"
#include "browse/pinyin.h"
#include "browse/treefile.h"
#include "paper/plaintext.h"
#include "store/packing.h"
#include "store/schema.h"
#include "store/secrets.h"
#include "store/sqlengine.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtEndian>
#include <cstdio>
#include <unistd.h>

namespace sj::authoring {

namespace {

const QString kSaveman = QStringLiteral("shijuan-bank");

// A null array, such as the empty result packContent gives for Content::None, becomes SQL NULL; a
// non-null array is stored as a blob.
QVariant blobOrNull(const QByteArray& bytes) {
    return bytes.isNull() ? QVariant() : QVariant(bytes);
}

// Flags of zero or below give an empty string, so the column holds no format mark.
QString flagText(int flag) {
    return flag > 0 ? QString::number(flag) : QString();
}

// Text as the system's own text files hold it: GBK with CR LF line ends.
QByteArray windowsText(const QString& text) {
    // Line ends are first folded to LF so existing CR LF pairs are not doubled: "a\r\nb" becomes
    // "a\nb" and then "a\r\nb", not "a\r\r\nb".
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return gbk::encode(t);
}

void makeFolder(const QString& folder) {
    if (!QDir().mkpath(folder))
        throw SourceError(QStringLiteral("%1: cannot create the folder").arg(folder).toStdString());
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    makeFolder(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
        throw SourceError(QStringLiteral("%1: cannot write (%2)").arg(path, f.errorString()).toStdString());
}

QByteArray readBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw SourceError(QStringLiteral("%1: cannot read (%2)").arg(path, f.errorString()).toStdString());
    return f.readAll();
}

void copyTree(const QString& from, const QString& to) {
    makeFolder(to);
    // Hidden entries are included so that dot-files in a companion folder travel with it.
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    while (it.hasNext()) {
        const QString src = it.next();
        const QFileInfo fi = it.fileInfo();
        const QString dst = to + QLatin1Char('/') + fi.fileName();
        if (fi.isSymLink()) continue; // a bank carries files, not links
        if (fi.isDir())
            copyTree(src, dst);
        else if (!QFile::copy(src, dst))
            throw SourceError(QStringLiteral("%1: cannot copy to %2").arg(src, dst).toStdString());
    }
}

// The companion folder of a page as it exists on disk ("page.files", else "page_files"); empty when none.
QString existingCompanion(const QString& mainPath) {
    const QString dotFiles = pack::getnoextfile(mainPath, 1);
    if (QFileInfo(dotFiles).isDir()) return dotFiles;
    QString underscore = dotFiles;
    // This drops the six characters of ".files" so that the underscore form can be tried, for
    // example "page.files" becomes "page" and then "page_files".
    underscore.chop(6);
    underscore += QStringLiteral("_files");
    if (QFileInfo(underscore).isDir()) return underscore;
    return {};
}

class Builder {
public:
    Builder(const BankSource& src, Database& db, const QString& scratch)
        : src_(src), db_(db), scratch_(scratch) {
        // One timestamp is taken per build, so every row's save and access times match.
        now_ = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        // nodeIndex_ maps a chapter key to its position in src_.tree, which insertQuestion uses to
        // reach the node.
        for (int i = 0; i < src_.tree.size(); ++i)
            nodeIndex_.insert(src_.tree[i].key, i);
        // Positions are 1-based to match the `ps` values that insertTypes assigns in the same
        // order, so the first type is 1 and the second is 2.
        for (int i = 0; i < src_.types.size(); ++i)
            typePosition_.insert(src_.types[i].name, i + 1);
    }

    void run() {
        // The schema must exist before any insert. The `fien` record is written last because it
        // carries the largest question and outline ids, which are only known after insertQuestions
        // and insertOutlinePages have run.
        for (const QString& ddl : schema::bankDdl())
            db_.exec(ddl);
        insertTypes();
        insertQuestions();
        // The reader looks a chapter's questions up by key; without this index each look-up (and the
        // reader's start) reads the whole bank.
        db_.exec(QStringLiteral("CREATE INDEX tk_jddata ON tk(jddata)"));
        insertOutlinePages();
        insertRemarks();
        insertPaper();
        insertInit(QStringLiteral("tree"), packBytes(QStringLiteral("lzsoftini"), treeFileBytes()));
        if (!src_.settingsPath.isEmpty())
            insertInit(QStringLiteral("inpz"),
                       packBytes(QStringLiteral("softpz.ini"),
                                 windowsText(utf8FileText(readBytes(src_.settingsPath)))));
        if (!src_.banner.pagePath.isEmpty()) insertInit(QStringLiteral("btse"), bannerPage());
        insertInit(QStringLiteral("fien"),
                   packBytes(QStringLiteral("filetmp"), consistencyRecord(maxQuestionId_, maxOutlineId_)));
    }

private:
    // Reports as "source:line: field: message", so an author can find the entry in the source
    // text.
    [[noreturn]] void fail(int line, const QString& field, const QString& message) const {
        throw SourceError(
            QStringLiteral("%1:%2: %3: %4").arg(src_.sourceName).arg(line).arg(field, message).toStdString());
    }

    // A fresh folder in the scratch area, so that names of different contents never meet.
    QString freshFolder() { return scratch_ + QStringLiteral("/c%1").arg(++counter_); }

    // The packed page of a main file with its companion folder.
    QByteArray packPage(const QString& mainPath) {
        // counter_ is shared with freshFolder, so every scratch name built during one run is
        // distinct.
        const QString packed = scratch_ + QStringLiteral("/packed%1-1").arg(++counter_);
        const int result = pack::saveallfile(packed, mainPath, pack::getnoextfile(mainPath, 1));
        // A result of zero or below means the pack failed; the partial output is removed before
        // the error is raised.
        if (result <= 0) {
            QFile::remove(packed);
            throw SourceError(
                QStringLiteral("%1: cannot pack the page (a folder name in its companion folder is too long)")
                    .arg(mainPath)
                    .toStdString());
        }
        QByteArray bytes = readBytes(packed);
        QFile::remove(packed);
        return bytes;
    }

    // A content without a companion folder is packed in memory: a bank has several per question.
    static QByteArray packBytes(const QString& fileName, const QByteArray& bytes) {
        return pack::packedFileAlone(fileName, bytes);
    }

    QByteArray packContent(const Content& c, const QString& textName) {
        switch (c.kind) {
        case Content::None:
            return {};
        case Content::Text:
            // Inline text is packed under the given name (tm.txt, da.txt, ...) as GBK with CR LF
            // line ends.
            return packBytes(textName, windowsText(c.text));
        case Content::File:
            // Text files are written in UTF-8 by the author and stored in GBK; other files byte for byte.
            if (c.flag == 1)
                return packBytes(QFileInfo(c.path).fileName(), windowsText(utf8FileText(readBytes(c.path))));
            // Any other file is packed as a page, together with its companion folder.
            return packPage(c.path);
        }
        return {};
    }

    // Plain text feeds the question digest; Content::None gives an empty string.
    static QString plainText(const Content& c) {
        if (c.kind == Content::Text) return c.text;
        if (c.kind == Content::File) return plainTextOfFile(c.path);
        return {};
    }

    void insertTypes() {
        // ps counts from 1 in list order, the same numbering that typePosition_ holds.
        int ps = 0;
        for (const QuestionType& t : src_.types)
            db_.exec(QStringLiteral("INSERT INTO tx(ps,tx,txmark) VALUES(?,?,?)"), {++ps, t.name, t.kind});
    }

    // A paper lists its questions by `stps`: by default a main question sits with its type, types in the
    // order of the type list (`tx.ps`); sub-questions keep their order under their question.
    int orderKey(const Question& qn, bool isSub) const {
        // An explicit order in the source wins. Otherwise a main question takes its type's
        // position, 0 for an unknown type name, and a sub-question takes 0.
        if (qn.order) return *qn.order;
        return isSub ? 0 : typePosition_.value(qn.type, 0);
    }

    void insertQuestion(const Question& qn, qlonglong id, qlonglong mainId, const Question* main) {
        const ChapterNode& node = src_.tree[nodeIndex(qn.chapter)];
        const bool isSub = main != nullptr;
        // gjz is a digest of the question's plain text; gjzpy holds its cConvert form.
        const QString gjz = digestOf(plainText(qn.question));
        QString answerText = qn.answerText;
        // When the source gives no answer text, it is read from an answer file; inline answers
        // leave it empty unless given. After trimming, an empty text leaves datx NULL.
        if (!qn.answerTextGiven && qn.answer.kind == Content::File)
            answerText = plainTextOfFile(qn.answer.path);
        answerText = answerText.trimmed();
        // Sub-question rows get 0. A main question gets its sub-question count when it has two or
        // more, else 1; for example, three sub-questions give 3, while none or one gives 1.
        const int xtnum = isSub ? 0 : (qn.subquestions.size() >= 2 ? int(qn.subquestions.size()) : 1);
        const QString tmFlag = flagText(qn.question.flag);
        // Sub-questions follow their main question's stored setting; a stored row gets its own id,
        // as text, in fsdi.
        const bool stored = isSub ? main->stored : qn.stored;

        QByteArray tm, da, zs, datx;
        // Packing errors are caught and raised again with the question's source line and number.
        try {
            tm = packContent(qn.question, QStringLiteral("tm.txt"));
            da = packContent(qn.answer, QStringLiteral("da.txt"));
            zs = packContent(qn.explanation, QStringLiteral("zs.txt"));
            if (!answerText.isEmpty()) datx = packBytes(QStringLiteral("datx.txt"), windowsText(answerText));
        } catch (const SourceError& e) {
            fail(qn.line, QStringLiteral("question %1").arg(qn.number), QString::fromUtf8(e.what()));
        }
        // Values are positional, with 28 columns and 28 placeholders. username takes the question
        // number, txmark the kind and tx the type name, so a new column needs its placeholder and
        // value at the same place.
        db_.exec(QStringLiteral(
                     "INSERT INTO "
                     "tk(id,glid,fsdi,jddata,treedata,username,txmark,tx,gjz,gjzpy,zsd,nd,ndxs,fz,xtnum,"
                     "danum,stps,istx,istmtx2,isdatx,iszstx,tm,da,zs,datx,saveman,lltime,savetime) "
                     "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                 {id, isSub ? mainId : 0, stored ? QString::number(id) : QString(), node.key, node.path,
                  qn.number, qn.kind, qn.type, gjz, cConvert(gjz), qn.points.join(QStringLiteral("###")),
                  qn.difficulty, qn.coefficient, qn.score, xtnum, qn.options, orderKey(qn, isSub),
                  // Sub-question rows carry their text's format in istmtx2 (and istx, for readers that look
                  // there).
                  tmFlag, isSub ? tmFlag : QString(), flagText(qn.answer.flag), flagText(qn.explanation.flag),
                  blobOrNull(tm), blobOrNull(da), blobOrNull(zs), blobOrNull(datx), kSaveman, now_, now_});
        // Tracks the largest id for the consistency record written at the end of run.
        maxQuestionId_ = qMax<qint32>(maxQuestionId_, qint32(id));
    }

    void insertQuestions() {
        qlonglong id = 0;
        for (const Question& qn : src_.questions) {
            // Ids run in one sequence through main questions and their sub-questions. A main
            // question with two subs takes 1, its subs take 2 and 3, and the next main question
            // takes 4. Sub rows point to their main row through glid.
            const qlonglong mainId = ++id;
            insertQuestion(qn, mainId, 0, nullptr);
            // Only main questions are entered, so paper entries resolve to main rows.
            numberToId_.insert(qn.number, mainId);
            for (const Question& sub : qn.subquestions)
                insertQuestion(sub, ++id, mainId, &qn);
        }
    }

    // The source reader has checked that every chapter key names a node.
    int nodeIndex(const QString& key) const { return nodeIndex_.value(key, 0); }

    void insertOutlinePages() {
        for (const ChapterNode& node : src_.tree) {
            // Nodes without a page get no nldata row.
            if (node.pagePath.isEmpty()) continue;
            db_.exec(QStringLiteral("INSERT INTO nldata(jdid,nl) VALUES(?,?)"),
                     {node.key, packPage(node.pagePath)});
            // Rows go in tree order, so after the loop this holds the id of the last outline page
            // inserted.
            maxOutlineId_ = qint32(db_.lastInsertId());
        }
    }

    void insertRemarks() {
        for (const Remark& r : src_.remarks)
            db_.exec(QStringLiteral("INSERT INTO sjpy(fs,py) VALUES(?,?)"), {r.below, r.text});
    }

    void insertPaper() {
        const Paper& p = src_.paper;
        if (!p.present) return;
        // Paper switches are stored as the text "1" or "0".
        auto yes = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
        db_.exec(QStringLiteral(
                     "INSERT INTO sjtable(sjname,stuxx,iswj,islym,kstime,issavemm,opmm,pgmm,tsinfo,isbfb,"
                     "memo1,memo2,saveman,savetime) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                 {p.name, yes(p.login), yes(p.hideRanges), yes(p.anyName), p.minutes, yes(p.savePassword),
                  src_.bank.takePassword, src_.bank.gradePassword, p.prompt, yes(p.percentage), p.options,
                  p.options2, kSaveman, now_});
        // The paper row's id links each sjzj entry. Positions count from 1 in the order the paper
        // lists its questions.
        const qlonglong paperId = db_.lastInsertId();
        int position = 0;
        for (const QString& number : p.questions)
            db_.exec(QStringLiteral("INSERT INTO sjzj(sjinfoid,tkid,stps) VALUES(?,?,?)"),
                     {paperId, numberToId_.value(number), ++position});
    }

    // Each init row is found by its mark: tree, inpz, btse or fien.
    void insertInit(const QString& mark, const QByteArray& packed) {
        db_.exec(QStringLiteral("INSERT INTO init(mark,nl,saveman,savetime) VALUES(?,?,?,?)"),
                 {mark, packed, kSaveman, now_});
    }

    // Each chapter node adds one tree node and one record in the same order, so the two lists line
    // up by index.
    QByteArray treeFileBytes() const {
        const BankHeader& b = src_.bank;
        TreeFile tf;
        tf.block.authorText = b.title;
        tf.block.programVersion = b.programVersion;
        tf.block.bankId = b.id;
        tf.block.dataVersion = b.dataVersion;
        tf.block.takePasswordRecord = makePasswordRecord(b.takePassword);
        tf.block.gradePasswordRecord = makePasswordRecord(b.gradePassword);
        tf.block.treePanelWidth = b.treeWidth;
        // The mode byte is 1 for paper mode and 0 otherwise.
        tf.block.modeByte = b.paperMode ? 1 : 0;
        tf.block.startKind = quint8(b.startKind);
        tf.block.backgroundColor = b.background;
        tf.block.fontName = b.font.name;
        tf.block.fontSize = b.font.size;
        tf.block.fontColor = b.font.color;
        tf.block.fontStyle = quint8(b.font.style);
        for (const ChapterNode& n : src_.tree) {
            sj::TreeNode tn;
            tn.level = n.level;
            tn.text = n.text;
            tn.parent = n.parent;
            tf.nodes.append(tn);
            NodeRecord rec;
            rec.key = n.key;
            rec.kind = n.questionNode ? 1 : 0;
            rec.needTakePassword = n.flags.takePassword;
            rec.needGradePassword = n.flags.gradePassword;
            rec.noCopy = n.flags.noCopy;
            rec.expandOnLoad = n.flags.expandOnLoad;
            rec.expandOnSelect = n.flags.expandOnSelect;
            tf.records.append(rec);
        }
        return writeTreeFile(tf);
    }

    // The banner page with `btset` (its height) in its companion folder; the source folder is left as it is.
    QByteArray bannerPage() {
        const QString page = src_.banner.pagePath;
        // The page is copied into a fresh scratch folder, so writing `btset` never touches the
        // author's files.
        const QString folder = freshFolder();
        const QString copy = folder + QLatin1Char('/') + QFileInfo(page).fileName();
        makeFolder(folder);
        if (!QFile::copy(page, copy))
            throw SourceError(QStringLiteral("%1: cannot copy the banner page").arg(page).toStdString());
        const QString companion = existingCompanion(page);
        // Without a companion folder, one is created under the name derived from the copied page;
        // with one, its name is kept.
        const QString target = companion.isEmpty()
                                   ? pack::getnoextfile(copy, 1)
                                   : folder + QLatin1Char('/') + QFileInfo(companion).fileName();
        if (!companion.isEmpty()) copyTree(companion, target);
        // The height is written as decimal text with CR LF, for example 120 becomes "120\r\n".
        writeBytes(target + QStringLiteral("/btset"), QByteArray::number(src_.banner.height) + "\r\n");
        return packPage(copy);
    }

    const BankSource& src_;
    Database& db_;
    QString scratch_;
    QString now_;
    // counter_ numbers scratch names. The two maxima feed the `fien` record. numberToId_ maps a
    // main question's number to its row id for the paper.
    int counter_ = 0;
    qint32 maxQuestionId_ = 0;
    qint32 maxOutlineId_ = 0;
    QHash<QString, qlonglong> numberToId_;
    QHash<QString, int> nodeIndex_;
    QHash<QString, int> typePosition_; // type name -> `ps`
};

// Removes the temporary bank (and any journal SQLite left) unless the build got through.
struct TempBank {
    QString path;
    bool keep = false;
    // Runs on every exit from buildBank. keep is set only after the finished file is in place, so
    // any failure earlier removes the partial bank and its side files.
    ~TempBank() {
        if (keep) return;
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-journal"));
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
    }
};

} // namespace

QByteArray consistencyRecord(qint32 maxQuestionId, qint32 maxOutlineId) {
    // A zero-filled 196-byte record, with the two ids stored little-endian at offsets 24 and 28.
    // For example, maxQuestionId 5 makes bytes 24 to 27 read 05 00 00 00.
    QByteArray rec(196, '\0');
    qToLittleEndian<qint32>(maxQuestionId, rec.data() + 24);
    qToLittleEndian<qint32>(maxOutlineId, rec.data() + 28);
    return rec;
}

void buildBank(const BankSource& source, const QString& outPath, const BuildOptions& buildOptions) {
    initCoreResources();
    const QFileInfo outInfo(outPath);
    const QString outDir = outInfo.absolutePath();
    if (!QDir().mkpath(outDir))
        throw SourceError(QStringLiteral("%1: cannot create the folder").arg(outDir).toStdString());
    // Checked after the folder is made, so an existing folder at the output path is refused before
    // any file is created.
    if (outInfo.isDir()) throw SourceError(QStringLiteral("%1: is a folder").arg(outPath).toStdString());

    TempBank temp;
    {
        // The temporary name sits next to the output, so the finished file is replaced within one
        // folder. Auto-removal is off so the name outlives the QTemporaryFile.
        QTemporaryFile reserve(outDir + QLatin1Char('/') + outInfo.fileName() +
                               QStringLiteral(".building-XXXXXX"));
        reserve.setAutoRemove(false);
        if (!reserve.open())
            throw SourceError(QStringLiteral("%1: cannot create a file in the folder (%2)")
                                  .arg(outDir, reserve.errorString())
                                  .toStdString());
        // The path is recorded before the file is removed, so TempBank can clean up whatever the
        // engine later creates there.
        temp.path = reserve.fileName();
    }
    QFile::remove(temp.path); // the engine creates the bank file itself

    // The scratch folder and its packed files are removed when it goes out of scope.
    QTemporaryDir scratch;
    if (!scratch.isValid()) throw SourceError("cannot create a scratch folder");

    try {
        Database db;
        OpenOptions options;
        options.bankFile = true;
        options.create = true;
        const QString password =
            buildOptions.password.isEmpty() ? Secrets::get().bank : buildOptions.password;
        if (!db.open(temp.path, password, options))
            throw SourceError(
                QStringLiteral("%1: cannot create the bank (%2)").arg(outPath, db.lastError()).toStdString());
        {
            // The commit is reached only after run and the optional beforeCommit hook both finish,
            // so the hook's changes are committed together with the bank.
            Transaction tx(db);
            Builder(source, db, scratch.path()).run();
            if (buildOptions.beforeCommit) buildOptions.beforeCommit(db);
            tx.commit();
        }
        // Closed before stamping, because dbtototal works on the file itself.
        db.close();
    } catch (const SourceError&) {
        throw;
    } catch (const SqlError& e) {
        throw SourceError(QStringLiteral("%1: %2").arg(outPath, e.message()).toStdString());
    } catch (const std::exception& e) {
        throw SourceError(QStringLiteral("%1: %2").arg(outPath, QString::fromUtf8(e.what())).toStdString());
    }

    // The stamp is written with mode 1, then read back with mode 0. A result of 0 rejects the
    // build.
    pack::dbtototal(temp.path, pack::kChecksumStampPosition, 1);
    if (pack::dbtototal(temp.path, pack::kChecksumStampPosition, 0) == 0)
        throw SourceError(QStringLiteral("%1: the checksum stamp did not hold").arg(outPath).toStdString());
    QString error;
    if (!replaceWithFinishedFile(temp.path, outInfo.absoluteFilePath(), &error))
        throw SourceError(error.toStdString());
    // From here on TempBank leaves the path alone.
    temp.keep = true;
}

// Parses source text relative to baseDir, then builds as above.
void buildBankFromText(const QString& yamlText, const QString& baseDir, const QString& outPath,
                       const BuildOptions& options) {
    buildBank(parseBankSource(yamlText, baseDir), outPath, options);
}

// Loads the source from a file, then builds as above.
void buildBank(const QString& yamlPath, const QString& outPath, const BuildOptions& options) {
    buildBank(loadBankSource(yamlPath), outPath, options);
}

} // namespace sj::authoring
