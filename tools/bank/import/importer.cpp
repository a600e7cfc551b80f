// SPDX-License-Identifier: GPL-3.0-or-later
#include "bank/import/importer.h"

#include "bank/bankbuilder.h"
#include "bank/import/docximport.h"
#include "bank/import/giftimport.h"
#include "bank/import/moodlexmlimport.h"
#include "bank/import/sheetimport.h"
#include "bank/import/templateimport.h"
#include "bank/sourcewriter.h"
#include "base/bankid.h"
#include "base/gbk.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

namespace sj::authoring {

namespace {

inline const QString kMsgNoQuestions = QStringLiteral("没有找到试题");
// The closing line of a refused import names --skip-bad.
inline QString msgRefused(int problems) {
    return QStringLiteral("有 %1 处错误，没有写入题库（--skip-bad 写入其余的试题）").arg(problems);
}

// Every logged problem goes on its own line, followed by the closing line, and all of it is thrown
// as one SourceError. This is used both when problems block the import and when no question is
// left.
[[noreturn]] void refuse(const QList<ImportProblem>& problems, const QString& last) {
    QStringList lines;
    for (const ImportProblem& p : problems)
        lines << p.text();
    lines << last;
    throw SourceError(lines.join(QLatin1Char('\n')).toStdString());
}

void writeOrThrow(const QString& path, const QByteArray& bytes) {
    // Parent folders are made first. The result of mkpath is not checked, because a failure then
    // shows up at open. A short write counts as a failure.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw SourceError(QStringLiteral("%1: cannot write (%2)").arg(path, f.errorString()).toStdString());
}

// An HTML content file with its pictures in its companion folder ("q12.files").
Content htmlContent(const QString& dir, const QString& name, const QString& body,
                    const QList<ImportedPicture>& pictures) {
    // Only pictures whose escaped src reference appears in the body are copied. Each such
    // reference is rewritten into the companion folder. For example, name "q00003" and picture
    // "a.png" give src="q00003.files/a.png" and the file dir/q00003.files/a.png.
    QString html = body;
    const QString companion = name + QStringLiteral(".files");
    for (const ImportedPicture& p : pictures) {
        const QString ref = QStringLiteral("src=\"%1\"").arg(p.name.toHtmlEscaped());
        if (!html.contains(ref)) continue;
        html.replace(ref, QStringLiteral("src=\"%1/%2\"").arg(companion, p.name.toHtmlEscaped()));
        const QString target = dir + QLatin1Char('/') + companion + QLatin1Char('/') + p.name;
        QDir().mkpath(QFileInfo(target).absolutePath());
        // The old target is removed first, because QFile::copy does not replace an existing file.
        QFile::remove(target);
        if (!QFile::copy(p.path, target))
            throw SourceError(QStringLiteral("%1: cannot copy the picture").arg(p.path).toStdString());
    }
    Content c;
    c.kind = Content::File;
    c.path = dir + QLatin1Char('/') + name + QStringLiteral(".htm");
    c.flag = 3;
    writeOrThrow(c.path, (QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>") + html +
                          QStringLiteral("</body></html>\n"))
                             .toUtf8());
    return c;
}

Content textContent(const QString& text) {
    Content c;
    // Empty text gives a default-constructed Content, which is what an essay with no answer or a
    // missing explanation gets.
    if (text.isEmpty()) return c;
    c.kind = Content::Text;
    c.text = text;
    c.flag = 1;
    return c;
}

// The question's text with its options as lines "A. ..." below the stem (a true/false question shows its
// two choices itself).
Content questionContent(const CheckedQuestion& c, const QString& dir, const QString& name) {
    // Options are listed only for choice kinds. A judgement's imported options are never shown.
    const bool showOptions = c.kind == QStringLiteral("单选") || c.kind == QStringLiteral("多选");
    // HTML in the stem or in any shown option turns the whole question into an HTML file, with the
    // plain parts escaped by htmlOfText. Otherwise the result is plain text, for example
    // "1+1=?\nA. 1\nB. 2".
    bool rich = !c.q.stem.html.isEmpty();
    if (showOptions)
        for (const ImportedText& o : c.q.options)
            rich = rich || !o.html.isEmpty();
    if (!rich) {
        QString text = c.q.stem.text;
        if (showOptions)
            for (int i = 0; i < c.q.options.size(); ++i)
                text += QStringLiteral("\n%1. %2").arg(QChar(char16_t(u'A' + i))).arg(c.q.options[i].text);
        return textContent(text);
    }
    QString body =
        QStringLiteral("<p>%1</p>").arg(c.q.stem.html.isEmpty() ? htmlOfText(c.q.stem.text) : c.q.stem.html);
    if (showOptions)
        for (int i = 0; i < c.q.options.size(); ++i) {
            const ImportedText& o = c.q.options[i];
            body += QStringLiteral("<p>%1. %2</p>")
                        .arg(QChar(char16_t(u'A' + i)))
                        .arg(o.html.isEmpty() ? htmlOfText(o.text) : o.html);
        }
    return htmlContent(dir, name, body, c.q.pictures);
}

Content explanationContent(const CheckedQuestion& c, const QString& dir, const QString& name) {
    // An empty explanation gives a default Content. A plain explanation becomes text, and an HTML
    // one becomes the file eNNNNN.htm with the same picture list as the question.
    if (c.q.explanation.isEmpty()) return {};
    if (c.q.explanation.html.isEmpty()) return textContent(c.q.explanation.text);
    return htmlContent(dir, name, c.q.explanation.html, c.q.pictures);
}

QString defaultBankId(const QString& title) {
    // The id is "IMP" followed by the first 10 hex digits of the SHA-256 of the title's UTF-8,
    // uppercased. That makes 13 ASCII characters, and the same title always gives the same id.
    const QByteArray digest = QCryptographicHash::hash(title.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("IMP") + QString::fromLatin1(digest.left(10)).toUpper();
}

QString cutToBytes(const QString& text, qsizetype bytes) {
    QString out = text;
    // Characters are dropped from the end, one at a time, until gbk::byteLength fits the limit.
    while (gbk::byteLength(out) > bytes)
        out.chop(1);
    return out;
}

} // namespace

ImportFormat importFormatNamed(const QString& name) {
    // Names are compared case-folded, so "DOCX" works. Any other name gives Unknown, and the
    // format is then detected for each file.
    const QString n = name.toLower();
    if (n == QLatin1String("text") || n == QLatin1String("txt")) return ImportFormat::Text;
    if (n == QLatin1String("docx")) return ImportFormat::Docx;
    if (n == QLatin1String("xlsx")) return ImportFormat::Xlsx;
    if (n == QLatin1String("xls")) return ImportFormat::Xls;
    if (n == QLatin1String("gift")) return ImportFormat::Gift;
    if (n == QLatin1String("moodle") || n == QLatin1String("xml")) return ImportFormat::MoodleXml;
    return ImportFormat::Unknown;
}

ImportFormat detectImportFormat(const QString& path) {
    // The extension decides first. Otherwise the first 4096 bytes are checked in order: a zip is
    // Docx if "word/" appears in them and Xlsx if not, an OLE header is Xls, "<quiz" is Moodle
    // XML, "::" or "$CATEGORY" is GIFT, and anything else is Text.
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("txt")) return ImportFormat::Text;
    if (ext == QLatin1String("docx")) return ImportFormat::Docx;
    if (ext == QLatin1String("xlsx")) return ImportFormat::Xlsx;
    if (ext == QLatin1String("xls")) return ImportFormat::Xls;
    if (ext == QLatin1String("gift")) return ImportFormat::Gift;
    if (ext == QLatin1String("xml")) return ImportFormat::MoodleXml;
    QFile f(path);
    // An unreadable file is handed to the text reader, which logs the error.
    if (!f.open(QIODevice::ReadOnly)) return ImportFormat::Text; // the reader says why
    const QByteArray head = f.read(4096);
    if (head.startsWith("PK\x03\x04"))
        return head.contains("word/") ? ImportFormat::Docx : ImportFormat::Xlsx;
    if (head.startsWith("\xD0\xCF\x11\xE0")) return ImportFormat::Xls;
    if (head.contains("<quiz")) return ImportFormat::MoodleXml;
    const QString text = decodeText(head);
    if (text.contains(QStringLiteral("::")) || text.contains(QStringLiteral("$CATEGORY")))
        return ImportFormat::Gift;
    return ImportFormat::Text;
}

QList<ImportedQuestion> readQuestionFile(const QString& path, ImportFormat format, ImportLog& log) {
    // Detection happens per file here, so with format Unknown a list of mixed files gets the right
    // reader for each one.
    if (format == ImportFormat::Unknown) format = detectImportFormat(path);
    switch (format) {
    case ImportFormat::Docx:
        return importDocxFile(path, log);
    case ImportFormat::Xlsx:
    case ImportFormat::Xls:
        return importSheetFile(path, format == ImportFormat::Xls, log);
    case ImportFormat::Gift:
        return importGiftFile(path, log);
    case ImportFormat::MoodleXml:
        return importMoodleXmlFile(path, log);
    case ImportFormat::Text:
    case ImportFormat::Unknown:
        break;
    }
    return importTextFile(path, log);
}

ImportResult importFiles(const QStringList& files, const ImportOptions& options, const QString& contentDir) {
    // Every file is read and every question checked before anything is written into contentDir. A
    // refused import therefore leaves no content files behind.
    ImportLog log;
    QList<CheckedQuestion> checked;
    for (const QString& path : files) {
        // A missing file is logged by its name with no place. Reading goes on, so all problems are
        // collected.
        if (!QFileInfo(path).isFile()) {
            log.add(QFileInfo(path).fileName(), QString(), QStringLiteral("文件不存在"));
            continue;
        }
        const QString fileChapter = QFileInfo(path).completeBaseName();
        for (ImportedQuestion& q : readQuestionFile(path, options.format, log)) {
            // A question with no chapter goes under the file's complete base name: "ch1.part.docx"
            // gives "ch1.part".
            if (q.chapter.isEmpty()) q.chapter = {fileChapter};
            if (std::optional<CheckedQuestion> c = checkQuestion(q, log)) checked.append(std::move(*c));
        }
    }
    // With skipBad off, any problem refuses the import, even a missing file. With skipBad on, the
    // import is still refused when no question passed, and the problems are listed.
    if (!log.ok() && !options.skipBad) refuse(log.problems(), msgRefused(int(log.problems().size())));
    if (checked.isEmpty()) refuse(log.problems(), kMsgNoQuestions);

    ImportResult result;
    result.problems = log.problems();
    result.questionCount = int(checked.size());
    BankSource& src = result.source;
    src.sourceName = files.value(0);
    src.baseDir = contentDir;
    src.bank.title = cutToBytes(
        options.title.isEmpty() ? QFileInfo(files.value(0)).completeBaseName() : options.title, 30);
    src.bank.id = options.id.isEmpty() ? defaultBankId(src.bank.title) : options.id;
    // The id names the reader's files: the same rules as in a YAML source.
    if (const QString problem = bankIdProblem(src.bank.id); !problem.isEmpty())
        throw SourceError(QStringLiteral("--id %1: %2").arg(src.bank.id, problem).toStdString());
    // Besides the rules of bankIdProblem, the id must be at most 20 bytes and contain no
    // apostrophe. A default id is 13 ASCII characters.
    if (gbk::byteLength(src.bank.id) > 20 || src.bank.id.contains(QLatin1Char('\'')))
        throw SourceError(QStringLiteral("--id %1: at most 20 bytes, no '").arg(src.bank.id).toStdString());

    // Chapters in the order the files name them; a path names its parents too.
    QHash<QString, int> nodeOfPath;
    // The key joins the levels with "->" after each one. For ["第一章","1.1"], the key "第一章->" is
    // found or made first, then "第一章->1.1->". Each new node gets key n<index+1>, its level and its
    // parent's index. The index of the deepest node is returned.
    auto nodeFor = [&](const QStringList& path) {
        int parent = -1;
        QString key;
        for (int level = 0; level < path.size(); ++level) {
            key += path[level] + QStringLiteral("->");
            const auto it = nodeOfPath.constFind(key);
            if (it != nodeOfPath.constEnd()) {
                parent = *it;
                continue;
            }
            ChapterNode n;
            n.text = path[level];
            n.key = QStringLiteral("n%1").arg(src.tree.size() + 1);
            n.level = level;
            n.parent = parent;
            n.path = key;
            parent = int(src.tree.size());
            nodeOfPath.insert(key, parent);
            src.tree.append(n);
        }
        return parent;
    };
    // Types in the order the files name them: their place in the list is the paper's order.
    QHash<QString, QString> kindOfType;
    int number = 0;
    for (CheckedQuestion& c : checked) {
        // When a type name was first seen with another kind, this question moves to the standard
        // name of its own kind, so one name never maps to two kinds. For example, "选择题" seen first
        // with 单选 and then with a 多选 question sends the latter to the standard 多选 name.
        if (const auto it = kindOfType.constFind(c.type); it != kindOfType.constEnd() && *it != c.kind)
            c.type = standardTypeName(c.kind); // one name, one kind
        if (!kindOfType.contains(c.type)) {
            kindOfType.insert(c.type, c.kind);
            src.types.append({c.type, c.kind});
        }
        QStringList path;
        for (const QString& part : c.q.chapter)
            path << part.simplified();
        Question qn;
        qn.line = 0;
        qn.chapter = src.tree[nodeFor(path)].key;
        qn.kind = c.kind;
        qn.type = c.type;
        // Numbers run across all files and are zero-padded to five digits ("00001"). They also
        // name the content files q00001.htm and e00001.htm.
        qn.number = QStringLiteral("%1").arg(++number, 5, 10, QLatin1Char('0'));
        qn.difficulty = c.difficulty;
        qn.coefficient = c.coefficient;
        qn.score = c.score;
        // A judgement always counts 2 options, whatever was imported. Choice kinds count their
        // imported options, and all other kinds count 0.
        qn.options = c.kind == QStringLiteral("判断") ? 2
                     : (c.kind == QStringLiteral("单选") || c.kind == QStringLiteral("多选"))
                         ? int(c.q.options.size())
                         : 0;
        qn.question = questionContent(c, contentDir, QStringLiteral("q%1").arg(qn.number));
        // The answer is kept both as a content and as plain text.
        qn.answer = textContent(c.answer);
        qn.answerText = c.answer;
        qn.explanation = explanationContent(c, contentDir, QStringLiteral("e%1").arg(qn.number));
        src.questions.append(std::move(qn));
    }
    return result;
}

ImportResult importToPath(const QStringList& files, const ImportOptions& options, const QString& outPath) {
    // The content folder is removed when this function returns, after writeBankSource or buildBank
    // has used its files. When importFiles throws, nothing is written to outPath.
    QTemporaryDir contents;
    if (!contents.isValid()) throw SourceError("cannot create a scratch folder");
    ImportResult result = importFiles(files, options, contents.path());
    const QString suffix = QFileInfo(outPath).suffix().toLower();
    // The suffix is compared case-folded. Any suffix other than yaml or yml builds a bank.
    if (suffix == QLatin1String("yaml") || suffix == QLatin1String("yml"))
        writeBankSource(result.source, outPath);
    else
        buildBank(result.source, outPath);
    return result;
}

} // namespace sj::authoring
