// SPDX-License-Identifier: GPL-3.0-or-later
#include "bank/bankexport.h"

#include "assembly/passwordrecord.h"
#include "bank/bankinspect.h"
#include "bank/import/importbase.h"
#include "bank/sourcewriter.h"
#include "base/atomicfile.h"
#include "base/gbk.h"
#include "browse/treefile.h"
#include "paper/plaintext.h"
#include "store/datamodule.h"
#include "store/sqlengine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace sj::authoring {

namespace {

// Throws SourceError as "PATH: message" and never returns, so callers can use it where a return
// would otherwise be needed.
[[noreturn]] void fail(const QString& path, const QString& message) {
    throw SourceError(QStringLiteral("%1: %2").arg(path, message).toStdString());
}

// Normalises line ends by replacing CRLF first and then any lone CR, so "a\r\nb\rc" becomes
// "a\nb\nc"; doing the lone CR first would turn every CRLF into two newlines.
QString lf(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Creates the parent folder, then writes the text as UTF-8 over any existing file; a failed open
// or a short write throws through fail. The write is direct, not through a temporary file.
void writeUtf8(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    const QByteArray bytes = text.toUtf8();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        fail(path, QStringLiteral("cannot write (%1)").arg(f.errorString()));
}

// A question's row without its contents, and which contents it has.
const QString kRowSql = QStringLiteral(
    "select id,jddata,txmark,tx,username,nd,ndxs,fz,danum,stps,zsd,fsdi,istx,istmtx2,isdatx,iszstx,"
    "tm is null as notm,da is null as noda,zs is null as nozs,datx is null as nodatx from tk");

// Reads one opened bank into a BankSource. Every blob is unpacked into its own numbered folder
// under dir_. idToNumber_ is filled by readQuestions and read by readPaper, so readQuestions must
// run first.
class Reader {
public:
    Reader(Tdm1& dm, QString bankPath, QString contentDir)
        : dm_(dm), bank_(std::move(bankPath)), dir_(std::move(contentDir)) {}

    // The order of steps matters: the tree comes before the outline pages, which attach to tree
    // nodes; the types come before the questions, which compare their order against type
    // positions; the questions come before the paper, which maps ids through idToNumber_.
    BankSource read() {
        BankSource src;
        src.sourceName = bank_;
        src.baseDir = dir_;
        const TreeFile tree = readBankTreeFile(dm_, bank_);
        readHeader(tree.block, src.bank);
        readTree(tree, src);
        readOutlinePages(src);
        const ResultSet types = db().query(QStringLiteral("select tx,txmark from tx order by ps"));
        for (int r = 0; r < types.rowCount(); ++r)
            src.types.append({types.valueAt(r, 0).toString(), types.valueAt(r, 1).toString()});
        readQuestions(src);
        readRemarks(src);
        readPaper(src);
        readSettingsAndBanner(src);
        return src;
    }

private:
    // Every query goes through the data module's connection, which openBankFile has already
    // opened.
    Database& db() { return dm_.ADOConnection1; }

    // Copies the start-up block field by field. A password is read only when its record is marked
    // as set; a set record that cannot be read gives an empty password.
    static void readHeader(const StartupBlock& b, BankHeader& h) {
        h.id = b.bankId;
        h.title = b.authorText;
        h.programVersion = b.programVersion;
        h.dataVersion = b.dataVersion;
        h.paperMode = b.isPaperBank();
        h.startKind = b.startKind;
        h.treeWidth = b.treePanelWidth;
        h.background = b.backgroundColor;
        h.font.name = b.fontName;
        h.font.size = b.fontSize;
        h.font.color = b.fontColor;
        h.font.style = b.fontStyle;
        if (passwordIsSet(b.takePasswordRecord))
            h.takePassword = readPasswordRecord(b.takePasswordRecord).value_or(QString());
        if (passwordIsSet(b.gradePasswordRecord))
            h.gradePassword = readPasswordRecord(b.gradePasswordRecord).value_or(QString());
    }

    // nodes and records are parallel lists, so index i describes one node in both. A path is built
    // from the parent's path, which must already be in src.tree, so parents must come before their
    // children. For example, root "A" gets "A->" and its child "B" gets "A->B->".
    static void readTree(const TreeFile& tree, BankSource& src) {
        for (int i = 0; i < tree.nodes.size(); ++i) {
            const TreeNode& n = tree.nodes[i];
            const NodeRecord& r = tree.records[i];
            ChapterNode c;
            c.text = n.text;
            c.key = r.key;
            c.questionNode = r.isQuestionNode();
            c.level = n.level;
            c.parent = n.parent;
            c.flags.takePassword = r.needTakePassword;
            c.flags.gradePassword = r.needGradePassword;
            c.flags.noCopy = r.noCopy;
            c.flags.expandOnLoad = r.expandOnLoad;
            c.flags.expandOnSelect = r.expandOnSelect;
            c.path = (n.parent >= 0 ? src.tree[n.parent].path : QString()) + n.text + QStringLiteral("->");
            src.tree.append(c);
        }
    }

    // A fresh folder for one unpacked content, so that names of different contents never meet.
    QString folder(const QString& name) { return dir_ + QStringLiteral("/%1-%2/").arg(name).arg(++counter_); }

    // Writes the blob to a file named "x" in a fresh folder through DBToDisk and returns the path
    // it reports; callers treat an empty path as a failure.
    QString unpack(const QString& sql, const QString& field, const QVariantList& params,
                   const QString& name) {
        return dm_.DBToDisk(sql, field, folder(name) + QStringLiteral("x"), params);
    }

    // Each nldata row's page is unpacked onto every data node (not question node) whose key equals
    // the row's jdid. Each match is unpacked again into its own folder. Rows come in ascending id
    // order, so when two rows share a key, the higher id wins.
    void readOutlinePages(BankSource& src) {
        const ResultSet rows = db().query(QStringLiteral("select id,jdid from nldata order by id"));
        for (int r = 0; r < rows.rowCount(); ++r) {
            const QString key = rows.valueAt(r, 1).toString();
            for (ChapterNode& n : src.tree)
                if (n.key == key && !n.questionNode)
                    n.pagePath =
                        unpack(QStringLiteral("select nl from nldata where id=?"), QStringLiteral("nl"),
                               {rows.valueAt(r, 0)}, QStringLiteral("outline"));
        }
    }

    // The flag comes from the content's is* column. An empty flag becomes 0 through toInt. Any
    // flag up to 1 means rich text, which is read into memory and stored as Text with flag 1. A
    // higher flag means a packed file, which is unpacked to disk as File and keeps its flag. A
    // null column gives a default Content.
    Content content(qlonglong id, const QString& field, const QString& flagText, bool null) {
        Content c;
        const int flag = flagText.trimmed().toInt();
        const QString sql = QStringLiteral("select %1 from tk where id=?").arg(field);
        if (null) return c;
        if (flag <= 1) {
            const QByteArray bytes = dm_.DBToBytes(sql, field, folder(field) + QStringLiteral("x"), {id});
            c.kind = Content::Text;
            c.text = lf(richTextOf(bytes));
            c.flag = 1;
            return c;
        }
        c.kind = Content::File;
        c.path = unpack(sql, field, {id}, field);
        if (c.path.isEmpty()) fail(bank_, QStringLiteral("question %1: cannot unpack %2").arg(id).arg(field));
        c.flag = flag;
        return c;
    }

    // Gives the plain text of a content: Text is returned as it is, File is converted with its
    // line ends normalised, and anything else is empty.
    static QString plainText(const Content& c) {
        if (c.kind == Content::Text) return c.text;
        if (c.kind == Content::File) return lf(plainTextOfFile(c.path));
        return {};
    }

    // Builds a question from row r, finding each column by name. For a subquestion whose istx is
    // blank, istmtx2 gives the stem's flag. points splits on "###" and drops empty pieces, so
    // "a###b###" gives [a, b]. stored is true only when fsdi holds the row's own id.
    Question question(const ResultSet& rows, int r, bool sub) {
        Question q;
        auto value = [&](const char* column) {
            return rows.valueAt(r, rows.fieldIndex(QString::fromLatin1(column)));
        };
        const qlonglong id = value("id").toLongLong();
        q.chapter = value("jddata").toString();
        q.kind = value("txmark").toString();
        q.type = value("tx").toString();
        q.number = value("username").toString();
        q.difficulty = value("nd").toString();
        q.coefficient = value("ndxs").toDouble();
        q.score = value("fz").toDouble();
        q.options = value("danum").toInt();
        q.order = value("stps").toInt();
        q.points = value("zsd").toString().split(QStringLiteral("###"), Qt::SkipEmptyParts);
        q.stored = value("fsdi").toString() == QString::number(id);
        QString flag = value("istx").toString();
        if (sub && flag.trimmed().isEmpty()) flag = value("istmtx2").toString();
        q.question = content(id, QStringLiteral("tm"), flag, value("notm").toInt() != 0);
        q.answer = content(id, QStringLiteral("da"), value("isdatx").toString(), value("noda").toInt() != 0);
        q.explanation =
            content(id, QStringLiteral("zs"), value("iszstx").toString(), value("nozs").toInt() != 0);
        // datx is read only when it is not null, and it is trimmed after its line ends are
        // normalised.
        if (value("nodatx").toInt() == 0) {
            const QString sql = QStringLiteral("select datx from tk where id=?");
            q.answerText =
                lf(richTextOf(dm_.DBToBytes(sql, QStringLiteral("datx"),
                                            folder(QStringLiteral("datx")) + QStringLiteral("x"), {id})))
                    .trimmed();
        }
        // For example, a missing datx gives an empty answerText, which counts as given only when
        // the answer content has non-empty plain text.
        q.answerTextGiven = q.answerText != plainText(q.answer).trimmed();
        return q;
    }

    // typePosition maps each type name to its 1-based position in table order. Main questions are
    // the rows with glid=0 in id order; their subquestions are the rows whose glid is the main
    // question's id.
    void readQuestions(BankSource& src) {
        QHash<QString, int> typePosition;
        for (int i = 0; i < src.types.size(); ++i)
            typePosition.insert(src.types[i].name, i + 1);
        const ResultSet mains = db().query(kRowSql + QStringLiteral(" where glid=0 order by id"));
        for (int r = 0; r < mains.rowCount(); ++r) {
            // When stps equals the type's position, the order is dropped. For example, stps 2 for
            // the type listed second is cleared. A type missing from the list maps to 0, so its
            // stps 0 is cleared too.
            Question q = question(mains, r, false);
            // The key the build gives by itself is left to it.
            if (q.order == typePosition.value(q.type, 0)) q.order.reset();
            const qlonglong id = mains.valueAt(r, mains.fieldIndex(QStringLiteral("id"))).toLongLong();
            const ResultSet subs = db().query(kRowSql + QStringLiteral(" where glid=? order by id"), {id});
            for (int s = 0; s < subs.rowCount(); ++s) {
                Question sub = question(subs, s, true);
                // A subquestion's order of 0 is treated as none.
                if (sub.order == 0) sub.order.reset();
                q.subquestions.append(sub);
            }
            // Only main questions are mapped, so paper items that point at a subquestion or an
            // unknown id are skipped in readPaper.
            idToNumber_.insert(id, q.number);
            src.questions.append(q);
        }
    }

    // Each remark is a score (fs) with its text (py), in ascending score order.
    void readRemarks(BankSource& src) {
        const ResultSet rows = db().query(QStringLiteral("select fs,py from sjpy order by fs"));
        for (int r = 0; r < rows.rowCount(); ++r)
            src.remarks.append({rows.valueAt(r, 0).toDouble(), rows.valueAt(r, 1).toString()});
    }

    // Only the first sjtable row by id is read; with no row, the paper keeps its defaults and
    // present stays unset. The yes/no columns count as true only for the exact string "1". Paper
    // items are taken in stps order and mapped from tk ids to question numbers.
    void readPaper(BankSource& src) {
        const ResultSet rows = db().query(QStringLiteral("select * from sjtable order by id limit 1"));
        if (rows.rowCount() == 0) return;
        auto value = [&](const char* column) {
            return rows.valueAt(0, rows.fieldIndex(QString::fromLatin1(column)));
        };
        auto yes = [&](const char* column) { return value(column).toString() == QStringLiteral("1"); };
        Paper& p = src.paper;
        p.present = true;
        p.name = value("sjname").toString();
        p.minutes = value("kstime").toInt();
        p.prompt = value("tsinfo").toString();
        p.login = yes("stuxx");
        p.anyName = yes("islym");
        p.savePassword = yes("issavemm");
        p.hideRanges = yes("iswj");
        p.percentage = yes("isbfb");
        p.options = value("memo1").toString();
        p.options2 = value("memo2").toString();
        const ResultSet items =
            db().query(QStringLiteral("select tkid from sjzj where sjinfoid=? order by stps"), {value("id")});
        for (int r = 0; r < items.rowCount(); ++r) {
            const auto it = idToNumber_.constFind(items.valueAt(r, 0).toLongLong());
            if (it != idToNumber_.constEnd()) p.questions << *it;
        }
    }

    // True when the bank has a non-empty init row of the mark.
    bool hasInit(const QString& mark) {
        // Any row with a non-null nl counts, even if more than one row has the mark.
        return db().query(QStringLiteral("select 1 from init where mark=? and nl is not null"), {mark})
                   .rowCount() > 0;
    }

    // The settings blob is decoded from GBK, its line ends are normalised, and it is written as
    // softpz.ini in UTF-8 in the content folder. The banner page's companion folder may end in
    // ".files" or "_files". A btset file there holds the height on its first line and is deleted
    // so that it is not kept as content. If both folders have one, the later height wins.
    void readSettingsAndBanner(BankSource& src) {
        const QString initSql = QStringLiteral("select nl from init where mark=?");
        if (hasInit(QStringLiteral("inpz"))) {
            const QByteArray bytes =
                dm_.DBToBytes(initSql, QStringLiteral("nl"),
                              folder(QStringLiteral("inpz")) + QStringLiteral("x"), {QStringLiteral("inpz")});
            src.settingsPath = dir_ + QStringLiteral("/softpz.ini");
            writeUtf8(src.settingsPath, lf(gbk::decode(bytes)));
        }
        if (hasInit(QStringLiteral("btse"))) {
            const QString page =
                unpack(initSql, QStringLiteral("nl"), {QStringLiteral("btse")}, QStringLiteral("banner"));
            if (page.isEmpty()) fail(bank_, QStringLiteral("cannot unpack the banner"));
            const QFileInfo fi(page);
            for (const QString& suffix : {QStringLiteral(".files"), QStringLiteral("_files")}) {
                const QString dir = fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName() + suffix;
                QFile btset(dir + QStringLiteral("/btset"));
                if (!btset.open(QIODevice::ReadOnly)) continue;
                src.banner.height = QString::fromLatin1(btset.readLine()).trimmed().toInt();
                btset.close();
                btset.remove();
                QDir().rmdir(dir); // only when the height was all it held
            }
            src.banner.pagePath = page;
        }
    }

    // The data module is referenced, not owned, so it must outlive the Reader.
    Tdm1& dm_;
    QString bank_;
    QString dir_;
    // Increased for each unpack, so folder names stay unique within one read.
    int counter_ = 0;
    QHash<qlonglong, QString> idToNumber_;
};

// Index 0 is empty so that 10 gives "十" and 20 gives "二十", with no trailing zero digit.
const char* const kChineseDigits[] = {"", "一", "二", "三", "四", "五", "六", "七", "八", "九"};

// Used for type headings counted from 1. Below 10 it gives one digit, below 20 it gives "十" plus a
// digit (15 gives "十五"), below 100 it gives tens and units (42 gives "四十二"), and from 100 up it
// gives Arabic digits.
QString chineseNumber(int n) {
    if (n < 10) return QString::fromUtf8(kChineseDigits[n]);
    if (n < 20) return QStringLiteral("十") + QString::fromUtf8(kChineseDigits[n % 10]);
    if (n < 100)
        return QString::fromUtf8(kChineseDigits[n / 10]) + QStringLiteral("十") +
               QString::fromUtf8(kChineseDigits[n % 10]);
    return QString::number(n);
}

QString numberText(double v) {
    return QString::number(v, 'g', 12);
}

} // namespace

// The data module works in a scratch folder that is deleted when this function returns, so the
// contents go to contentDir, which is made absolute first. A SourceError passes through unchanged;
// any other std::exception is rethrown as a SourceError carrying the bank path.
BankSource readBankSource(const QString& bankPath, const QString& contentDir) {
    QTemporaryDir work;
    if (!work.isValid()) fail(bankPath, QStringLiteral("cannot create a scratch folder"));
    Tdm1 dm(work.path());
    openBankFile(dm, bankPath);
    try {
        return Reader(dm, bankPath, QDir(contentDir).absolutePath()).read();
    } catch (const SourceError&) {
        throw;
    } catch (const std::exception& e) {
        fail(bankPath, QString::fromUtf8(e.what()));
    }
}

// nodeIndex maps a chapter key to its tree index; if two nodes share a key, the later node wins.
// pictures counts across the whole text, so copies never clash: "p1-a.png", "p2-a.png".
QString templateText(const BankSource& src, const QString& textDir, const QString& pictureDir) {
    QHash<QString, int> nodeIndex;
    for (int i = 0; i < src.tree.size(); ++i)
        nodeIndex.insert(src.tree[i].key, i);
    int pictures = 0;
    // Plain text of a content; an HTML page's pictures are copied and named "[图片:NAME]".
    auto textOf = [&](const Content& c) -> QString {
        if (c.kind == Content::Text) return c.text;
        if (c.kind != Content::File) return {};
        // Only flag-3 files go through the picture path; other files are converted straight to
        // plain text.
        if (c.flag != 3) return lf(plainTextOfFile(c.path)).trimmed();
        QFile f(c.path);
        if (!f.open(QIODevice::ReadOnly)) fail(c.path, QStringLiteral("cannot read"));
        QString html = htmlPageText(f.readAll());
        // Compiled once. It captures the src value, quoted or not, up to a quote, a ">" or
        // whitespace.
        static const QRegularExpression img(
            QStringLiteral("<img\\b[^>]*\\bsrc\\s*=\\s*[\"']?([^\"'>\\s]+)[^>]*>"),
            QRegularExpression::CaseInsensitiveOption);
        QString out;
        qsizetype pos = 0;
        for (auto it = img.globalMatch(html); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // Keeps the text between the previous tag and this one, then skips the tag itself.
            out += html.mid(pos, m.capturedStart() - pos);
            pos = m.capturedEnd();
            // A relative src is resolved against the page's own folder.
            const QString from = QFileInfo(c.path).absoluteDir().absoluteFilePath(m.captured(1));
            const QString name = QStringLiteral("p%1-%2").arg(++pictures).arg(QFileInfo(from).fileName());
            const QString to = pictureDir + QLatin1Char('/') + name;
            QDir().mkpath(pictureDir);
            // QFile::copy does not overwrite, so any old copy is removed first. When the copy
            // fails, the tag is dropped and no marker is written.
            QFile::remove(to);
            if (QFile::copy(from, to))
                out += QStringLiteral("[图片:%1]").arg(QDir(textDir).relativeFilePath(to));
        }
        out += html.mid(pos);
        return lf(htmlToText(out.toUtf8())).trimmed();
    };

    // chapter and type hold the last headings written. heading and number run through the whole
    // text and do not restart for each chapter.
    QStringList lines;
    QString chapter, type;
    int heading = 0, number = 0;
    auto put = [&](const Question& q, const QString& chapterKey) {
        // An unknown key gives the default 0 from value, which is the first node.
        const ChapterNode& node = src.tree[nodeIndex.value(chapterKey)];
        QString path = node.path;
        // Turns "A->B->" into "A/B" by removing the trailing "->" and replacing the rest with "/".
        path.chop(2);
        path.replace(QStringLiteral("->"), QStringLiteral("/"));
        if (path != chapter) {
            chapter = path;
            // Clearing the type makes the type heading appear again under each new chapter.
            type.clear();
            lines << QString() << QStringLiteral("章节：%1").arg(path);
        }
        if (q.type != type) {
            type = q.type;
            lines << QString() << QStringLiteral("%1、%2").arg(chineseNumber(++heading), q.type);
        }
        lines << QString() << QStringLiteral("%1. %2").arg(++number).arg(textOf(q.question));
        // A kind line is written only when it differs from the kind implied by the type name.
        if (kindOfTypeName(q.type) != q.kind) lines << QStringLiteral("题型：%1").arg(q.kind);
        // The separate answer text is preferred over the answer content.
        const QString answer = q.answerText.isEmpty() ? textOf(q.answer) : q.answerText;
        if (!answer.isEmpty()) lines << QStringLiteral("答案：%1").arg(answer);
        const QString explanation = textOf(q.explanation);
        if (!explanation.isEmpty()) lines << QStringLiteral("解析：%1").arg(explanation);
        // The coefficient when it names the same difficulty, else the word.
        const QString byNumber = q.coefficient < 0.4   ? QStringLiteral("易")
                                 : q.coefficient < 0.6 ? QStringLiteral("中")
                                 : q.coefficient < 0.8 ? QStringLiteral("难")
                                                       : QStringLiteral("很难");
        // For example, coefficient 0.5 falls in 中; if the difficulty is also 中, "0.5" is written,
        // otherwise the difficulty word is written.
        if (byNumber == q.difficulty)
            lines << QStringLiteral("难度：%1").arg(numberText(q.coefficient));
        else
            lines << QStringLiteral("难度：%1").arg(q.difficulty);
        // A score of 1 is left out; any other score is written.
        if (q.score != 1) lines << QStringLiteral("分值：%1").arg(numberText(q.score));
    };
    for (const Question& q : src.questions) {
        if (q.subquestions.isEmpty()) {
            put(q, q.chapter);
            continue;
        }
        // The template has no compound question: its text goes first, then its parts as questions.
        lines << QString() << textOf(q.question);
        // Parts have no chapter of their own, so they use their compound question's chapter.
        for (const Question& sub : q.subquestions)
            put(sub, q.chapter);
    }
    // trimmed removes the leading blank line that the first heading adds and ends the text with
    // exactly one newline.
    return lines.join(QLatin1Char('\n')).trimmed() + QLatin1Char('\n');
}

// The suffix is compared without case: yaml or yml writes the source, and txt writes the template.
// The unpacked contents live in a scratch folder that is deleted when this function returns, so
// all writing must finish before then.
void exportBank(const QString& bankPath, const QString& outPath) {
    const QString suffix = QFileInfo(outPath).suffix().toLower();
    const bool yaml = suffix == QLatin1String("yaml") || suffix == QLatin1String("yml");
    if (!yaml && suffix != QLatin1String("txt"))
        fail(outPath, QStringLiteral("write SOURCE.yaml or FILE.txt"));
    QTemporaryDir contents;
    if (!contents.isValid()) fail(outPath, QStringLiteral("cannot create a scratch folder"));
    const BankSource src = readBankSource(bankPath, contents.path());
    if (yaml) {
        writeBankSource(src, outPath);
        return;
    }
    const QFileInfo out(outPath);
    // For example, out/q.txt puts its pictures in out/q.files.
    const QString pictureDir =
        out.absolutePath() + QLatin1Char('/') + out.completeBaseName() + QStringLiteral(".files");
    const QString text = templateText(src, out.absolutePath(), pictureDir);
    QString error;
    // The text is written atomically, and any failure throws with the writer's error message.
    if (!writeFileAtomically(out.absoluteFilePath(), text.toUtf8(), &error)) fail(outPath, error);
}

} // namespace sj::authoring
